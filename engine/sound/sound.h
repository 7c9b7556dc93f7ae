// Sound: music, two effect channels and the voice, mixed to one device, and
// the 100 ms sound timer that refills the music and counts the page's time.
#pragma once

#include <cstdint>
#include <string>

#include "core/audio_device.h"
#include "core/clock.h"
#include "core/game_files.h"
#include "core/input_state.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"

namespace torvane {

class Sound {
 public:
  Sound(Records& records, RunState& run, InputState& input, GameFiles& files, Clock& clock,
        WindowSystem& windows, AudioDevice& device);
  Sound(const Sound&) = delete;
  Sound& operator=(const Sound&) = delete;

  // Opens the device and the four channels with their first files; nothing
  // plays yet.
  void DXSound1Initialize();
  // A slider position 0..10 as attenuation in hundredths of a decibel.
  static int32_t GetVolume(int position);

  void PlayBGM(int no, int loop, int restart);
  void PlaySE(int channel, int no, int mode);
  void PlayVOICE(int no);
  // Every 100 ms: the wait-marker animation, the auto-advance count and the
  // music's refill.
  void SoundTimerTimer();
  // The return to the title: the music is deselected and every channel stops.
  void StopAll();

 private:
  Records& records_;
  RunState& run_;
  InputState& input_;
  GameFiles& files_;
  Clock& clock_;
  WindowSystem& windows_;
  AudioDevice& device_;
};

}  // namespace torvane
