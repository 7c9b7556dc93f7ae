// The sound card device when there is no card: the engine's pumps take the
// frames at the card's pace, and the device leaves nothing behind (the
// sanitizer run checks the last part at exit).
#include "platform/sdl/sdl_audio_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

class CountingSource : public AudioSource {
 public:
  void MixFrames(int16_t* out, size_t frames) override {
    for (size_t i = 0; i < frames * kAudioChannels; ++i) out[i] = 0;
    Frames += frames;
    ++Calls;
  }
  std::atomic<size_t> Frames{0};
  std::atomic<int> Calls{0};
};

using SteadyClock = std::chrono::steady_clock;

TEST(SdlAudioDevice, WithoutACardThePumpsTakeTheFramesAtTheCardsPace) {
  // A driver that does not exist: SDL finds no card.
  ::setenv("SDL_AUDIODRIVER", "torvane-no-such-driver", 1);
  CountingSource source;
  {
    SdlAudioDevice device;
    const SteadyClock::time_point opened = SteadyClock::now();
    ASSERT_TRUE(device.OpenAudio(source));
    // The card is looked for on another thread; once it is known to be
    // missing, the pumps start taking frames.
    const SteadyClock::time_point deadline = opened + std::chrono::seconds(10);
    while (source.Frames == 0 && SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      device.PumpAudio();
    }
    ASSERT_GT(source.Frames, 0u) << "no frames taken without a card";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device.PumpAudio();
    const double elapsed = std::chrono::duration<double>(SteadyClock::now() - opened).count();
    // Whole buffers, and never ahead of the time that has passed.
    EXPECT_EQ(source.Frames % SdlAudioDevice::kBufferFrames, 0u);
    EXPECT_LE(source.Frames, elapsed * kAudioRate + SdlAudioDevice::kBufferFrames);

    device.CloseAudio();
    const size_t closed = source.Frames;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    device.PumpAudio();
    EXPECT_EQ(source.Frames, closed) << "frames taken after the close";
  }
  ::unsetenv("SDL_AUDIODRIVER");
}

// Looks for a card through ALSA in a child whose stderr goes to a file, and
// returns what it wrote there once the search has ended.
std::string StderrOfASearchThroughAlsa() {
  testing::TempDir dir;
  const std::string log = (dir / "stderr").string();
  const testing::ChildResult child = testing::RunInChild([&]() -> std::string {
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, STDERR_FILENO) < 0) return "no stderr file";
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    CountingSource source;
    SdlAudioDevice device;
    device.OpenAudio(source);
    const SteadyClock::time_point deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (source.Frames == 0 && SteadyClock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      device.PumpAudio();
    }
    device.CloseAudio();
    return source.Frames > 0 ? "no card" : "card";
  });
  std::ifstream in(log);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return child.Output == "no card" ? text : child.Output + ": " + text;
}

TEST(SdlAudioDevice, WithoutACardOnlyTheEnginesOwnLineReachesStderr) {
  const std::string text = StderrOfASearchThroughAlsa();
  if (text.rfind("card: ", 0) == 0) GTEST_SKIP() << "this machine has a sound card";
  std::istringstream lines(text);
  int ours = 0;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.find("ALSA lib"), std::string::npos) << line;
    ours += line.rfind("Torvane: no sound: ", 0) == 0;
  }
  EXPECT_EQ(ours, 1) << text;
}

}  // namespace
}  // namespace torvane
