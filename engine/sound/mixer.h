// The mixer: four channels summed into the device's frames. The device pulls
// on its own thread; the engine changes the channels on the main thread. One
// lock guards what both touch, and it is never held while a file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/audio_device.h"
#include "sound/wav.h"

namespace torvane {

// Attenuation in hundredths of a decibel: 0 is full volume, -10000 silence.
constexpr int32_t kSilentVolume = -10000;
// The factor a volume scales samples by: 10^(volume / 2000), and exactly 0
// at -10000 or below.
float GainOf(int32_t volume);

class Mixer;

// One channel of the mix. The volume applies from the next frame mixed.
class MixerChannel {
 public:
  explicit MixerChannel(Mixer& mixer);
  virtual ~MixerChannel();
  MixerChannel(const MixerChannel&) = delete;
  MixerChannel& operator=(const MixerChannel&) = delete;

  void SetVolume(int32_t volume);
  int32_t GetVolume() const;
  // Playing, looped or not.
  bool IsPlaying() const;
  void Stop();

 protected:
  friend class Mixer;
  // Adds up to `frames` frames times `gain` to `acc`; runs under the lock.
  virtual void MixInto(float* acc, size_t frames, float gain) = 0;

  Mixer& mixer_;
  int32_t volume_ = 0;
  float gain_ = 1.0f;
  bool playing_ = false;
};

// A sound held whole, played once or looped: an effect or a voice.
class SoundBuffer : public MixerChannel {
 public:
  using MixerChannel::MixerChannel;
  // Replaces the contents and stops; the next play starts at the beginning.
  void Load(std::shared_ptr<const PcmSound> sound);
  // Plays from the beginning, or goes on when already playing.
  void Play(bool looped);
  // How long the loaded sound lasts, as its file gives it; 0 with none.
  uint32_t LengthMs() const;

 private:
  void MixInto(float* acc, size_t frames, float gain) override;

  std::shared_ptr<const PcmSound> sound_;
  size_t position_ = 0;
  bool looped_ = false;
};

// Music read from its file into a ring buffer of `bufferMs`, only when the
// engine calls Update: the device plays from the ring, so a main thread that
// stalls for less than the ring's length is never heard.
class BgmStream : public MixerChannel {
 public:
  BgmStream(Mixer& mixer, uint32_t bufferMs);

  // Another name stops the music and opens that file; the same name does
  // nothing. A file that cannot be played leaves no file selected: false with
  // the reason in `error`.
  bool SetFileName(const std::filesystem::path& path, std::string& error);
  // Stops and forgets the file.
  void Close();
  const std::filesystem::path& FileName() const { return name_; }
  void SetLooped(bool looped);
  // Back to the start of the sound: what is buffered is dropped, and when
  // playing, playback goes on from the start as the ring fills.
  void Rewind();
  // Fills the ring from the file. A sound that is not looped stops once its
  // last frame has been played.
  void Update();
  // Starts playing; no effect when already playing.
  void Play();
  // Frames waiting in the ring.
  size_t Buffered() const;

 private:
  void MixInto(float* acc, size_t frames, float gain) override;

  // Touched by the main thread only.
  std::filesystem::path name_;
  std::unique_ptr<WavStream> file_;
  std::vector<int16_t> scratch_;
  bool looped_ = false;
  // Shared with the device, under the lock.
  std::vector<int16_t> ring_;
  size_t readFrame_ = 0, filled_ = 0;
  bool ended_ = false;  // the file has been read to its end and not looped
};

class Mixer : public AudioSource {
 public:
  Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  void MixFrames(int16_t* out, size_t frames) override;

 private:
  // Frames mixed at a time: the sum of one block is kept in floats.
  static constexpr size_t kBlockFrames = 1024;

  friend class MixerChannel;
  friend class SoundBuffer;
  friend class BgmStream;

  mutable std::mutex lock_;
  std::vector<MixerChannel*> channels_;
  std::vector<float> acc_;
};

}  // namespace torvane
