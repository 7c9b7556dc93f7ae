// What a picture's header promises, checked before any decoder takes memory
// for it. The engine's decoders and the kit's readers share these limits, so
// a picture the kit accepts is one the engine can show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry.h"

namespace torvane {

// Pictures are at most this many pixels wide or high, and hold at most
// kMaxPicturePixels: a header asking for more is refused before any memory is
// taken for it.
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = 4096 * 4096;

bool PictureSizeAllowed(int64_t width, int64_t height);

// Checks a BMP file's header against the bytes that are really there, so that
// a lying header is refused instead of read past or allocated for. Returns
// false with the reason in `error`.
bool CheckBmpHeader(const uint8_t* data, size_t size, std::string& error);

// A plain 24-bit bottom-up BMP file of `picture`, with a 40-byte info header
// and rows padded to four bytes.
std::vector<uint8_t> EncodeBmp24(PixelView picture);

}  // namespace torvane
