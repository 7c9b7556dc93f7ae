// Sound: music, two effect channels and the voice, mixed to one device, and
// the 100 ms sound timer that refills the music and counts the page's time.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/audio_device.h"
#include "core/clock.h"
#include "core/config_form.h"
#include "core/game_files.h"
#include "core/input_state.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "sound/mixer.h"
#include "sound/null_audio_device.h"

namespace torvane {

class Sound : public SoundVolumes {
 public:
  Sound(Records& records, RunState& run, InputState& input, GameFiles& files, Clock& clock,
        WindowSystem& windows, AudioDevice& device);
  ~Sound() override;
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // The music stream's ring buffer, in milliseconds of sound.
  static constexpr uint32_t kBgmBufferMs = 10000;

  // Opens the device and the four channels with their first files; nothing
  // plays yet.
  void DXSound1Initialize();
  // A slider position 0..10 as attenuation in hundredths of a decibel.
  static int32_t GetVolume(int position);

  void PlayBGM(int no, int loop, int restart);
  void PlaySE(int channel, int no, int mode);
  void PlayVOICE(int no);
  // Silences effect channel 1 or 2 and nothing else: no file is selected,
  // no game variable changes.
  void StopSE(int channel);
  // Every 100 ms: the wait-marker animation, the auto-advance count and the
  // music's refill.
  void SoundTimerTimer();
  // The return to the title: the music is deselected and every channel stops.
  void StopAll();

  // The file of voice `no`: the name stored in "VFN.dat" and ".wav",
  // "NoData.wav" for a voice without a name (or without a record), and empty
  // for a name that would reach outside the voice folders.
  std::string GetVoiceFileName(int no);

  // ---- SoundVolumes: the settings dialog's sliders
  int32_t VolumeOf(int position) override { return GetVolume(position); }
  void SetBgmStreamVolume(int32_t volume) override { bgmStream_.SetVolume(volume); }
  void SetVoiceBufferVolume(int32_t volume) override { voiceBuffer_.SetVolume(volume); }
  void SetSe1BufferVolume(int32_t volume) override { se1Buffer_.SetVolume(volume); }
  int32_t Se1BufferVolume() override { return se1Buffer_.GetVolume(); }
  void SetSe2BufferVolume(int32_t volume) override { se2Buffer_.SetVolume(volume); }

  // The channels.
  torvane::BgmStream& BgmStream() { return bgmStream_; }
  SoundBuffer& Se1Buffer() { return se1Buffer_; }
  SoundBuffer& Se2Buffer() { return se2Buffer_; }
  SoundBuffer& VoiceBuffer() { return voiceBuffer_; }
  // Whether a sound card plays, or the silent stand-in took its place.
  bool HasDevice() const { return device_ != &nullDevice_; }
  // Why the last sound file asked for did not play; empty when it did.
  const std::string& LastError() const { return lastError_; }

 private:
  // Loads a file into a buffer; false (and LastError) when it cannot be played.
  bool LoadInto(SoundBuffer& buffer, const std::filesystem::path& path);
  // Keeps why `path` did not play as LastError, and says it on the terminal
  // the first time.
  void Skipped(const std::filesystem::path& path, const std::string& error);

  Records& records_;
  RunState& run_;
  InputState& input_;
  GameFiles& files_;
  Clock& clock_;
  WindowSystem& windows_;
  NullAudioDevice nullDevice_;
  AudioDevice* device_;
  std::string lastError_;
  std::set<std::string> reported_;
  Mixer mixer_;
  torvane::BgmStream bgmStream_{mixer_, kBgmBufferMs};
  SoundBuffer se1Buffer_{mixer_}, se2Buffer_{mixer_}, voiceBuffer_{mixer_};
  // What is left of the voice's length, counted down by the sound timer's
  // beats: auto-advance waits this long whether or not a device plays it.
  int64_t voiceLeftMs_ = 0;
};

}  // namespace torvane
