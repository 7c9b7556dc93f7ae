// Decoding of the pictures stored in "GRP.ifx": BMP files through SDL and
// JPEG files through libjpeg, both into 24-bit surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/formats/picture_header.h"
#include "graphics/surface.h"

namespace torvane {

// Each returns true with the picture in `out` (24-bit), or false with the
// reason in `error`; `out` is only written on success.
bool DecodeBmp(const uint8_t* data, size_t size, Surface& out, std::string& error);
bool DecodeJpeg(const uint8_t* data, size_t size, Surface& out, std::string& error);

}  // namespace torvane
