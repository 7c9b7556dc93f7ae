// The fast pixel kernels against their scalar references, exhaustively where
// the inputs allow it.
#include "graphics/pixel_kernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace torvane {
namespace {

std::vector<KernelLevel> FastLevels() {
  std::vector<KernelLevel> levels;
  for (KernelLevel l : {KernelLevel::Sse2, KernelLevel::Avx2}) {
    if (KernelLevelSupported(l)) levels.push_back(l);
  }
  return levels;
}

const char* Name(KernelLevel l) {
  return l == KernelLevel::Avx2 ? "AVX2" : "SSE2";
}

// The blend is ((255 - m) * d) / 255 + (m * s) / 255, each quotient truncated
// on its own.
TEST(BlendRule, WorkedExamples) {
  struct Case {
    uint8_t d, s, m, want;
  } cases[] = {
      {200, 100, 128, 149},  // truncation of each quotient on its own
      {100, 100, 128, 99},   // one below the exact mean
      {37, 201, 255, 201},   // full cover copies the source
      {37, 201, 0, 37},      // no cover keeps the destination
      {255, 0, 1, 254},      // the smallest cover already moves the byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlendByteRef(c.d, c.s, c.m), c.want)
        << int(c.d) << " " << int(c.s) << " " << int(c.m);
  }
}

// Every (d, s, m) once: lane i of pass k has d = i & 255, s = i >> 8 and
// m = (i + k) & 255, so each pass mixes mask values across the vector.
TEST(BlendRow, FastEqualsReferenceForAllInputs) {
  constexpr size_t kN = 65536;
  std::vector<uint8_t> s(kN), m(kN), base(kN), want(kN), got(kN);
  for (size_t i = 0; i < kN; ++i) {
    base[i] = static_cast<uint8_t>(i);
    s[i] = static_cast<uint8_t>(i >> 8);
  }
  for (KernelLevel level : FastLevels()) {
    const auto blend = KernelsFor(level).BlendRow;
    for (int k = 0; k < 256; ++k) {
      for (size_t i = 0; i < kN; ++i) m[i] = static_cast<uint8_t>(i + k);
      want = base;
      BlendRowRef(want.data(), s.data(), m.data(), kN);
      got = base;
      blend(got.data(), s.data(), m.data(), kN);
      if (got != want) {
        for (size_t i = 0; i < kN; ++i) {
          ASSERT_EQ(got[i], want[i])
              << Name(level) << " d=" << int(base[i]) << " s=" << int(s[i]) << " m=" << int(m[i]);
        }
      }
    }
  }
}

// Masks with transparent and opaque runs (the fast form skips transparent
// blocks), odd lengths and offsets that leave a scalar tail.
TEST(BlendRow, RunsTailsAndTwoLayers) {
  std::mt19937 rng(7);
  auto fill = [&](std::vector<uint8_t>& v, bool runs) {
    for (size_t i = 0; i < v.size();) {
      const size_t len = 1 + rng() % 80;
      const int kind = runs ? rng() % 4 : 3;
      for (size_t j = 0; j < len && i < v.size(); ++j, ++i) {
        v[i] = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<uint8_t>(rng());
      }
    }
  };
  for (KernelLevel level : FastLevels()) {
    const PixelKernels& k = KernelsFor(level);
    for (size_t n : {0, 1, 15, 16, 17, 31, 33, 95, 1920, 1923}) {
      std::vector<uint8_t> bg(n + 3), s1(n + 3), m1(n + 3), s2(n + 3), m2(n + 3);
      fill(bg, false), fill(s1, false), fill(s2, false), fill(m1, true), fill(m2, true);
      for (size_t off : {0, 3}) {
        std::vector<uint8_t> want(n + 3, 0xEE), got(n + 3, 0xEE);
        BlendRow2Ref(want.data() + off, bg.data() + off, s1.data() + off, m1.data() + off,
                     s2.data() + off, m2.data() + off, n);
        k.BlendRow2(got.data() + off, bg.data() + off, s1.data() + off, m1.data() + off,
                    s2.data() + off, m2.data() + off, n);
        EXPECT_EQ(got, want) << Name(level) << " two layers, n=" << n << " off=" << off;

        std::vector<uint8_t> d1 = bg, d2 = bg;
        BlendRowRef(d1.data() + off, s1.data() + off, m1.data() + off, n);
        k.BlendRow(d2.data() + off, s1.data() + off, m1.data() + off, n);
        EXPECT_EQ(d2, d1) << Name(level) << " one layer, n=" << n << " off=" << off;
      }
    }
  }
}

TEST(BlendRow2, IsLayerOneThenLayerTwo) {
  // Where both masks cover fully, layer 2 shows; where only layer 1 does, it shows.
  const uint8_t bg[2] = {10, 10}, s1[2] = {20, 20}, m1[2] = {255, 255}, s2[2] = {30, 30},
                m2[2] = {255, 0};
  uint8_t out[2];
  BlendRow2Ref(out, bg, s1, m1, s2, m2, 2);
  EXPECT_EQ(out[0], 30);
  EXPECT_EQ(out[1], 20);
}

// All alphas 0..256 with all (src, dst) byte pairs.
TEST(AlphaRow, FastEqualsReferenceForAllAlphasAndBytes) {
  constexpr size_t kN = 65536;
  std::vector<uint8_t> src(kN), base(kN), want(kN), got(kN);
  for (size_t i = 0; i < kN; ++i) {
    src[i] = static_cast<uint8_t>(i);
    base[i] = static_cast<uint8_t>(i >> 8);
  }
  for (unsigned alpha = 0; alpha <= 256; ++alpha) {
    want = base;
    AlphaRowRef(want.data(), src.data(), kN, alpha);
    if (alpha == 0) {
      ASSERT_EQ(want, base);
    }
    if (alpha == 256) {
      ASSERT_EQ(want, src);
    }
    for (KernelLevel level : FastLevels()) {
      got = base;
      KernelsFor(level).AlphaRow(got.data(), src.data(), kN, alpha);
      ASSERT_EQ(got, want) << Name(level) << " alpha=" << alpha;
    }
  }
  // Weight a mixes (new * a + old * (256 - a)) / 256, rounded down.
  uint8_t d = 100;
  const uint8_t s = 200;
  AlphaRowRef(&d, &s, 1, 128);
  EXPECT_EQ(d, 150);
}

TEST(Bgra32ToBgr24, DropsTheFourthByteAndWritesNoFurther) {
  for (KernelLevel level : FastLevels()) {
    for (size_t px = 0; px <= 41; ++px) {
      std::vector<uint8_t> src(px * 4);
      for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 7 + 1);
      std::vector<uint8_t> want(px * 3 + 8, 0xAA), got(px * 3 + 8, 0xAA);
      Bgra32ToBgr24Ref(want.data(), src.data(), px);
      KernelsFor(level).Bgra32ToBgr24(got.data(), src.data(), px);
      EXPECT_EQ(got, want) << Name(level) << " pixels=" << px;
      for (size_t i = 0; i < px; ++i) ASSERT_EQ(want[i * 3 + 2], src[i * 4 + 2]);
    }
  }
}

}  // namespace
}  // namespace torvane
