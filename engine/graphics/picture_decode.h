// Decoding of the pictures stored in "GRP.ifx": BMP files through SDL and
// JPEG files through libjpeg, both into 24-bit surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/surface.h"

namespace torvane {

// Pictures are at most this many pixels wide or high, and hold at most
// kMaxPicturePixels: a header asking for more is refused before any memory is
// taken for it.
constexpr int kMaxPictureSide = 8192;
constexpr int64_t kMaxPicturePixels = 4096 * 4096;

// Each returns true with the picture in `out` (24-bit), or false with the
// reason in `error`; `out` is only written on success.
bool DecodeBmp(const uint8_t* data, size_t size, Surface& out, std::string& error);
bool DecodeJpeg(const uint8_t* data, size_t size, Surface& out, std::string& error);

}  // namespace torvane
