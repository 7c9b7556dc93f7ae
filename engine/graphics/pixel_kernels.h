// The byte loops of the compositor and the cross-fade. Each comes as a plain
// reference that does the arithmetic literally, step by step, and as fast
// forms (SSE2, AVX2) that must give the same bytes; the fast form is picked
// once for this processor.
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvane {

// The mask blend: ((255 - m) * d) div 255 + (m * s) div 255, each quotient
// truncated on its own; m = 0 leaves d alone.
inline uint8_t BlendByteRef(uint8_t d, uint8_t s, uint8_t m) {
  if (m == 0) return d;
  const uint32_t inv = 255u - m;
  return static_cast<uint8_t>((inv * d) / 255u + (uint32_t{m} * s) / 255u);
}

// d[i] = blend(d[i], s[i], m[i]) for i < n.
void BlendRowRef(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n);
// out[i] = blend(blend(bg[i], s1[i], m1[i]), s2[i], m2[i]): the background with
// both character layers over it, in one pass.
void BlendRow2Ref(uint8_t* out, const uint8_t* bg, const uint8_t* s1, const uint8_t* m1,
                  const uint8_t* s2, const uint8_t* m2, size_t n);
// dst[i] = (src[i] * alpha + dst[i] * (256 - alpha)) >> 8, alpha 0..256.
void AlphaRowRef(uint8_t* dst, const uint8_t* src, size_t n, unsigned alpha);
// Drops the fourth byte of each 32-bit pixel.
void Bgra32ToBgr24Ref(uint8_t* dst, const uint8_t* src, size_t pixels);

enum class KernelLevel { Scalar, Sse2, Avx2 };

struct PixelKernels {
  KernelLevel Level;
  void (*BlendRow)(uint8_t* d, const uint8_t* s, const uint8_t* m, size_t n);
  void (*BlendRow2)(uint8_t* out, const uint8_t* bg, const uint8_t* s1, const uint8_t* m1,
                    const uint8_t* s2, const uint8_t* m2, size_t n);
  void (*AlphaRow)(uint8_t* dst, const uint8_t* src, size_t n, unsigned alpha);
  void (*Bgra32ToBgr24)(uint8_t* dst, const uint8_t* src, size_t pixels);
};

bool KernelLevelSupported(KernelLevel level);
// The kernels of one level (the scalar level is the reference); tests and
// benchmarks compare them. The level must be supported.
const PixelKernels& KernelsFor(KernelLevel level);
// The fastest level this processor runs.
const PixelKernels& Kernels();

}  // namespace torvane
