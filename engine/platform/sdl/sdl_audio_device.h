// The sound card, through SDL's audio subsystem: SDL's own thread pulls the
// mixed frames, a small buffer at a time so that an effect is heard at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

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

  // Always succeeds: when there is no card, a thread of this device takes
  // the frames at the card's rate instead, so that sounds end in time.
  bool OpenAudio(AudioSource& source) override;
  void CloseAudio() override;

 private:
  // Opens the card playing silence; false when there is none.
  bool OpenCard();
  // Finds the card; without one, takes the frames at the card's rate until
  // the device closes.
  void Run();
  static void Callback(void* self, uint8_t* stream, int len);

  std::thread thread_;
  std::atomic<bool> closing_{false};
  uint32_t device_ = 0;  // SDL's device id; 0: none open
  std::atomic<AudioSource*> source_{nullptr};
  bool subsystemUp_ = false;
};

}  // namespace torvane
