// The sound card, through SDL's audio subsystem: SDL's own thread pulls the
// mixed frames, a small buffer at a time so that an effect is heard at once.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "core/audio_device.h"

namespace torvane {

class SdlAudioDevice : public AudioDevice {
 public:
  // Frames SDL asks for at a time: 512 frames are 11.6 ms at 44100 Hz, so an
  // effect leaves the card within two of them, the mixing costing next to
  // nothing either way.
  static constexpr int kBufferFrames = 512;

  SdlAudioDevice() = default;
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;
  ~SdlAudioDevice() override;

  // Starts finding and opening the card on another thread, where its tens of
  // milliseconds pass beside the window system's start; until a source is
  // given the card plays silence. Without Prepare, OpenAudio opens the card.
  void Prepare();

  // Always succeeds: when there is no card, the frames are taken at the
  // card's rate as the engine pumps, so that sounds end in time.
  bool OpenAudio(AudioSource& source) override;
  void CloseAudio() override;
  // Without a card: takes the frames of the time passed since the last pump
  // (or since the device opened).
  void PumpAudio() override;

 private:
  // Opens the card playing silence; false when there is none.
  bool OpenCard();
  // Finds the card, or finds that there is none.
  void Run();
  static void Callback(void* self, uint8_t* stream, int len);

  std::thread thread_;
  uint32_t device_ = 0;  // SDL's device id; 0: none open
  std::atomic<AudioSource*> source_{nullptr};
  // Set by the thread once it knows there is no card.
  std::atomic<bool> noCard_{false};
  // The card's pace kept without it, on the main thread.
  std::chrono::steady_clock::time_point lastPump_;
  double owed_ = 0;
  std::vector<int16_t> scratch_;
  bool subsystemUp_ = false;
};

}  // namespace torvane
