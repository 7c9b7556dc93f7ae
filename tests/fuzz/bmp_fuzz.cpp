// Any bytes as a BMP picture: decoded, then drawn where a character layer
// would put it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/picture_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  torvane::Surface picture;
  std::string error;
  if (torvane::DecodeBmp(data, size, picture, error)) {
    torvane::Surface layer(640, 480, torvane::PixelFormat::Bgr24);
    torvane::CopyRect(layer, (640 - picture.Width()) / 2, 0, picture,
                      torvane::Rect{0, 0, picture.Width(), picture.Height()});
  }
  return 0;
}
