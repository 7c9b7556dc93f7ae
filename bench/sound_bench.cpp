// The mixer's cost for a second of sound with all four channels playing, as
// a share of one core and beside memcpy of the same bytes; and the delay from
// starting an effect to its first frame leaving the SDL device (the disk
// driver, paced as a card would be).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/sdl/sdl_audio_device.h"
#include "sound/mixer.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<int16_t> Tone(size_t frames, int step) {
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>((i * step) % 20000 - 10000);
  return s;
}

std::shared_ptr<PcmSound> Sound(size_t frames, int step) {
  auto s = std::make_shared<PcmSound>();
  s->Samples = Tone(frames, step);
  return s;
}

// One second of sound in the device's pieces of 1024 frames, the music
// refilled every 100 ms as the sound timer does.
void BM_MixOneSecondFourChannels(benchmark::State& st) {
  testing::TempDir dir;
  const std::filesystem::path music = dir.path() / "m.wav";
  testing::WriteFileBytes(music, testing::WaveFile16(Tone(3 * 44100, 7), 2, 44100));
  Mixer mixer;
  BgmStream bgm(mixer, 10000);
  SoundBuffer se1(mixer), se2(mixer), voice(mixer);
  std::string error;
  if (!bgm.SetFileName(music, error)) {
    st.SkipWithError(error.c_str());
    return;
  }
  bgm.SetLooped(true);
  bgm.SetVolume(-750);
  bgm.Update();
  bgm.Play();
  se1.Load(Sound(20000, 3));
  se2.Load(Sound(30000, 5));
  voice.Load(Sound(50000, 11));
  for (SoundBuffer* b : {&se1, &se2, &voice}) {
    b->SetVolume(-200);
    b->Play(true);
  }
  std::vector<int16_t> out(1024 * 2);
  for (auto _ : st) {
    for (size_t done = 0; done < 44100; done += 1024) {
      mixer.MixFrames(out.data(), 1024);
      if (done % 4096 == 0) bgm.Update();
    }
    benchmark::DoNotOptimize(out.data());
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 44100 * 4);
}
BENCHMARK(BM_MixOneSecondFourChannels)->Unit(benchmark::kMicrosecond);

// The same bytes copied: what moving a second of sound costs at the least.
void BM_MemcpyOneSecond(benchmark::State& st) {
  std::vector<int16_t> in = Tone(1024, 3), out(1024 * 2);
  for (auto _ : st) {
    for (size_t done = 0; done < 44100; done += 1024) {
      std::memcpy(out.data(), in.data(), out.size() * sizeof(int16_t));
      benchmark::ClobberMemory();
    }
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 44100 * 4);
}
BENCHMARK(BM_MemcpyOneSecond)->Unit(benchmark::kMicrosecond);

// Passes the mixer's frames on and notes when the first sound frame went out.
class Watch : public AudioSource {
 public:
  explicit Watch(Mixer& mixer) : mixer_(mixer) {}
  void MixFrames(int16_t* out, size_t frames) override {
    mixer_.MixFrames(out, frames);
    if (!heard_ && std::any_of(out, out + frames * 2, [](int16_t s) { return s != 0; })) {
      heardAt_ = Clock::now();
      heard_ = true;
    }
  }
  std::atomic<bool> heard_{false};
  Clock::time_point heardAt_;

 private:
  Mixer& mixer_;
};

void MeasureLatency() {
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
  Mixer mixer;
  SoundBuffer effect(mixer);
  effect.Load(Sound(4410, 9));
  Watch watch(mixer);
  SdlAudioDevice device;
  device.OpenAudio(watch);
  SDL_Delay(500);  // the card opens on the device's own thread
  std::vector<double> ms;
  for (int round = 0; round < 30; ++round) {
    SDL_Delay(37);  // start at any point of the device's period
    effect.Stop();
    watch.heard_ = false;
    const Clock::time_point start = Clock::now();
    effect.Play(false);
    while (!watch.heard_) SDL_Delay(1);
    ms.push_back(std::chrono::duration<double, std::milli>(watch.heardAt_ - start).count());
  }
  device.CloseAudio();
  std::sort(ms.begin(), ms.end());
  // Once pulled, a piece leaves the device within its own length.
  const double piece = 1000.0 * SdlAudioDevice::kBufferFrames / kAudioRate;
  std::printf("latency PlaySE -> first frame pulled: median %.1f ms, worst %.1f ms\n",
              ms[ms.size() / 2], ms.back());
  std::printf("latency PlaySE -> first frame leaves the device: worst %.1f ms (+%.1f ms piece)\n",
              ms.back() + piece, piece);
}

}  // namespace
}  // namespace torvane

int main(int argc, char** argv) {
  torvane::MeasureLatency();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("four channels: share of one core = mix time per second of sound / 1 s\n");
  return 0;
}
