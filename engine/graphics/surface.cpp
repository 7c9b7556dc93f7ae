#include "graphics/surface.h"

#include <algorithm>
#include <cstring>

#include "graphics/pixel_kernels.h"

namespace torvane {

Surface::Surface(int width, int height, PixelFormat format)
    : width_(width), height_(height), format_(format) {
  stride_ = width * BytesPerPixel();
  pixels_.resize(static_cast<size_t>(stride_) * height);
}

void Surface::Fill(uint8_t value) {
  std::fill(pixels_.begin(), pixels_.end(), value);
}

void Surface::SetFormat(PixelFormat format) {
  if (format == format_) return;
  Surface converted(width_, height_, format);
  CopyRect(converted, 0, 0, *this, Rect{0, 0, width_, height_});
  *this = std::move(converted);
}

void CopyRect(Surface& dst, int dstX, int dstY, PixelView src, Rect srcRect) {
  if (!ClipCopy(srcRect, dstX, dstY, src.Width(), src.Height(), dst.Width(), dst.Height())) return;

  const int sb = src.BytesPerPixel(), db = dst.BytesPerPixel();
  for (int y = 0; y < srcRect.Height; ++y) {
    const uint8_t* s = src.Row(srcRect.Top + y) + srcRect.Left * sb;
    uint8_t* d = dst.Row(dstY + y) + dstX * db;
    if (sb == db) {
      std::memcpy(d, s, static_cast<size_t>(srcRect.Width) * sb);
      continue;
    }
    if (sb == 4) {  // every fade frame goes this way onto the back buffer
      Kernels().Bgra32ToBgr24(d, s, static_cast<size_t>(srcRect.Width));
      continue;
    }
    for (int x = 0; x < srcRect.Width; ++x, s += sb, d += db) {
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
      if (db == 4) d[3] = 0xFF;
    }
  }
}

}  // namespace torvane
