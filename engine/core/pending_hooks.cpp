// Placeholder bodies for subsystems that have not landed yet. Each entry
// leaves this file for the subsystem's own file when that subsystem is built.
#include "core/form1.h"

namespace torvane {

void TForm1::PlayBGM(int, int, int) {}
void TForm1::PlaySE(int, int, int) {}
void TForm1::PlayVOICE(int) {}

// The sound timer's message steps; the stream refill and the voice check
// join them with the sound subsystem.
void TForm1::SoundTimerTimer() {
  AnimTick += 1;
  AutoTimer += 100;
}

}  // namespace torvane
