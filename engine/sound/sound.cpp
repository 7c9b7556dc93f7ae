#include "sound/sound.h"

#include <cstdint>
#include <limits>

#include "core/layout.h"

namespace torvane {

Sound::Sound(Records& records, RunState& run, InputState& input, GameFiles& files, Clock& clock,
             WindowSystem& windows, AudioDevice& device)
    : records_(records),
      run_(run),
      input_(input),
      files_(files),
      clock_(clock),
      windows_(windows),
      device_(device) {}

void Sound::DXSound1Initialize() {}
int32_t Sound::GetVolume(int) {
  return 0;
}
void Sound::PlayBGM(int, int, int) {}
void Sound::PlaySE(int, int, int) {}
void Sound::PlayVOICE(int) {}
void Sound::StopAll() {}

void Sound::SoundTimerTimer() {
  // The marker frame is taken modulo its frame count, so the tick may wrap.
  run_.AnimTick = static_cast<int32_t>(static_cast<uint32_t>(run_.AnimTick) + 1u);
  // A page left waiting for weeks must still count as due, never as fresh.
  constexpr int32_t kLimit = std::numeric_limits<int32_t>::max();
  run_.AutoTimer = run_.AutoTimer > kLimit - layout::kSoundTimerMs
                       ? kLimit
                       : run_.AutoTimer + layout::kSoundTimerMs;
}

}  // namespace torvane
