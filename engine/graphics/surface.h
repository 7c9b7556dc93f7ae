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

// Pixel memory comes zeroed and is not written on creation. A block of a
// picture's size is mapped from the system itself: its pages stay out of
// memory until drawn on and go back whole when the surface goes. (calloc
// would hand out such blocks from its heap once one has been freed, and
// clear them page by page.) Start-up creates twenty surfaces, and a plain
// page draws on fewer than half of them.
void* AllocatePixels(size_t bytes);
void FreePixels(void* p, size_t bytes);

template <typename T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(AllocatePixels(n * sizeof(T))); }
  void deallocate(T* p, size_t n) { FreePixels(p, n * sizeof(T)); }
  // Default construction leaves the zeros alone.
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
  // Handing out pixels to write ends the surface's blankness.
  uint8_t* Row(int y) {
    blank_ = false;
    return pixels_.data() + static_cast<size_t>(y) * stride_;
  }
  const uint8_t* Row(int y) const { return pixels_.data() + static_cast<size_t>(y) * stride_; }
  uint8_t* Data() {
    blank_ = false;
    return pixels_.data();
  }
  const uint8_t* Data() const { return pixels_.data(); }
  size_t ByteSize() const { return pixels_.size(); }
  PixelView View() const { return {pixels_.data(), width_, height_, stride_, format_}; }

  // Whether no pixel has been handed out for writing since the surface was
  // made: then every byte is still zero, known without reading a page.
  // Reading a page that was never touched is not free: a kernel without the
  // shared zero page (some virtual machines' kernels) gives it memory of its
  // own, so blankness is kept here rather than found by looking.
  bool Blank() const { return blank_; }

  // Sets every byte to `value`, writing only the pages that hold another
  // byte: clearing a surface that was never drawn on takes no memory.
  void Fill(uint8_t value);
  // Changes the pixel format in place, keeping the picture; a 32-bit result
  // gets an opaque fourth byte. Nothing happens when the format is already set.
  void SetFormat(PixelFormat format);

 private:
  int width_ = 0, height_ = 0, stride_ = 0;
  PixelFormat format_ = PixelFormat::Bgr24;
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> pixels_;
  bool blank_ = true;
};

// Copies a rectangle of `src` to (dstX, dstY) of `dst`, clipped to both.
// Formats may differ; a 24-bit source becomes opaque in a 32-bit target.
// A row that `dst` already holds in the same format is left unwritten.
void CopyRect(Surface& dst, int dstX, int dstY, PixelView src, Rect srcRect);
// The same; a blank surface copied onto a blank one of its format touches neither.
void CopyRect(Surface& dst, int dstX, int dstY, const Surface& src, Rect srcRect);

}  // namespace torvane
