/*
 * Draws a line of text by collecting glyph coverage in an enlarged bitmap L and blending the
 * canvas towards the font colour by the averaged samples. DrawSmoothTextRef works on a copy S of
 * the canvas pixels and writes it back. DrawSmoothText does the same arithmetic with cached
 * glyphs, clips first and blends in place. A change to rounding, margins or clipping in one must
 * be matched in the other. The fast path borrows its buffers and glyph cache from the font, so one
 * font cannot serve two calls at once.
 */
#include "text/smooth_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "text/ansi_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace torvane {
namespace {

constexpr int kScale = 3;

inline uint8_t Blend(uint8_t d, uint8_t f, unsigned a) {
  // a runs from 0 to 255. With 0 the result is exactly d; with 255 a 256th of d remains, so white
  // on black ends at (255 * 255) >> 8 = 254.
  return static_cast<uint8_t>((d * (256 - a) + f * a) >> 8);
}

// dst[i] = max(dst[i], src[i]): glyphs overlap where their boxes do.
void MaxRow(uint8_t* dst, const uint8_t* src, int n) {
  int i = 0;
#if defined(__SSE2__)
  // The loads are unaligned because a glyph can start at any column. For n = 20 this loop takes 16
  // bytes and the one below the last 4.
  for (; i + 16 <= n; i += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_max_epu8(d, s));
  }
#endif
  for (; i < n; ++i) dst[i] = std::max(dst[i], src[i]);
}

// sums[i] = a[i] + b[i] + c[i]: the vertical part of the 3×3 box.
void SumRows(uint16_t* sums, const uint8_t* a, const uint8_t* b, const uint8_t* c, int n) {
  int i = 0;
#if defined(__SSE2__)
  // Bytes are widened to 16 bits before adding, as three of them can reach 765.
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    const __m128i lo =
        _mm_add_epi16(_mm_add_epi16(_mm_unpacklo_epi8(va, zero), _mm_unpacklo_epi8(vb, zero)),
                      _mm_unpacklo_epi8(vc, zero));
    const __m128i hi =
        _mm_add_epi16(_mm_add_epi16(_mm_unpackhi_epi8(va, zero), _mm_unpackhi_epi8(vb, zero)),
                      _mm_unpackhi_epi8(vc, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), lo);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 8), hi);
  }
#endif
  for (; i < n; ++i) sums[i] = static_cast<uint16_t>(a[i] + b[i] + c[i]);
}

}  // namespace

void DrawSmoothTextRef(Surface& canvas, int x, int y, const std::string& text, MsgFontFace& font) {
  // 1. The colour.
  const uint8_t fb = font.Color.B, fg = font.Color.G, fr = font.Color.R;
  // 2.-3. The font at three times the size, and the text measured in it.
  const int large = font.Height * kScale;
  const std::u32string cps = FromAnsi(text);
  std::vector<Glyph> glyphs;
  int cx = 0;
  for (char32_t cp : cps) {
    glyphs.push_back(font.RenderGlyph(cp, large));
    cx += glyphs.back().Advance;
  }
  const int cy = large;
  // The extra column and row are a margin: cx = 100 gives w = 34, where columns 1 to 33 of S stand
  // for canvas pixels and column 0 is unused.
  const int w = cx / kScale + 1, h = cy / kScale + 1;
  const int lw = kScale * w, lh = kScale * h;
  std::vector<uint32_t> L(static_cast<size_t>(lw) * lh, 0);  // 0x00RRGGBB
  std::vector<uint32_t> S(static_cast<size_t>(w) * h, 0);
  const int bpp = canvas.BytesPerPixel();
  const auto inCanvas = [&](int px, int py) {
    return px >= 0 && py >= 0 && px < canvas.Width() && py < canvas.Height();
  };
  // 4. The canvas under the text into S at (1, 1).
  for (int j = 0; j + 1 < h; ++j) {
    for (int i = 0; i + 1 < w; ++i) {
      if (!inCanvas(x + i, y + j)) continue;
      const uint8_t* p = canvas.Row(y + j) + (x + i) * bpp;
      // Blue is the lowest byte. Pixels off the canvas stay 0 in S and are skipped again in step
      // 7.
      S[(j + 1) * w + i + 1] = p[0] | p[1] << 8 | p[2] << 16;
    }
  }
  // 5. White text on black at (3, 3).
  const int baseline = kScale + font.Ascent(large);
  int pen = kScale;
  for (const Glyph& g : glyphs) {
    for (int r = 0; r < g.Height; ++r) {
      for (int c = 0; c < g.Width; ++c) {
        const int px = pen + g.Left + c, py = baseline - g.Top + r;
        if (px < 0 || py < 0 || px >= lw || py >= lh) continue;
        const uint32_t v = g.Coverage[r * g.Width + c];
        uint32_t& dst = L[py * lw + px];
        if (v > (dst & 0xFF)) dst = v | v << 8 | v << 16;
      }
    }
    pen += g.Advance;
  }
  // 6. Coverage from the blue channel of the 3×3 samples, and the blend.
  for (int r = 1; r <= h - 1; ++r) {
    for (int c = 1; c <= w - 1; ++c) {
      unsigned sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) sum += L[(3 * r + dy) * lw + 3 * c + dx] & 0xFF;
      }
      // Nine samples of 255 give 2295 / 9 = 255, the most Blend takes; a sum of 8 or less rounds
      // down to 0.
      const unsigned a = sum / 9;
      const uint32_t d = S[r * w + c];
      S[r * w + c] = Blend(d & 0xFF, fb, a) | Blend((d >> 8) & 0xFF, fg, a) << 8 |
                     Blend((d >> 16) & 0xFF, fr, a) << 16;
    }
  }
  // 7. Back onto the canvas, clipped.
  for (int j = 0; j + 1 < h; ++j) {
    for (int i = 0; i + 1 < w; ++i) {
      if (!inCanvas(x + i, y + j)) continue;
      uint8_t* p = canvas.Row(y + j) + (x + i) * bpp;
      const uint32_t v = S[(j + 1) * w + i + 1];
      p[0] = v & 0xFF;
      p[1] = (v >> 8) & 0xFF;
      p[2] = (v >> 16) & 0xFF;
    }
  }
  // 8. The bitmaps go with the scope.
}

void DrawSmoothText(Surface& canvas, int x, int y, const std::string& text, MsgFontFace& font) {
  const int large = font.Height * kScale;
  if (large <= 0) return;
  std::u32string& cps = font.TextScratch;
  font.Decoder.Decode(text, cps);
  const Glyph* glyphs[64];
  std::vector<const Glyph*> more;
  const Glyph** gl = glyphs;
  if (cps.size() > std::size(glyphs)) {
    more.resize(cps.size());
    gl = more.data();
  }
  int cx = 0;
  for (size_t k = 0; k < cps.size(); ++k) {
    // The pointers stay good while the cache grows, since an unordered_map keeps its elements in
    // place. The height must be the same for the whole loop: CachedGlyph empties the cache when it
    // changes.
    gl[k] = &font.CachedGlyph(cps[k], large);
    cx += gl[k]->Advance;
  }
  const int w = cx / kScale + 1, h = large / kScale + 1;
  // Output pixel (i, j) is supersample pixel (3i + 3, 3j + 3) of L, that is
  // S's pixel (i + 1, j + 1); only those inside the canvas are worked out.
  const int i0 = std::max(0, -x), i1 = std::min(w - 2, canvas.Width() - 1 - x);
  // These bounds are inclusive. At y = -5, j0 is 5; at y = 470 on a canvas 480 high, j1 is at most
  // 9.
  int j0 = std::max(0, -y), j1 = std::min(h - 2, canvas.Height() - 1 - y);
  if (i0 > i1 || j0 > j1) return;

  const int lw = kScale * w, lh = kScale * h;
  std::vector<uint8_t>& L = font.LargeScratch;
  // Zeroed for every call, as MaxRow only raises values and the previous text would otherwise show
  // through.
  L.assign(static_cast<size_t>(lw) * lh, 0);
  const int baseline = kScale + font.Ascent(large);
  int pen = kScale, inkTop = lh, inkBottom = -1;
  for (size_t k = 0; k < cps.size(); ++k) {
    const Glyph& g = *gl[k];
    const int gx = pen + g.Left, gy = baseline - g.Top;
    // The pen moves before the clip test below, so that a glyph with an empty box, such as a
    // space, still takes its width.
    pen += g.Advance;
    // Clipping the glyph's box to L keeps MaxRow inside the buffer: gx = -2 skips the first two
    // columns.
    const int c0 = std::max(0, -gx), c1 = std::min(g.Width, lw - gx);
    const int r0 = std::max(0, -gy), r1 = std::min(g.Height, lh - gy);
    if (c0 >= c1 || r0 >= r1) continue;
    inkTop = std::min(inkTop, gy + r0);
    inkBottom = std::max(inkBottom, gy + r1 - 1);
    for (int r = r0; r < r1; ++r) {
      uint8_t* dst = L.data() + static_cast<size_t>(gy + r) * lw + gx;
      const uint8_t* src = g.Coverage.data() + static_cast<size_t>(r) * g.Width;
      MaxRow(dst + c0, src + c0, c1 - c0);
    }
  }
  if (inkBottom < 0) return;
  // Rows whose samples hold no ink blend with a = 0: they stay as they are.
  j0 = std::max(j0, (inkTop - 4 + kScale - 1) / kScale);
  // Canvas row j reads rows 3j + 2 to 3j + 4 of L. Ink in rows 12 to 29 narrows the range to 3..9:
  // row 3 reads 11 to 13, row 9 reads 29 to 31.
  j1 = std::min(j1, (inkBottom - 2) / kScale);

  const uint8_t f[3] = {font.Color.B, font.Color.G, font.Color.R};
  const int bpp = canvas.BytesPerPixel();
  std::vector<uint16_t>& sums = font.SumScratch;
  sums.resize(static_cast<size_t>(lw));
  // Only columns x0 to x1 of sums are filled and read; the rest may hold old values. The furthest
  // column, 3(w - 2) + 4 = 3w - 2, is still below lw.
  const int x0 = 3 * i0 + 2, x1 = 3 * i1 + 4;
  for (int j = j0; j <= j1; ++j) {
    const uint8_t* a0 = L.data() + static_cast<size_t>(3 * j + 2) * lw;
    const uint8_t* a1 = a0 + lw;
    const uint8_t* a2 = a1 + lw;
    SumRows(sums.data() + x0, a0 + x0, a1 + x0, a2 + x0, x1 - x0 + 1);
    uint8_t* row = canvas.Row(y + j);
    for (int i = i0; i <= i1; ++i) {
      const unsigned a = (sums[3 * i + 2] + sums[3 * i + 3] + sums[3 * i + 4]) / 9u;
      // Blend with 0 would give the same pixel back.
      if (a == 0) continue;
      uint8_t* p = row + (x + i) * bpp;
      p[0] = Blend(p[0], f[0], a);
      p[1] = Blend(p[1], f[1], a);
      p[2] = Blend(p[2], f[2], a);
    }
  }
}

}  // namespace torvane
