// The device used when there is no sound card: it hears nothing but takes the
// frames at the rate a card would, so that a voice still ends when it would
// have and the music's ring still empties.
#pragma once

#include <cstdint>
#include <vector>

#include "core/audio_device.h"
#include "core/clock.h"

namespace torvane {

class NullAudioDevice : public AudioDevice {
 public:
  explicit NullAudioDevice(Clock& clock) : clock_(clock) {}

  bool OpenAudio(AudioSource& source) override;
  void CloseAudio() override { source_ = nullptr; }
  // Takes the frames of the time passed since the last pump.
  void PumpAudio() override;

 private:
  Clock& clock_;
  AudioSource* source_ = nullptr;
  uint32_t last_ = 0;
  uint64_t milliFrames_ = 0;  // frames owed, in thousandths
  std::vector<int16_t> scratch_;
};

}  // namespace torvane
