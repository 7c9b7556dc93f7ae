/*
 * Shrinks the screen to a small BMP of fixed size by averaging blocks of pixels, and reads such a
 * file back, refusing one of another size. The caller's surface is replaced only after both checks
 * pass.
 */
#include "menus/save_pictures.h"

#include <string>
#include <utility>

#include "core/formats/picture_header.h"
#include "graphics/picture_decode.h"

namespace torvane {

std::vector<uint8_t> EncodeSavePicture(const Surface& screen) {
  Surface small(kSavePictureWidth, kSavePictureHeight, PixelFormat::Bgr24);
  // Whole-number blocks: 640 x 480 gives 4 x 4; a width of 700 still gives 4 and drops the last 60
  // columns. A screen smaller than the picture gives 0 and takes the blank branch.
  const int bx = screen.Width() / kSavePictureWidth, by = screen.Height() / kSavePictureHeight;
  const int bpp = screen.BytesPerPixel();
  if (bx >= 1 && by >= 1) {
    const int count = bx * by;
    for (int y = 0; y < kSavePictureHeight; ++y) {
      uint8_t* out = small.Row(y);
      for (int x = 0; x < kSavePictureWidth; ++x, out += 3) {
        int sum[3] = {};
        for (int r = 0; r < by; ++r) {
          const uint8_t* p = screen.Row(y * by + r) + static_cast<size_t>(x * bx) * bpp;
          for (int c = 0; c < bx; ++c, p += bpp) {
            sum[0] += p[0];
            sum[1] += p[1];
            sum[2] += p[2];
          }
        }
        // Adding half the count rounds to nearest: a sum of 40 over 16 pixels gives 48 / 16 = 3,
        // not 2.
        for (int i = 0; i < 3; ++i) out[i] = static_cast<uint8_t>((sum[i] + count / 2) / count);
      }
    }
  } else {
    small.Fill(0);
  }
  return EncodeBmp24(small.View());
}

bool DecodeSavePicture(const std::vector<uint8_t>& bytes, Surface& out) {
  Surface picture;
  std::string error;
  if (!DecodeBmp(bytes.data(), bytes.size(), picture, error)) return false;
  if (picture.Width() != kSavePictureWidth || picture.Height() != kSavePictureHeight) return false;
  out = std::move(picture);
  return true;
}

}  // namespace torvane
