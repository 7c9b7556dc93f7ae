// The picture kept beside each save: the screen at that moment at a quarter
// of its size, as a BMP file; and the check that a file read back is such a
// picture, so that anything else shows no picture at all.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/surface.h"

namespace torvane {

constexpr int kSavePictureWidth = 160, kSavePictureHeight = 120;

// Each pixel the average of a 4 x 4 block of `screen` (640 x 480).
std::vector<uint8_t> EncodeSavePicture(const Surface& screen);
// True with the picture in `out` when `bytes` are a BMP file of 160 x 120
// pixels; false, with `out` untouched, for anything else.
bool DecodeSavePicture(const std::vector<uint8_t>& bytes, Surface& out);

}  // namespace torvane
