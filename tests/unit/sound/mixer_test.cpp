// The mixer and its channels, pulled by hand: what comes out for what was
// loaded, at which volume, through the music's ring buffer, and from wave
// files of every PCM layout.
#include "sound/mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/clock.h"
#include "sound/null_audio_device.h"
#include "sound/wav.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::WaveFile;
using testing::WaveFile16;
using testing::WriteFileBytes;

// Stereo frames whose every sample differs from its neighbours.
std::vector<int16_t> Ramp(size_t frames, int seed = 0) {
  std::vector<int16_t> s(frames * 2);
  for (size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<int16_t>((static_cast<int>(i) * 37 + seed * 1001) % 30000 - 15000);
  }
  return s;
}

std::vector<int16_t> Pull(Mixer& mixer, size_t frames) {
  std::vector<int16_t> out(frames * 2, 12345);
  mixer.MixFrames(out.data(), frames);
  return out;
}

std::vector<int16_t> Slice(const std::vector<int16_t>& s, size_t fromFrame, size_t frames) {
  return {s.begin() + static_cast<std::ptrdiff_t>(fromFrame * 2),
          s.begin() + static_cast<std::ptrdiff_t>((fromFrame + frames) * 2)};
}

class MixerTest : public ::testing::Test {
 protected:
  fs::path Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path path = dir.path() / name;
    WriteFileBytes(path, bytes);
    return path;
  }
  std::shared_ptr<const PcmSound> Sound(const std::vector<int16_t>& stereo) {
    auto s = std::make_shared<PcmSound>();
    s->Samples = stereo;
    return s;
  }

  testing::TempDir dir;
  Mixer mixer;
};

TEST(Gain, FollowsTheDecibelsAndIsSilentAtTheBottom) {
  const struct {
    int32_t volume;
    double gain;
  } cases[] = {{0, 1.0},      {-200, 0.7943282}, {-750, 0.4216965},
               {-2000, 0.1},  {-4000, 0.01},     {-9999, 1.0011520e-5},
               {-10000, 0.0}, {-20000, 0.0},     {300, 1.0}};
  for (const auto& c : cases) {
    EXPECT_NEAR(GainOf(c.volume), c.gain, c.gain * 1e-5 + 1e-9) << c.volume;
  }
  EXPECT_EQ(GainOf(0), 1.0f);
  EXPECT_EQ(GainOf(-10000), 0.0f);
}

TEST_F(MixerTest, AWaveAtFullVolumeComesOutSampleExactThenSilence) {
  const std::vector<int16_t> ramp = Ramp(3000);
  PcmSound loaded;
  std::string error;
  ASSERT_TRUE(LoadWav(Write("a.wav", WaveFile16(ramp, 2, 44100)), loaded, error)) << error;
  ASSERT_EQ(loaded.Samples, ramp);

  SoundBuffer buffer(mixer);
  buffer.Load(std::make_shared<PcmSound>(loaded));
  buffer.Play(false);
  EXPECT_EQ(Pull(mixer, 1000), Slice(ramp, 0, 1000));
  const std::vector<int16_t> rest = Pull(mixer, 2500);
  EXPECT_EQ(Slice(rest, 0, 2000), Slice(ramp, 1000, 2000));
  EXPECT_EQ(Slice(rest, 2000, 500), std::vector<int16_t>(1000, 0));
  EXPECT_FALSE(buffer.IsPlaying());
}

TEST_F(MixerTest, ALoopedBufferWrapsAndAVolumeScalesEverySample) {
  const std::vector<int16_t> ramp = Ramp(100);
  SoundBuffer buffer(mixer);
  buffer.Load(Sound(ramp));
  buffer.SetVolume(-750);
  buffer.Play(true);
  const std::vector<int16_t> out = Pull(mixer, 250);
  const double gain = std::pow(10.0, -750 / 2000.0);
  for (size_t i = 0; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], ramp[i % ramp.size()] * gain, 0.51) << i;
  }
  EXPECT_TRUE(buffer.IsPlaying());
  EXPECT_EQ(buffer.GetVolume(), -750);

  // Silent, it still plays and ends in time.
  buffer.SetVolume(kSilentVolume);
  buffer.Play(false);  // already playing, 50 frames in: goes on, now not looped
  EXPECT_EQ(Pull(mixer, 40), std::vector<int16_t>(80, 0));
  EXPECT_TRUE(buffer.IsPlaying());
  Pull(mixer, 10);
  EXPECT_FALSE(buffer.IsPlaying());
}

TEST_F(MixerTest, ChannelsAddUpAndTheSumIsClampedNotWrapped) {
  SoundBuffer a(mixer), b(mixer), c(mixer);
  a.Load(Sound({30000, -30000, 100, -100}));
  b.Load(Sound({30000, -30000, 200, -200}));
  c.Load(Sound({-5, 5, 3, 4}));
  for (SoundBuffer* s : {&a, &b, &c}) s->Play(false);
  EXPECT_EQ(Pull(mixer, 2), (std::vector<int16_t>{32767, -32768, 303, -296}));
}

TEST_F(MixerTest, EveryPcmLayoutConvertsAndStreamsAsItLoads) {
  // One short tune in each layout. Widening to stereo goes through floats, so
  // a sample may move by one step; stereo 16-bit sound is taken as it is.
  const int frames = 5000;
  std::vector<int16_t> mono(frames);
  for (int i = 0; i < frames; ++i) mono[i] = static_cast<int16_t>((i * 131) % 60000 - 30000);
  auto bytes = [&](int bits, bool isFloat) {
    std::vector<uint8_t> d;
    for (int16_t v : mono) {
      if (isFloat) {
        const float f = v / 32768.0f;
        uint8_t b[4];
        std::memcpy(b, &f, 4);
        d.insert(d.end(), b, b + 4);
      } else if (bits == 8) {
        d.push_back(static_cast<uint8_t>((v >> 8) + 128));
      } else {
        const int32_t wide = static_cast<int32_t>(v) << (bits - 16);
        for (int k = 0; k < bits / 8; ++k) d.push_back(static_cast<uint8_t>(wide >> (8 * k)));
      }
    }
    return d;
  };
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    int tolerance;  // in 16-bit steps
  } cases[] = {
      {"u8", WaveFile(bytes(8, false), 1, 44100, 8), 256},
      {"s16", WaveFile(bytes(16, false), 1, 44100, 16), 1},
      {"s24", WaveFile(bytes(24, false), 1, 44100, 24), 1},
      {"s32", WaveFile(bytes(32, false), 1, 44100, 32), 1},
      {"f32", WaveFile(bytes(32, true), 1, 44100, 32, 3), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write(std::string(c.name) + ".wav", c.file);
    PcmSound whole;
    std::string error;
    ASSERT_TRUE(LoadWav(path, whole, error)) << error;
    ASSERT_EQ(whole.Frames(), static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
      ASSERT_NEAR(whole.Samples[i * 2], mono[i], c.tolerance) << i;
      ASSERT_EQ(whole.Samples[i * 2], whole.Samples[i * 2 + 1]) << i;  // mono on both sides
    }
    // Read in uneven pieces, the stream gives the same frames.
    WavStream stream;
    ASSERT_TRUE(stream.Open(path, error)) << error;
    std::vector<int16_t> streamed;
    for (size_t piece = 7;; piece = piece * 3 % 1001 + 1) {
      std::vector<int16_t> out(piece * 2);
      const size_t n = stream.Read(out.data(), piece);
      streamed.insert(streamed.end(), out.begin(),
                      out.begin() + static_cast<std::ptrdiff_t>(n * 2));
      if (n == 0) break;
    }
    EXPECT_EQ(streamed, whole.Samples);
    stream.Rewind();
    std::vector<int16_t> again(20);
    ASSERT_EQ(stream.Read(again.data(), 10), 10u);
    EXPECT_EQ(again, Slice(whole.Samples, 0, 10));
  }
  // Another rate is resampled to 44100 Hz: twice the frames.
  PcmSound half;
  std::string error;
  ASSERT_TRUE(LoadWav(Write("22k.wav", WaveFile(bytes(16, false), 1, 22050, 16)), half, error));
  EXPECT_EQ(half.Frames(), 2u * frames);
}

TEST_F(MixerTest, FilesThatAreNotPlayableWaveFilesAreRefusedWithAReason) {
  std::vector<uint8_t> good = WaveFile16(Ramp(10), 2, 44100);
  std::vector<uint8_t> noData = good;
  std::memcpy(noData.data() + 36, "junk", 4);
  std::vector<uint8_t> noChannels = good;
  noChannels[22] = 0;
  std::vector<uint8_t> headerOnly(good.begin(), good.begin() + 20);
  // "WAVE" where "RIFF" belongs: SDL would read it, lengths and all.
  std::vector<uint8_t> noRiff(good.begin() + 8, good.end());
  std::vector<uint8_t> twelveBits = WaveFile(std::vector<uint8_t>(40), 2, 44100, 12);
  // 8 kB of sound at 10 Hz would be nearly an hour at the mixer's rate.
  std::vector<uint8_t> slow = WaveFile(std::vector<uint8_t>(8192, 0x80), 1, 10, 8);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
  } cases[] = {
      {"text", std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}},
      {"empty", {}},
      {"header cut short", headerOnly},
      {"no data chunk", noData},
      {"no channels", noChannels},
      {"12-bit samples", twelveBits},
      {"no RIFF header", noRiff},
      {"10 Hz", slow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = Write("bad.wav", c.file);
    PcmSound sound;
    std::string error;
    EXPECT_FALSE(LoadWav(path, sound, error));
    EXPECT_FALSE(error.empty());
    WavStream stream;
    error.clear();
    EXPECT_FALSE(stream.Open(path, error));
    EXPECT_FALSE(error.empty());
    int16_t out[8];
    EXPECT_EQ(stream.Read(out, 4), 0u);
  }
  // A data chunk that promises 4 GB holds what the file holds.
  std::vector<uint8_t> greedy = WaveFile16(Ramp(10), 2, 44100);
  greedy[40] = greedy[41] = greedy[42] = greedy[43] = 0xFF;
  const fs::path greedyPath = Write("greedy.wav", greedy);
  std::string error;
  PcmSound sound;
  ASSERT_TRUE(LoadWav(greedyPath, sound, error)) << error;
  EXPECT_EQ(sound.Samples, Ramp(10));
  WavStream stream;
  ASSERT_TRUE(stream.Open(greedyPath, error)) << error;
  std::vector<int16_t> out(40);
  EXPECT_EQ(stream.Read(out.data(), 20), 10u);

  EXPECT_FALSE(LoadWav(dir.path() / "missing.wav", sound, error));
  EXPECT_EQ(error, "ファイルが見つかりません");
}

// ---------------------------------------------------------------- music stream

TEST_F(MixerTest, TheStreamFillsItsRingOnlyOnUpdateAndOutlastsAStall) {
  const std::vector<int16_t> music = Ramp(5 * 44100);  // five seconds
  BgmStream bgm(mixer, 3000);                          // a ring of three
  std::string error;
  ASSERT_TRUE(bgm.SetFileName(Write("m.wav", WaveFile16(music, 2, 44100)), error)) << error;
  bgm.Play();
  EXPECT_EQ(Pull(mixer, 100), std::vector<int16_t>(200, 0));  // nothing read yet
  bgm.Update();
  EXPECT_EQ(bgm.Buffered(), 3u * 44100);
  // Two seconds without an update: the ring carries the music on.
  EXPECT_EQ(Pull(mixer, 2 * 44100), Slice(music, 0, 2 * 44100));
  bgm.Update();
  EXPECT_EQ(bgm.Buffered(), 3u * 44100);
  EXPECT_EQ(Pull(mixer, 44100), Slice(music, 2 * 44100, 44100));
  // Not looped: the end is played, then the stream stops.
  bgm.Update();
  EXPECT_EQ(bgm.Buffered(), 2u * 44100);
  EXPECT_EQ(Pull(mixer, 2 * 44100), Slice(music, 3 * 44100, 2 * 44100));
  EXPECT_FALSE(bgm.IsPlaying());
  EXPECT_EQ(Pull(mixer, 10), std::vector<int16_t>(20, 0));
}

TEST_F(MixerTest, ALoopedStreamWrapsSampleExactAndRewindStartsAgain) {
  const std::vector<int16_t> music = Ramp(1000, 3);
  BgmStream bgm(mixer, 100);  // 4410 frames: the file wraps inside one fill
  std::string error;
  const fs::path path = Write("m.wav", WaveFile16(music, 2, 44100));
  ASSERT_TRUE(bgm.SetFileName(path, error)) << error;
  bgm.SetLooped(true);
  bgm.Update();
  bgm.Play();
  std::vector<int16_t> out;
  for (int round = 0; round < 3; ++round) {
    const std::vector<int16_t> part = Pull(mixer, 2000);
    out.insert(out.end(), part.begin(), part.end());
    bgm.Update();
  }
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], music[i % music.size()]) << i;

  // The same name again changes nothing; Rewind starts from the first frame.
  ASSERT_TRUE(bgm.SetFileName(path, error));
  EXPECT_EQ(Pull(mixer, 10), Slice(music, 0, 10));  // 6000 frames in: 6000 % 1000 = 0
  bgm.Rewind();
  bgm.Update();
  EXPECT_EQ(Pull(mixer, 10), Slice(music, 0, 10));
  EXPECT_EQ(Pull(mixer, 10), Slice(music, 10, 10));

  // Another name stops the old music until it is played.
  ASSERT_TRUE(bgm.SetFileName(Write("n.wav", WaveFile16(Ramp(50, 9), 2, 44100)), error));
  EXPECT_FALSE(bgm.IsPlaying());
  bgm.Update();
  bgm.Play();
  EXPECT_EQ(Pull(mixer, 50), Ramp(50, 9));
}

TEST_F(MixerTest, AStreamWithoutFramesEndsInsteadOfSpinning) {
  BgmStream bgm(mixer, 100);
  std::string error;
  ASSERT_TRUE(bgm.SetFileName(Write("e.wav", WaveFile16({}, 2, 44100)), error)) << error;
  bgm.SetLooped(true);
  bgm.Update();
  bgm.Play();
  Pull(mixer, 10);
  bgm.Update();
  EXPECT_FALSE(bgm.IsPlaying());
  // A file that is not a wave file leaves nothing selected.
  EXPECT_FALSE(bgm.SetFileName(Write("x.wav", {'x'}), error));
  EXPECT_TRUE(bgm.FileName().empty());
}

// ---------------------------------------------------------------- no sound card

class StepClock : public Clock {
 public:
  uint32_t TickCount() override { return Now; }
  void Sleep(uint32_t ms) override { Now += ms; }
  void SetFrameTimer(bool) override {}
  void SetSoundTimer(bool) override {}
  uint32_t Now = 4294967000u;  // wraps during the test
};

TEST_F(MixerTest, WithoutACardTheFramesAreTakenAtTheRateOfOne) {
  StepClock clock;
  NullAudioDevice device(clock);
  ASSERT_TRUE(device.OpenAudio(mixer));
  SoundBuffer voice(mixer);
  voice.Load(Sound(Ramp(44100)));  // one second
  voice.Play(false);
  for (uint32_t ms : {300u, 300u, 390u}) {
    clock.Now += ms;
    device.PumpAudio();
    EXPECT_TRUE(voice.IsPlaying()) << clock.Now;
  }
  clock.Now += 10;
  device.PumpAudio();
  EXPECT_FALSE(voice.IsPlaying());
  device.CloseAudio();
}

}  // namespace
}  // namespace torvane
