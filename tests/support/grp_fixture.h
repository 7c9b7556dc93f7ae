// Test pictures: BMP files of every common layout written by hand and JPEG
// files through libjpeg, to store with WriteGraphicsArchive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <utility>
#include <vector>

#include "graphics/surface.h"

namespace torvane::testing {

struct BmpLayout {
  int Bpp = 24;             // 1, 4, 8 (palette), 16 (5-5-5, or 5-6-5 with Bitfields), 24, 32
  bool TopDown = false;     // negative height
  bool Rle = false;         // RLE8 for 8 bits, RLE4 for 4 bits
  bool Bitfields = false;   // 16 bits: 5-6-5 with explicit masks
  bool CoreHeader = false;  // the old 12-byte header with 3-byte palette entries
};

// `picture` must be representable: at most 2^Bpp colours for palettes, and
// channels that survive 5 (or 6) bits for 16-bit layouts.
std::vector<uint8_t> EncodeBmp(const Surface& picture, const BmpLayout& layout = {});
std::vector<uint8_t> EncodeJpeg(const Surface& picture, int quality = 95);

// A 24-bit picture whose every byte depends on its position and `seed`.
Surface PatternPicture(int width, int height, uint32_t seed);
// A 24-bit picture of one colour.
Surface SolidPicture(int width, int height, uint8_t b, uint8_t g, uint8_t r);

}  // namespace torvane::testing
