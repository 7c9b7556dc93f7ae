#include "sound/sound.h"

#include "core/layout.h"

namespace torvane {

void Sound::PlayBGM(int, int, int) {}
void Sound::PlaySE(int, int, int) {}
void Sound::PlayVOICE(int) {}

void Sound::SoundTimerTimer() {
  run_.AnimTick += 1;
  run_.AutoTimer += layout::kSoundTimerMs;
}

}  // namespace torvane
