// Rectangles, points and a read-only view of pixels: what the engine and the
// window system hand each other.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvane {

struct Rect {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Empty() const { return Width <= 0 || Height <= 0; }
};

struct Point {
  int X = 0, Y = 0;
};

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
  const uint8_t* Row(int y) const { return data_ + static_cast<size_t>(y) * stride_; }

 private:
  const uint8_t* data_ = nullptr;
  int width_ = 0, height_ = 0, stride_ = 0;
  PixelFormat format_ = PixelFormat::Bgr24;
};

}  // namespace torvane
