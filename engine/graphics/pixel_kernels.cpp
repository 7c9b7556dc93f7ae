/*
 * Blends, cross-fades and repacks rows of pixel bytes, with scalar, SSE2 and AVX2 forms gathered
 * into one table per level. A vector loop handles whole blocks and passes the rest of the row
 * down, from AVX2 blends and fades to SSE2 and from there to the scalar loop, so short rows need
 * no special case. The results must be byte for byte the same at each level, which is why the
 * vector code copies the scalar truncation exactly. Callers normally reach the loops through
 * Kernels(), which settles the level on its first call.
 */
#include "graphics/pixel_kernels.h"

#include <immintrin.h>

#include <cstring>

namespace torvane {

void BlendRowRef(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n) {
  for (size_t i = 0; i < n; ++i) d[i] = BlendByteRef(d[i], s[i], m[i]);
}

// The result of the first blend, already truncated to a byte, is the destination of the second.
// With bg 100, s1 200, m1 128, the first gives 49 + 100 = 149; s2 50 with m2 64 then gives 111 +
// 12 = 123.
void BlendRow2Ref(uint8_t* out, const uint8_t* bg, const uint8_t* s1, const uint8_t* m1,
                  const uint8_t* s2, const uint8_t* m2, size_t n) {
  for (size_t i = 0; i < n; ++i)
    out[i] = BlendByteRef(BlendByteRef(bg[i], s1[i], m1[i]), s2[i], m2[i]);
}

void AlphaRowRef(uint8_t* dst, const uint8_t* src, size_t n, unsigned alpha) {
  for (size_t i = 0; i < n; ++i) {
    // The weights add up to 256, so the sum is at most 255 * 256 = 65280 and fits 16 bits. Alpha
    // 256 gives src exactly, but 255 does not: src 255 over dst 0 ends as 254. An alpha above 256
    // would make the unsigned subtraction wrap.
    const uint16_t sum = static_cast<uint16_t>(src[i] * alpha + dst[i] * (256u - alpha));
    dst[i] = static_cast<uint8_t>(sum >> 8);
  }
}

void Bgra32ToBgr24Ref(uint8_t* dst, const uint8_t* src, size_t pixels) {
  for (size_t i = 0; i < pixels; ++i, dst += 3, src += 4) {
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  }
}

namespace {

// x div 255 for every 16-bit x, exactly: (x * 0x8081) >> 23, as the high
// half of the product shifted by 7 more.
inline __m128i Div255(__m128i x) {
  // The truncation is exact at the edges: 254 gives a high half of 127 and so 0, 255 gives 128 and
  // so 1, and 65025 (255 * 255) gives 32640 and so 255.
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<int16_t>(0x8081))), 7);
}

// Works on bytes widened to 16 bits. The two quotients must be truncated separately, as in
// BlendByteRef: d 100, s 200, m 128 gives 49 + 100 = 149, while one division of the summed
// products would give 150. They are at most 255 - m and m, so the sum never exceeds 255.
inline __m128i BlendHalf(__m128i d, __m128i s, __m128i m) {
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), m);
  return _mm_add_epi16(Div255(_mm_mullo_epi16(inv, d)), Div255(_mm_mullo_epi16(m, s)));
}

inline __m128i Blend16(__m128i d, __m128i s, __m128i m) {
  const __m128i z = _mm_setzero_si128();
  const __m128i lo =
      BlendHalf(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), _mm_unpacklo_epi8(m, z));
  const __m128i hi =
      BlendHalf(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), _mm_unpackhi_epi8(m, z));
  // The saturation of the pack never takes effect, since both halves hold values of 0..255; it
  // only narrows them back in their original order.
  return _mm_packus_epi16(lo, hi);
}

inline bool AllZero(__m128i m) {
  // The compare turns each zero byte into 0xFF and movemask collects one bit per byte, so 0xFFFF
  // means that all 16 bytes matched.
  return _mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_setzero_si128())) == 0xFFFF;
}

inline bool AllFull(__m128i m) {
  return _mm_movemask_epi8(_mm_cmpeq_epi8(m, _mm_set1_epi8(-1))) == 0xFFFF;
}

inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void Store(uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

void BlendRowSse2(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i mv = Load(m + i);
    // Skipping changes no byte, because with m = 0 the formula gives 255 * d div 255 = d. A block
    // with even one nonzero mask byte takes the full blend.
    if (AllZero(mv)) continue;  // a transparent run: nothing to do
    Store(d + i, Blend16(Load(d + i), Load(s + i), mv));
  }
  // At most 15 bytes are left here; a row shorter than 16 is done entirely by this call.
  BlendRowRef(d + i, s + i, m + i, n - i);
}

void BlendRow2Sse2(uint8_t* out, const uint8_t* bg, const uint8_t* s1, const uint8_t* m1,
                   const uint8_t* s2, const uint8_t* m2, size_t n) {
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    __m128i x = Load(bg + i);
    const __m128i mv1 = Load(m1 + i), mv2 = Load(m2 + i);
    // Full cover gives the source byte exactly: 0 * d div 255 + 255 * s div 255.
    if (AllFull(mv2)) {
      Store(out + i, Load(s2 + i));
      continue;
    }
    if (AllFull(mv1)) {
      x = Load(s1 + i);
    } else if (!AllZero(mv1)) {
      x = Blend16(x, Load(s1 + i), mv1);
    }
    if (!AllZero(mv2)) x = Blend16(x, Load(s2 + i), mv2);
    // Stored even when both masks are zero: out is a separate destination, so the background has
    // to be copied into it.
    Store(out + i, x);
  }
  BlendRow2Ref(out + i, bg + i, s1 + i, m1 + i, s2 + i, m2 + i, n - i);
}

// The products fit 16 bits: 255 * 256 at most, and so does their sum.
inline __m128i AlphaHalf(__m128i d, __m128i s, __m128i a, __m128i ia) {
  // Products up to 65280 set the top bit of a 16-bit lane, so the shift has to be the logical one;
  // an arithmetic shift would treat them as negative.
  return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(s, a), _mm_mullo_epi16(d, ia)), 8);
}

void AlphaRowSse2(uint8_t* dst, const uint8_t* src, size_t n, unsigned alpha) {
  const __m128i a = _mm_set1_epi16(static_cast<int16_t>(alpha));
  const __m128i ia = _mm_set1_epi16(static_cast<int16_t>(256u - alpha));
  const __m128i z = _mm_setzero_si128();
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i d = Load(dst + i), s = Load(src + i);
    const __m128i lo = AlphaHalf(_mm_unpacklo_epi8(d, z), _mm_unpacklo_epi8(s, z), a, ia);
    const __m128i hi = AlphaHalf(_mm_unpackhi_epi8(d, z), _mm_unpackhi_epi8(s, z), a, ia);
    Store(dst + i, _mm_packus_epi16(lo, hi));
  }
  AlphaRowRef(dst + i, src + i, n - i, alpha);
}

void Bgra32ToBgr24Sse2(uint8_t* dst, const uint8_t* src, size_t pixels) {
  // Four bytes out per pixel, each store overlapping the next; the last
  // pixel is written exactly.
  size_t i = 0;
  // Written as i + 1 < pixels so that zero pixels does not wrap around. For three pixels the
  // stores cover bytes 0..3 and 3..6, and the scalar call writes 6..8, ending exactly at the ninth
  // byte.
  for (; i + 1 < pixels; ++i) std::memcpy(dst + 3 * i, src + 4 * i, 4);
  Bgra32ToBgr24Ref(dst + 3 * i, src + 4 * i, pixels - i);
}

// ---- AVX2: the same arithmetic on 32 bytes; unpack and pack both work per
// 128-bit lane, so the byte order comes out as it went in.
#define TORVANE_AVX2 __attribute__((target("avx2")))

TORVANE_AVX2 inline __m256i Div255x(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<int16_t>(0x8081))),
                           7);
}

TORVANE_AVX2 inline __m256i BlendHalfx(__m256i d, __m256i s, __m256i m) {
  const __m256i inv = _mm256_sub_epi16(_mm256_set1_epi16(255), m);
  return _mm256_add_epi16(Div255x(_mm256_mullo_epi16(inv, d)), Div255x(_mm256_mullo_epi16(m, s)));
}

// The low unpack takes bytes 0..7 and 16..23, the high one 8..15 and 24..31; the pack joins them
// lane by lane, so no permute is needed afterwards.
TORVANE_AVX2 inline __m256i Blend32(__m256i d, __m256i s, __m256i m) {
  const __m256i z = _mm256_setzero_si256();
  const __m256i lo = BlendHalfx(_mm256_unpacklo_epi8(d, z), _mm256_unpacklo_epi8(s, z),
                                _mm256_unpacklo_epi8(m, z));
  const __m256i hi = BlendHalfx(_mm256_unpackhi_epi8(d, z), _mm256_unpackhi_epi8(s, z),
                                _mm256_unpackhi_epi8(m, z));
  return _mm256_packus_epi16(lo, hi);
}

TORVANE_AVX2 inline __m256i Loadx(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
TORVANE_AVX2 inline void Storex(uint8_t* p, __m256i v) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
}
TORVANE_AVX2 inline bool AllZerox(__m256i m) {
  return _mm256_testz_si256(m, m);
}
TORVANE_AVX2 inline bool AllFullx(__m256i m) {
  // testc is true when no bit of the second operand is missing from the first, so against all ones
  // it demands that every mask byte be 255.
  return _mm256_testc_si256(m, _mm256_set1_epi8(-1));
}

TORVANE_AVX2 void BlendRowAvx2(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i mv = Loadx(m + i);
    if (AllZerox(mv)) continue;
    Storex(d + i, Blend32(Loadx(d + i), Loadx(s + i), mv));
  }
  // Up to 31 bytes remain. A row of 63 bytes is done as 32 here, 16 in the SSE2 loop and 15 in the
  // scalar one.
  BlendRowSse2(d + i, s + i, m + i, n - i);
}

TORVANE_AVX2 void BlendRow2Avx2(uint8_t* out, const uint8_t* bg, const uint8_t* s1,
                                const uint8_t* m1, const uint8_t* s2, const uint8_t* m2, size_t n) {
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    __m256i x = Loadx(bg + i);
    const __m256i mv1 = Loadx(m1 + i), mv2 = Loadx(m2 + i);
    // The same order of tests as in BlendRow2Sse2, now over 32 bytes; a block that fails a
    // shortcut here is blended in full, with the same result.
    if (AllFullx(mv2)) {
      Storex(out + i, Loadx(s2 + i));
      continue;
    }
    if (AllFullx(mv1)) {
      x = Loadx(s1 + i);
    } else if (!AllZerox(mv1)) {
      x = Blend32(x, Loadx(s1 + i), mv1);
    }
    if (!AllZerox(mv2)) x = Blend32(x, Loadx(s2 + i), mv2);
    Storex(out + i, x);
  }
  BlendRow2Sse2(out + i, bg + i, s1 + i, m1 + i, s2 + i, m2 + i, n - i);
}

TORVANE_AVX2 void AlphaRowAvx2(uint8_t* dst, const uint8_t* src, size_t n, unsigned alpha) {
  const __m256i a = _mm256_set1_epi16(static_cast<int16_t>(alpha));
  const __m256i ia = _mm256_set1_epi16(static_cast<int16_t>(256u - alpha));
  const __m256i z = _mm256_setzero_si256();
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i d = Loadx(dst + i), s = Loadx(src + i);
    const __m256i lo =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(s, z), a),
                                           _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, z), ia)),
                          8);
    const __m256i hi =
        _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(s, z), a),
                                           _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, z), ia)),
                          8);
    Storex(dst + i, _mm256_packus_epi16(lo, hi));
  }
  AlphaRowSse2(dst + i, src + i, n - i, alpha);
}

TORVANE_AVX2 void Bgra32ToBgr24Avx2(uint8_t* dst, const uint8_t* src, size_t pixels) {
  // Takes the three colour bytes of four pixels; the -1 entries write zeros into the four spilled
  // bytes, which must therefore be overwritten later.
  const __m128i pick = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
  // Each 16-byte store spills 4 bytes that the next one overwrites; stop
  // while at least two pixels remain so the spill stays inside the row.
  size_t i = 0;
  // A store covers 16 bytes but advances 12. With six pixels left it ends inside their 18 bytes,
  // and the last two pixels overwrite the spill; five pixels would have only 15 bytes.
  for (; i + 6 <= pixels; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 4 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm_shuffle_epi8(v, pick));
  }
  Bgra32ToBgr24Ref(dst + 3 * i, src + 4 * i, pixels - i);
}

const PixelKernels kScalar{KernelLevel::Scalar, BlendRowRef, BlendRow2Ref, AlphaRowRef,
                           Bgra32ToBgr24Ref};
const PixelKernels kSse2{KernelLevel::Sse2, BlendRowSse2, BlendRow2Sse2, AlphaRowSse2,
                         Bgra32ToBgr24Sse2};
const PixelKernels kAvx2{KernelLevel::Avx2, BlendRowAvx2, BlendRow2Avx2, AlphaRowAvx2,
                         Bgra32ToBgr24Avx2};

}  // namespace

bool KernelLevelSupported(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar:
    case KernelLevel::Sse2:  // part of every x86-64 processor
      return true;
    case KernelLevel::Avx2:
      return __builtin_cpu_supports("avx2");
  }
  return false;
}

// Does not check the processor itself: calling through the AVX2 table where KernelLevelSupported
// says false would execute instructions the processor lacks.
const PixelKernels& KernelsFor(KernelLevel level) {
  switch (level) {
    case KernelLevel::Scalar:
      return kScalar;
    case KernelLevel::Sse2:
      return kSse2;
    case KernelLevel::Avx2:
      return kAvx2;
  }
  return kScalar;
}

const PixelKernels& Kernels() {
  // The static is initialised once, so the processor is queried only on the first call. The
  // fallback is SSE2, never the scalar table, which is reached only through KernelsFor.
  static const PixelKernels& best = KernelLevelSupported(KernelLevel::Avx2) ? kAvx2 : kSse2;
  return best;
}

}  // namespace torvane
