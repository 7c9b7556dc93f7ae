// Where the mixed sound goes. The device pulls frames from a source on its own
// schedule (an audio thread, or the main thread for a device without one).
#pragma once

#include <cstddef>
#include <cstdint>

namespace torvane {

// The one format the engine mixes to: 44100 frames a second, two channels of
// signed 16-bit samples, interleaved left then right.
constexpr int kAudioRate = 44100;
constexpr int kAudioChannels = 2;

class AudioSource {
 public:
  virtual ~AudioSource() = default;
  // Writes `frames` frames (2 samples each) to `out`; may run on any thread.
  virtual void MixFrames(int16_t* out, size_t frames) = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // Starts pulling from `source`; false when no device could be opened.
  virtual bool OpenAudio(AudioSource& source) = 0;
  // Stops pulling: once it returns, the source is not called again.
  virtual void CloseAudio() = 0;
  // Called on the main thread before the engine asks whether a sound still
  // plays; a device that has no thread of its own pulls here.
  virtual void PumpAudio() {}
};

}  // namespace torvane
