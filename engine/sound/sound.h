// Sound: music, effects and voices, and the 100 ms sound timer.
#pragma once

#include "core/run_state.h"

namespace torvane {

class Sound {
 public:
  explicit Sound(RunState& run) : run_(run) {}

  // Music, the two effect channels and the voice. The mixer that plays them
  // is not part of the engine yet: until it is, they are silent.
  void PlayBGM(int no, int loop, int restart);
  void PlaySE(int channel, int no, int mode);
  void PlayVOICE(int no);

  // Every 100 ms: the wait-marker animation and the auto-advance count.
  void SoundTimerTimer();

 private:
  RunState& run_;
};

}  // namespace torvane
