// Rectangles, points and a read-only view of pixels: what the engine and the
// window system hand each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvane {

struct Rect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
  bool operator==(const Rect&) const = default;
};

struct Point {
  int X = 0, Y = 0;
  bool operator==(const Point&) const = default;
};

// Clips a copy of `srcRect` of a source of `srcWidth` x `srcHeight` to
// (dstX, dstY) of a target of `dstWidth` x `dstHeight`: first to the source,
// then to the target, moving the target position along. Returns false when
// nothing is left to copy.
inline bool ClipCopy(Rect& srcRect, int& dstX, int& dstY, int srcWidth, int srcHeight, int dstWidth,
                     int dstHeight) {
  if (srcRect.Left < 0) {
    dstX -= srcRect.Left;
    srcRect.Width += srcRect.Left;
    srcRect.Left = 0;
  }
  if (srcRect.Top < 0) {
    dstY -= srcRect.Top;
    srcRect.Height += srcRect.Top;
    srcRect.Top = 0;
  }
  if (srcRect.Width > srcWidth - srcRect.Left) srcRect.Width = srcWidth - srcRect.Left;
  if (srcRect.Height > srcHeight - srcRect.Top) srcRect.Height = srcHeight - srcRect.Top;
  if (dstX < 0) {
    srcRect.Left -= dstX;
    srcRect.Width += dstX;
    dstX = 0;
  }
  if (dstY < 0) {
    srcRect.Top -= dstY;
    srcRect.Height += dstY;
    dstY = 0;
  }
  if (srcRect.Width > dstWidth - dstX) srcRect.Width = dstWidth - dstX;
  if (srcRect.Height > dstHeight - dstY) srcRect.Height = dstHeight - dstY;
  return !srcRect.Empty();
}

// Rows top to bottom, tightly packed pixels in blue-green-red order (24-bit)
// or blue-green-red-alpha (32-bit).
enum class PixelFormat { Bgr24, Bgra32 };

// Pixels owned by someone else, seen for as long as the owner keeps them.
class PixelView {
 public:
  PixelView() = default;
  PixelView(const uint8_t* data, int width, int height, int stride, PixelFormat format)
      : data_(data), width_(width), height_(height), stride_(stride), format_(format) {}

  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  int BytesPerPixel() const { return format_ == PixelFormat::Bgr24 ? 3 : 4; }
  int Stride() const { return stride_; }
  const uint8_t* Row(int y) const { return data_ + static_cast<size_t>(y) * stride_; }

 private:
  const uint8_t* data_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  PixelFormat format_ = PixelFormat::Bgr24;
};

}  // namespace torvane
