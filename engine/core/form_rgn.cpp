#include "core/form_rgn.h"

#include <new>
#include <utility>

#include "core/errors.h"

namespace torvane {

uint32_t TFormRgn::PixelColor(PixelView picture, int x, int y) {
  const uint8_t* p = picture.Row(y) + x * picture.BytesPerPixel();
  return static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

void TFormRgn::BuildRegion(PixelView picture) {
  // The previous region is kept aside until the new one is complete.
  std::vector<Rect> kept;
  kept.swap(Region);
  const bool hadRegion = std::exchange(HasRegion, true);
  try {
    const int width = picture.Width();
    for (int y = 0; y < picture.Height(); ++y) {
      int x = 0;
      while (x < width) {
        while (x < width && PixelColor(picture, x, y) == TransparentColor) ++x;
        if (x == width) break;
        const int x0 = x;
        while (x < width && PixelColor(picture, x, y) != TransparentColor) ++x;
        AddRunRegion(x0, x, y);
      }
    }
  } catch (...) {
    Region.swap(kept);
    HasRegion = hadRegion;
    throw;
  }
}

void TFormRgn::AddRunRegion(int x0, int x1, int y) {
  // Integer division truncates towards zero, as the frame offsets always did.
  const int side = (WindowWidth - ClientWidth) / 2;
  const int ox = Left + side;
  const int oy = Top + (WindowHeight - ClientHeight) - side;
  // A run of no pixels makes no rectangle.
  if (x1 <= x0) throw EngineFault(kCreateRectRgnFailed);
  const Rect run{ox + x0, oy + y, x1 - x0, 1};
  try {
    Region.push_back(run);
  } catch (const std::bad_alloc&) {
    throw EngineFault(kCombineRgnFailed);
  }
}

void TFormRgn::ApplyRegion(WindowSystem& windows, HostWindow window) {
  if (!HasRegion) return;
  // The window system gets its own copy; Region stays with the component.
  if (!windows.SetWindowShape(window, Region)) throw EngineFault(kSetWindowRgnFailed);
}

}  // namespace torvane
