// Placeholder bodies for subsystems that have not landed yet. Each entry
// leaves this file for the subsystem's own file when that subsystem is built.
#include "core/form1.h"

namespace torvane {

void TForm1::PlayBGM(int, int, int) {}
void TForm1::PlaySE(int, int, int) {}
void TForm1::PlayVOICE(int) {}
void TForm1::SetMsgLog(int) {}
void TForm1::ClearMsgLog() {}
void TForm1::CreateMessage(int) {}
void TForm1::CreateSelect(int) {}

}  // namespace torvane
