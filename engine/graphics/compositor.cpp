/*
 * Walks whole surfaces row by row and hands each row to the given kernels, so no pixel arithmetic
 * happens here. Rows and bytes are cut to the smallest surface involved, so a size mismatch leaves
 * the excess of the destination untouched.
 */
#include "graphics/compositor.h"

#include <algorithm>

namespace torvane {

namespace {

// Pixel bytes only, not the stride: a 24-bit row 640 pixels wide gives 1920, which the kernels
// take as their byte count.
size_t RowBytes(const Surface& s) {
  return static_cast<size_t>(s.Width()) * s.BytesPerPixel();
}

}  // namespace

void ComposeScene(const PixelKernels& k, Surface& comp, const Surface& bg, const Surface& chara1,
                  const Surface& mask1, const Surface& chara2, const Surface& mask2) {
  const int rows = std::min({comp.Height(), bg.Height(), chara1.Height(), mask1.Height(),
                             chara2.Height(), mask2.Height()});
  const size_t bytes = std::min({RowBytes(comp), RowBytes(bg), RowBytes(chara1), RowBytes(mask1),
                                 RowBytes(chara2), RowBytes(mask2)});
  for (int r = 0; r < rows; ++r) {
    k.BlendRow2(comp.Row(r), bg.Row(r), chara1.Row(r), mask1.Row(r), chara2.Row(r), mask2.Row(r),
                bytes);
  }
}

void BlendSurface(const PixelKernels& k, Surface& d, const Surface& s, const Surface& m) {
  const int rows = std::min({d.Height(), s.Height(), m.Height()});
  const size_t bytes = std::min({RowBytes(d), RowBytes(s), RowBytes(m)});
  for (int r = 0; r < rows; ++r) k.BlendRow(d.Row(r), s.Row(r), m.Row(r), bytes);
}

}  // namespace torvane
