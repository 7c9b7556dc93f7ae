/*
 * Gets zeroed pixel memory, then fills, converts and copies surfaces while writing as few pages as
 * it can. A Surface keeps its pixels in a vector whose allocator calls AllocatePixels and
 * FreePixels. Fill and CopyRect check the blank flag or compare bytes before they write, so pages
 * never drawn on need not take memory.
 */
#include "graphics/surface.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "graphics/pixel_kernels.h"

namespace torvane {

namespace {

// Blocks from this size on are mapped on their own.
constexpr size_t kMappedBytes = size_t{64} << 10;

size_t PageSize() {
  static const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  return page;
}

// Whether all `n` bytes at `p` are `value`.
bool AllBytes(const uint8_t* p, size_t n, uint8_t value) {
  // Comparing the block with itself shifted by one byte shows each byte equal to its neighbour, so
  // all equal the first.
  return n == 0 || (p[0] == value && std::memcmp(p, p + 1, n - 1) == 0);
}

}  // namespace

void* AllocatePixels(size_t bytes) {
  if (bytes >= kMappedBytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return p;
  }
  if (void* p = std::calloc(bytes, 1)) return p;
  throw std::bad_alloc();
}

// The size must be the one given to AllocatePixels: it alone decides between munmap and free.
void FreePixels(void* p, size_t bytes) {
  if (p == nullptr) return;
  if (bytes >= kMappedBytes) {
    ::munmap(p, bytes);
  } else {
    std::free(p);
  }
}

Surface::Surface(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  stride_ = width * BytesPerPixel();
  pixels_.resize(static_cast<size_t>(stride_) * height);
}

void Surface::Fill(uint8_t value) {
  if (value == 0 && blank_) return;
  // Page by page, from the page boundaries of the block: a page that is
  // still the system's shared zero page is read, never written.
  uint8_t* p = Data();
  uint8_t* const end = p + pixels_.size();
  const size_t page = PageSize();
  while (p < end) {
    const auto offset = reinterpret_cast<uintptr_t>(p) % page;
    // The first piece runs only to the next page boundary: 100 bytes into a 4096-byte page, n is
    // 3996.
    const size_t n = std::min(page - offset, static_cast<size_t>(end - p));
    if (!AllBytes(p, n, value)) std::memset(p, value, n);
    p += n;
  }
}

void Surface::SetFormat(PixelFormat format) {
  if (format == format_) return;
  Surface converted(width_, height_, format);
  CopyRect(converted, 0, 0, *this, Rect{0, 0, width_, height_});
  *this = std::move(converted);
}

void CopyRect(Surface& dst, int dstX, int dstY, const Surface& src, Rect srcRect) {
  // The formats must match too: a blank 24-bit source still has to set the fourth bytes of a
  // 32-bit target to 0xFF.
  if (src.Blank() && dst.Blank() && src.Format() == dst.Format()) return;
  CopyRect(dst, dstX, dstY, src.View(), srcRect);
}

void CopyRect(Surface& dst, int dstX, int dstY, PixelView src, Rect srcRect) {
  // With nothing left after clipping, this returns before Row is called, so a blank target stays
  // blank.
  if (!ClipCopy(srcRect, dstX, dstY, src.Width(), src.Height(), dst.Width(), dst.Height())) return;

  const int sb = src.BytesPerPixel(), db = dst.BytesPerPixel();
  for (int y = 0; y < srcRect.Height; ++y) {
    const uint8_t* s = src.Row(srcRect.Top + y) + srcRect.Left * sb;
    uint8_t* d = dst.Row(dstY + y) + dstX * db;
    if (sb == db) {
      const size_t n = static_cast<size_t>(srcRect.Width) * sb;
      if (std::memcmp(d, s, n) != 0) std::memcpy(d, s, n);
      continue;
    }
    // Equal pixel sizes are done above, so a 4-byte source means a 3-byte target here.
    if (sb == 4) {  // every fade frame goes this way onto the back buffer
      Kernels().Bgra32ToBgr24(d, s, static_cast<size_t>(srcRect.Width));
      continue;
    }
    for (int x = 0; x < srcRect.Width; ++x, s += sb, d += db) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      if (db == 4) d[3] = 0xFF;
    }
  }
}

}  // namespace torvane
