// The sound card, through SDL's audio subsystem: SDL's own thread pulls the
// mixed frames, a small buffer at a time so that an effect is heard at once.
#pragma once

#include <cstdint>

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
  ~SdlAudioDevice() override { CloseAudio(); }

  bool OpenAudio(AudioSource& source) override;
  void CloseAudio() override;

 private:
  static void Callback(void* self, uint8_t* stream, int len);

  uint32_t device_ = 0;  // SDL's device id; 0: none open
  AudioSource* source_ = nullptr;
  bool subsystemUp_ = false;
};

}  // namespace torvane
