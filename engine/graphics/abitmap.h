// TABitmap: a surface that always holds 32-bit pixels, with the alpha blend
// that the cross-fade draws every frame with.
#pragma once

#include <cstdint>

#include "graphics/surface.h"

namespace torvane {

class TABitmap : public Surface {
 public:
  TABitmap() = default;
  TABitmap(int width, int height) : Surface(width, height, PixelFormat::Bgra32) {}
  // Takes over any surface and gives it the 32-bit format.
  TABitmap(Surface surface);  // NOLINT(google-explicit-constructor): as the base class assigns

  // Copies `src` (size and picture), then sets the 32-bit format.
  void Assign(const Surface& src);

  // Blends this bitmap into `dest` at (x, y): each byte becomes
  // (src * alpha + dest * (256 - alpha)) >> 8. Alpha 0 keeps `dest`, 256
  // copies this bitmap; larger values count as 256. The rectangle is clipped
  // to `dest` and to this bitmap.
  void DrawAlpha(int x, int y, int width, int height, Surface& dest, uint16_t alpha);
};

}  // namespace torvane
