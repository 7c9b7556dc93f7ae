// Decoding of the pictures stored in "GRP.ifx": BMP files through SDL and
// JPEG files through libjpeg, both into 24-bit surfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "core/formats/picture_header.h"
#include "graphics/surface.h"

namespace torvane {

// Each returns true with the picture in `out` (24-bit), or false with the
// reason in `error`; `out` is only written on success.
bool DecodeBmp(const uint8_t* data, size_t size, Surface& out, std::string& error);
// A large JPEG takes seconds; `keepGoing`, when given, is called again and
// again while a picture of more than kLongDecodePixels decodes (every few
// rows), so that the caller can answer the window system meanwhile. When it
// returns false the decode is given up and fails with kDecodeGivenUp. A
// smaller picture decodes in a fraction of a tick and never calls it.
bool DecodeJpeg(const uint8_t* data, size_t size, Surface& out, std::string& error,
                const std::function<bool()>& keepGoing = {});

constexpr const char* kDecodeGivenUp = "JPEG decode given up";
// Four screens: the most any layer shows, and decoded in well under 0.1 s.
constexpr int64_t kLongDecodePixels = 4 * 640 * 480;

}  // namespace torvane
