/*
 * Checks a BMP header before the picture is decoded, and encodes pictures as 24-bit BMP files. The
 * check goes from the signature to the header length, the dimensions, the depth and finally the
 * amount of pixel data, and each step relies on the ones before it. The first failure sets the
 * error text and ends the check.
 */
#include "core/formats/picture_header.h"

namespace torvane {

namespace {

uint32_t Le32(const uint8_t* p) {
  // The top byte is widened before its shift, as a plain int would have its sign bit overwritten.
  return p[0] | p[1] << 8 | p[2] << 16 | uint32_t{p[3]} << 24;
}
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

bool PictureSizeAllowed(int64_t w, int64_t h) {
  return w > 0 && h > 0 && w <= kMaxPictureSide && h <= kMaxPictureSide &&
         w * h <= kMaxPicturePixels;
}

bool CheckBmpHeader(const uint8_t* data, size_t size, std::string& error) {
  // 18 bytes cover the 14-byte file header and the info header's length field, both read next.
  if (size < 18 || data[0] != 'B' || data[1] != 'M') {
    error = "not a BMP picture";
    return false;
  }
  const uint32_t dataOffset = Le32(data + 10);
  const uint32_t infoSize = Le32(data + 14);
  if (infoSize < 12 || size < 14 + static_cast<size_t>(infoSize)) {
    error = "BMP header ends early";
    return false;
  }
  // 64 bits, so that negating a height of -2147483648 below cannot overflow.
  int64_t w, h;
  unsigned bpp, compression = 0;
  if (infoSize == 12) {  // the old core header with 16-bit sizes
    w = Le16(data + 18);
    h = static_cast<int16_t>(Le16(data + 20));
    bpp = Le16(data + 24);
  } else {
    if (infoSize < 16 + 4) {
      error = "BMP header ends early";
      return false;
    }
    w = static_cast<int32_t>(Le32(data + 18));
    h = static_cast<int32_t>(Le32(data + 22));
    bpp = Le16(data + 28);
    if (infoSize >= 20) compression = Le32(data + 30);
  }
  if (h < 0) h = -h;  // top-down rows
  if (!PictureSizeAllowed(w, h)) {
    error = "BMP size " + std::to_string(w) + "x" + std::to_string(h) + " is out of range";
    return false;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) {
    error = "BMP with " + std::to_string(bpp) + " bits per pixel";
    return false;
  }
  if (dataOffset >= size) {
    error = "BMP picture data ends early";
    return false;
  }
  if (compression == 1 || compression == 2) return true;  // RLE: the decoder stops at the end
  // Rows are padded to 4 bytes: width 5 at 24 bits is 120 bits, (120 + 31) / 32 * 4 = 16 bytes.
  const uint64_t rowBytes = (static_cast<uint64_t>(w) * bpp + 31) / 32 * 4;
  if (dataOffset + rowBytes * static_cast<uint64_t>(h) > size) {
    error = "BMP picture data ends early";
    return false;
  }
  return true;
}

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::vector<uint8_t> EncodeBmp24(PixelView picture) {
  const int width = picture.Width(), height = picture.Height();
  const size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
  const size_t dataSize = stride * height;
  // 54 bytes are the 14-byte file header and the 40-byte info header. The zero fill also supplies
  // the row padding and the compression field, where 0 means uncompressed.
  std::vector<uint8_t> b(54 + dataSize, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 54);
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<uint32_t>(width));
  Put32(b, 22, static_cast<uint32_t>(height));
  Put16(b, 26, 1);
  Put16(b, 28, 24);
  Put32(b, 34, static_cast<uint32_t>(dataSize));
  Put32(b, 38, 2835);  // 72 dpi
  Put32(b, 42, 2835);
  const int bpp = picture.BytesPerPixel();
  for (int y = 0; y < height; ++y) {
    // A positive height means rows stored bottom-up, so picture row 0 goes last in the file.
    uint8_t* row = b.data() + 54 + stride * (height - 1 - y);
    const uint8_t* src = picture.Row(y);
    for (int x = 0; x < width; ++x, src += bpp) {
      // Source pixels are already in BMP order, blue first; a fourth byte, if there is one, is
      // skipped by the step of `src`.
      row[3 * x] = src[0];
      row[3 * x + 1] = src[1];
      row[3 * x + 2] = src[2];
    }
  }
  return b;
}

}  // namespace torvane
