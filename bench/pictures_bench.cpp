// The picture hot paths against their scalar references and against memcpy
// of the bytes they read: the compositor, one fade frame, picture decoding.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "form/form1.h"
#include "graphics/abitmap.h"
#include "graphics/compositor.h"
#include "graphics/picture_decode.h"
#include "graphics/pixel_kernels.h"
#include "support/engine_probe.h"
#include "support/grp_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane {
namespace {

using testing::PatternPicture;

// Two full character layers: every mask byte covers something, with runs of
// full cover as a drawn character has.
struct Scene {
  Surface Bg = PatternPicture(640, 480, 1), Chara1 = PatternPicture(640, 480, 2),
          Mask1 = PatternPicture(640, 480, 3), Chara2 = PatternPicture(640, 480, 4),
          Mask2 = PatternPicture(640, 480, 5), Comp{640, 480, PixelFormat::Bgr24},
          Under{640, 120, PixelFormat::Bgr24}, MsgWin = PatternPicture(640, 120, 6),
          MsgMask = PatternPicture(640, 120, 7), MsgBase{640, 120, PixelFormat::Bgr24},
          Msg{640, 120, PixelFormat::Bgr24}, FloatMsg{640, 120, PixelFormat::Bgr24};
  // With `opaqueRuns` every third row of each mask covers fully; without,
  // every byte is a partial cover (the worst case for the fast form).
  explicit Scene(bool opaqueRuns = true) {
    for (Surface* m : {&Mask1, &Mask2}) {
      for (size_t i = 0; i < m->ByteSize(); ++i) {
        uint8_t& b = m->Data()[i];
        b = opaqueRuns && (i / 1920) % 3 == 0 ? 255 : (b | 1) & 0xFE;
      }
    }
  }
  // The steps of CreateCompBmp with the given kernels.
  void Compose(const PixelKernels& k) {
    const Rect strip{0, 360, 640, 120}, msg{0, 0, 640, 120};
    CopyRect(Under, 0, 0, Comp, strip);
    ComposeScene(k, Comp, Bg, Chara1, Mask1, Chara2, Mask2);
    CopyRect(MsgBase, 0, 0, Comp, strip);
    BlendSurface(k, MsgBase, MsgWin, MsgMask);
    CopyRect(Msg, 0, 0, MsgBase, msg);
    CopyRect(FloatMsg, 0, 0, MsgWin, msg);
  }
  // Five full layers, and six strips (old and new scene strip, frame, mask,
  // base, frame again).
  static constexpr size_t kBytesRead = 5 * 921600 + 6 * 230400;
};

void BM_Compose(benchmark::State& st, KernelLevel level, bool opaqueRuns) {
  if (!KernelLevelSupported(level)) {
    st.SkipWithError("not supported by this processor");
    return;
  }
  Scene scene(opaqueRuns);
  const PixelKernels& k = KernelsFor(level);
  for (auto _ : st) {
    scene.Compose(k);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * Scene::kBytesRead));
}
BENCHMARK_CAPTURE(BM_Compose, Scalar, KernelLevel::Scalar, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, Sse2, KernelLevel::Sse2, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, Avx2, KernelLevel::Avx2, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, ScalarAllPartial, KernelLevel::Scalar, false)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Compose, Avx2AllPartial, KernelLevel::Avx2, false)
    ->Unit(benchmark::kMicrosecond);

void BM_Memcpy(benchmark::State& st, size_t bytes) {
  std::vector<uint8_t> src(bytes, 1), dst(bytes);
  for (auto _ : st) {
    std::memcpy(dst.data(), src.data(), bytes);
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * bytes));
}
BENCHMARK_CAPTURE(BM_Memcpy, ComposeBytes, Scene::kBytesRead)->Unit(benchmark::kMicrosecond);

// The engine's own CreateCompBmp, as the game calls it.
void BM_CreateCompBmp(benchmark::State& st) {
  testing::TestHost host;
  TForm1 form(host, "/nonexistent");
  Scene scene;
  testing::Probe(form).Surfaces().BgBmp = scene.Bg,
  testing::Probe(form).Surfaces().Chara1Bmp = scene.Chara1,
  testing::Probe(form).Surfaces().Chara1Mask = scene.Mask1;
  testing::Probe(form).Surfaces().Chara2Bmp = scene.Chara2,
  testing::Probe(form).Surfaces().Chara2Mask = scene.Mask2;
  testing::Probe(form).Surfaces().CompBmp = scene.Comp,
  testing::Probe(form).Surfaces().UnderStripBmp = scene.Under,
  testing::Probe(form).Surfaces().MsgWinBmp = scene.MsgWin;
  testing::Probe(form).Surfaces().MsgWinMask = scene.MsgMask,
  testing::Probe(form).Surfaces().MsgBaseBmp = scene.MsgBase,
  testing::Probe(form).Surfaces().MsgBmp = scene.Msg;
  testing::Probe(form).Surfaces().FloatMsgBmp = scene.FloatMsg;
  for (auto _ : st) {
    testing::Probe(form).Layers().CreateCompBmp();
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * Scene::kBytesRead));
}
BENCHMARK(BM_CreateCompBmp)->Unit(benchmark::kMicrosecond);

// One fade frame: FadeBmp1 into FadeBmp3, DrawAlpha of FadeBmp2 over it, and
// FadeBmp3 onto the 24-bit back buffer. It reads FadeBmp1, FadeBmp2 and
// FadeBmp3 twice.
constexpr size_t kFadeBytesRead = 4 * 640 * 480 * 4;

void BM_FadeFrame(benchmark::State& st, bool scalar) {
  TABitmap old(PatternPicture(640, 480, 1)), scene(PatternPicture(640, 480, 2)), frame(640, 480);
  Surface screen(640, 480, PixelFormat::Bgr24);
  unsigned a = 2;
  for (auto _ : st) {
    frame.Assign(old);
    if (scalar) {
      for (int y = 0; y < 480; ++y) AlphaRowRef(frame.Row(y), scene.Row(y), 640 * 4, a);
      for (int y = 0; y < 480; ++y) Bgra32ToBgr24Ref(screen.Row(y), frame.Row(y), 640);
    } else {
      scene.DrawAlpha(0, 0, 640, 480, frame, static_cast<uint16_t>(a));
      CopyRect(screen, 0, 0, frame, Rect{0, 0, 640, 480});
    }
    a = a % 255 + 1;
    benchmark::ClobberMemory();
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * kFadeBytesRead));
}
BENCHMARK_CAPTURE(BM_FadeFrame, Scalar, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FadeFrame, Fast, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Memcpy, FadeBytes, kFadeBytesRead)->Unit(benchmark::kMicrosecond);

// A photograph-like picture: smooth gradients rather than noise.
Surface Photo() {
  Surface s(640, 480, PixelFormat::Bgr24);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      uint8_t* p = s.Row(y) + x * 3;
      p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.02));
      p[1] = static_cast<uint8_t>(y / 2);
      p[2] = static_cast<uint8_t>((x + y) / 5);
    }
  }
  return s;
}

void BM_Decode(benchmark::State& st, bool jpeg) {
  const std::vector<uint8_t> file =
      jpeg ? testing::EncodeJpeg(Photo(), 90) : testing::EncodeBmp(Photo());
  Surface out;
  std::string error;
  for (auto _ : st) {
    const bool ok = jpeg ? DecodeJpeg(file.data(), file.size(), out, error)
                         : DecodeBmp(file.data(), file.size(), out, error);
    if (!ok) st.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(out.Data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * file.size()));
  st.counters["file_bytes"] = static_cast<double>(file.size());
}
BENCHMARK_CAPTURE(BM_Decode, Bmp640x480, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Decode, Jpeg640x480, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Memcpy, BmpFileBytes, 54 + 640 * 480 * 3)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torvane

BENCHMARK_MAIN();
