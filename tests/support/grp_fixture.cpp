/*
 * Encodes pictures held in memory as BMP or JPEG bytes, and makes simple pictures to encode.
 * EncodeBmp first gathers a palette if the depth needs one, then packs the pixel rows, and fills
 * in the headers last, when the size of the packed rows is known. Its multi-byte header fields go
 * through Put16 and Put32, which store the low byte first.
 */
#include "support/grp_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
// clang-format off: jpeglib.h needs the standard declarations first
#include <jpeglib.h>
// clang-format on

namespace torvane::testing {

namespace {

void Put16(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  v[at] = x & 0xFF;
  v[at + 1] = (x >> 8) & 0xFF;
}
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
  Put16(v, at, x & 0xFFFF);
  Put16(v, at + 2, x >> 16);
}

// Packs the blue, green and red bytes of a pixel into 0xRRGGBB, so that a colour can serve as a
// map key.
uint32_t Colour(const Surface& s, int x, int y) {
  const uint8_t* p = s.Row(y) + x * 3;
  return p[0] | p[1] << 8 | p[2] << 16;
}

}  // namespace

std::vector<uint8_t> EncodeBmp(const Surface& pic, const BmpLayout& layout) {
  const int w = pic.Width(), h = pic.Height(), bpp = layout.Bpp;
  // The palette: the picture's colours in order of appearance.
  std::vector<uint32_t> palette;
  std::map<uint32_t, int> indexOf;
  if (bpp <= 8) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t c = Colour(pic, x, y);
        // emplace succeeds only for a colour not seen before, so the index stored is the place
        // push_back then gives it in `palette`.
        if (indexOf.emplace(c, static_cast<int>(palette.size())).second) palette.push_back(c);
      }
    }
    if (palette.size() > (1u << bpp)) throw std::invalid_argument("too many colours");
  }
  // Rows in file order (bottom-up unless TopDown).
  std::vector<uint8_t> bits;
  const auto rowOf = [&](int i) { return layout.TopDown ? i : h - 1 - i; };
  for (int i = 0; i < h; ++i) {
    const int y = rowOf(i);
    std::vector<uint8_t> row;
    if (layout.Rle) {
      const int shift = bpp == 4 ? 4 : 0;
      for (int x = 0; x < w;) {
        const int idx = indexOf[Colour(pic, x, y)];
        int run = 1;
        while (x + run < w && run < 255 && indexOf[Colour(pic, x + run, y)] == idx) ++run;
        row.push_back(static_cast<uint8_t>(run));
        // RLE4 paints a run from the two nibbles in turn, so both hold the index: 5 gives 0x55.
        // For RLE8 the shift is 0 and the index stays as it is.
        row.push_back(static_cast<uint8_t>(idx << shift | idx));
        x += run;
      }
      row.push_back(0);
      row.push_back(i == h - 1 ? 1 : 0);  // end of line, or of the picture
      bits.insert(bits.end(), row.begin(), row.end());
      continue;
    }
    // Rows are padded to whole 4-byte units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // units, 16 bytes.
    row.assign((static_cast<size_t>(w) * bpp + 31) / 32 * 4, 0);
    for (int x = 0; x < w; ++x) {
      const uint32_t c = Colour(pic, x, y);
      const uint32_t b = c & 0xFF, g = c >> 8 & 0xFF, r = c >> 16;
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          const int idx = indexOf[c];
          const size_t bit = static_cast<size_t>(x) * bpp;
          // The leftmost pixel takes the highest bits: with 4 bits, x = 0 shifts by 4 and x = 1 by
          // 0. The row must start zeroed, as pixels are or-ed in.
          row[bit / 8] |= static_cast<uint8_t>(idx << (8 - bpp - bit % 8));
          break;
        }
        case 16: {
          // Full red becomes 0xF800 with Bitfields and 0x7C00 without.
          const uint32_t v = layout.Bitfields ? (r >> 3) << 11 | (g >> 2) << 5 | b >> 3
                                              : (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
          Put16(row, x * 2, v);
          break;
        }
        case 24:
          std::memcpy(&row[x * 3], pic.Row(y) + x * 3, 3);
          break;
        case 32:
          std::memcpy(&row[x * 4], pic.Row(y) + x * 3, 3);
          row[x * 4 + 3] = 0;  // unused
          break;
      }
    }
    bits.insert(bits.end(), row.begin(), row.end());
  }

  const size_t infoSize = layout.CoreHeader ? 12 : 40;
  const size_t masks = bpp == 16 && layout.Bitfields ? 12 : 0;
  const size_t paletteEntry = layout.CoreHeader ? 3 : 4;
  // The table has room for all 2^bpp entries even when the picture uses fewer; the rest stay zero.
  // With 8 bits and the 40-byte header the pixels start at 14 + 40 + 1024 = 1078.
  const size_t paletteBytes = bpp <= 8 ? (size_t{1} << bpp) * paletteEntry : 0;
  const size_t offset = 14 + infoSize + masks + paletteBytes;
  std::vector<uint8_t> out(offset, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, static_cast<uint32_t>(offset + bits.size()));
  Put32(out, 10, static_cast<uint32_t>(offset));
  Put32(out, 14, static_cast<uint32_t>(infoSize));
  if (layout.CoreHeader) {
    Put16(out, 18, w);
    Put16(out, 20, h);
    Put16(out, 22, 1);
    Put16(out, 24, bpp);
  } else {
    Put32(out, 18, w);
    Put32(out, 22, static_cast<uint32_t>(layout.TopDown ? -h : h));
    Put16(out, 26, 1);
    Put16(out, 28, bpp);
    const uint32_t compression = layout.Rle ? (bpp == 8 ? 1 : 2) : masks ? 3 : 0;
    Put32(out, 30, compression);
    Put32(out, 34, static_cast<uint32_t>(bits.size()));
    if (bpp <= 8) Put32(out, 46, 1u << bpp);
  }
  if (masks) {
    Put32(out, 54, 0xF800);
    Put32(out, 58, 0x07E0);
    Put32(out, 62, 0x001F);
  }
  for (size_t i = 0; i < palette.size(); ++i) {
    const size_t at = 14 + infoSize + i * paletteEntry;
    out[at] = palette[i] & 0xFF;
    out[at + 1] = palette[i] >> 8 & 0xFF;
    out[at + 2] = palette[i] >> 16 & 0xFF;
  }
  out.insert(out.end(), bits.begin(), bits.end());
  return out;
}

std::vector<uint8_t> EncodeJpeg(const Surface& pic, int quality) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(pic.Width());
  cinfo.image_height = static_cast<JDIMENSION>(pic.Height());
  cinfo.input_components = 3;
  // jpeg_set_defaults picks its settings from in_color_space, so this has to be set first. BGR is
  // the byte order of the picture's rows, so they go in unconverted.
  cinfo.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(pic.Row(static_cast<int>(cinfo.next_scanline)));
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // jpeg_mem_dest leaves the buffer to the caller: jpeg_destroy_compress does not release it, so
  // it is copied out and then freed here.
  std::vector<uint8_t> out(mem, mem + size);
  std::free(mem);
  return out;
}

Surface PatternPicture(int width, int height, uint32_t seed) {
  Surface s(width, height, PixelFormat::Bgr24);
  // The + 1 gives seed 0 a state of 1; a zero state would stay zero through every xorshift step.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < s.ByteSize(); ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    s.Data()[i] = static_cast<uint8_t>(x >> 7);
  }
  return s;
}

Surface SolidPicture(int width, int height, uint8_t b, uint8_t g, uint8_t r) {
  Surface s(width, height, PixelFormat::Bgr24);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = s.Row(y) + x * 3;
      p[0] = b, p[1] = g, p[2] = r;
    }
  }
  return s;
}

}  // namespace torvane::testing
