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
  // Clip the source rectangle to the source, then the target to the target.
  if (srcRect.Left < 0) {
    dstX -= srcRect.Left;
    srcRect.Width += srcRect.Left;
    srcRect.Left = 0;
  }
  if (srcRect.Top < 0) {
    dstY -= srcRect.Top;
    srcRect.Height += srcRect.Top;
    srcRect.Top = 0;
  }
  srcRect.Width = std::min(srcRect.Width, src.Width() - srcRect.Left);
  srcRect.Height = std::min(srcRect.Height, src.Height() - srcRect.Top);
  if (dstX < 0) {
    srcRect.Left -= dstX;
    srcRect.Width += dstX;
    dstX = 0;
  }
  if (dstY < 0) {
    srcRect.Top -= dstY;
    srcRect.Height += dstY;
    dstY = 0;
  }
  srcRect.Width = std::min(srcRect.Width, dst.Width() - dstX);
  srcRect.Height = std::min(srcRect.Height, dst.Height() - dstY);
  if (srcRect.Empty()) return;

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
