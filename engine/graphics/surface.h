// A drawing surface owned by the engine, in one of the pixel formats of
// core/geometry.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/geometry.h"

namespace torvane {

// Pixel memory comes zeroed from calloc and is not written again on creation:
// large blocks are fresh pages from the system, so a surface costs nothing
// until it is drawn on. Start-up creates twenty of them.
template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) { std::free(p); }
  // Default construction leaves the calloc'ed zeros alone.
  template <typename U>
  void construct(U*) {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  bool operator==(const ZeroedAllocator&) const { return true; }
};

class Surface {
 public:
  Surface() = default;
  Surface(int width, int height, PixelFormat format);

  int Width() const { return width_; }
  int Height() const { return height_; }
  PixelFormat Format() const { return format_; }
  int BytesPerPixel() const { return format_ == PixelFormat::Bgr24 ? 3 : 4; }
  int Stride() const { return stride_; }
  uint8_t* Row(int y) { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  uint8_t* Data() { return pixels_.data(); }
  const uint8_t* Data() const { return pixels_.data(); }
  size_t ByteSize() const { return pixels_.size(); }
  PixelView View() const { return {pixels_.data(), width_, height_, stride_, format_}; }

  void Fill(uint8_t value);
  // Changes the pixel format in place, keeping the picture; a 32-bit result
  // gets an opaque fourth byte. Nothing happens when the format is already set.
  void SetFormat(PixelFormat format);

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  PixelFormat format_ = PixelFormat::Bgr24;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels_;
};

// Copies a rectangle of `src` to (dstX, dstY) of `dst`, clipped to both.
// Formats may differ; a 24-bit source becomes opaque in a 32-bit target.
void CopyRect(Surface& dst, int dstX, int dstY, PixelView src, Rect srcRect);
inline void CopyRect(Surface& dst, int dstX, int dstY, const Surface& src, Rect srcRect) {
  CopyRect(dst, dstX, dstY, src.View(), srcRect);
}

}  // namespace torvane
