// The scene compositor's passes over whole surfaces, with the kernels as a
// parameter so that the scalar reference and the fast form run the same way.
#pragma once

#include "graphics/pixel_kernels.h"
#include "graphics/surface.h"

namespace torvane {

// comp = bg with character layer 1 and then layer 2 blended over it through
// their masks. All six are 24-bit surfaces of the same size.
void ComposeScene(const PixelKernels& k, Surface& comp, const Surface& bg, const Surface& chara1,
                  const Surface& mask1, const Surface& chara2, const Surface& mask2);

// d = d with s blended over it through m; all three 24-bit, of the same size.
void BlendSurface(const PixelKernels& k, Surface& d, const Surface& s, const Surface& m);

// The fade's weight for `elapsed` ms of a fade of `duration` ms (> 0):
// 2 at the start, 128 half-way, 255 at the end.
unsigned FadeWeight(uint32_t elapsed, int32_t duration);

}  // namespace torvane
