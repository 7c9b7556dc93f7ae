#include "graphics/abitmap.h"

#include <algorithm>
#include <utility>

#include "graphics/pixel_kernels.h"

namespace torvane {

TABitmap::TABitmap(Surface surface) : Surface(std::move(surface)) {
  SetFormat(PixelFormat::Bgra32);
}

void TABitmap::Assign(const Surface& src) {
  static_cast<Surface&>(*this) = src;
  SetFormat(PixelFormat::Bgra32);
}

void TABitmap::DrawAlpha(int x, int y, int width, int height, Surface& dest, uint16_t alpha) {
  if (x >= dest.Width()) return;
  SetFormat(PixelFormat::Bgra32);
  dest.SetFormat(PixelFormat::Bgra32);
  const int bottom = std::min(y + height, dest.Height());
  const int right = std::min(x + width, dest.Width());
  if (bottom <= y) return;
  // The source is read from its own row and column 0. A negative position
  // starts that far into the source instead of before the destination row,
  // and the source's own size bounds the rectangle too.
  const int srcX = x < 0 ? -x : 0, srcY = y < 0 ? -y : 0;
  const int dstX = std::max(x, 0), dstY = std::max(y, 0);
  const int cols = std::min(right - dstX, Width() - srcX);
  const int rows = std::min(bottom - dstY, Height() - srcY);
  if (cols <= 0 || rows <= 0) return;
  const unsigned a = std::min<unsigned>(alpha, 256);
  const auto row = Kernels().AlphaRow;
  for (int r = 0; r < rows; ++r) {
    row(dest.Row(dstY + r) + dstX * 4, Row(srcY + r) + srcX * 4, static_cast<size_t>(cols) * 4, a);
  }
}

}  // namespace torvane
