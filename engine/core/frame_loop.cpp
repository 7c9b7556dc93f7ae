#include "core/form1.h"

namespace torvane {

void TForm1::DXTimer1Timer() {
  host.Sleep(10);
  EnableTimer(false);
  if (--KeyGuard < 0) KeyGuard = 0;
  host.ProcessMessages();
  if (Closed) return;
  CheckKey();
  CursorMain = host.CursorPos(HostWindow::Main);
  CursorFloat = host.CursorPos(HostWindow::Float);
  SetDebugInfo();
  try {
    DispatchState();
  } catch (const EngineFault& fault) {
    // The tick ends here and the timer stays off: the game stops advancing,
    // the window stays open and can be closed.
    host.ShowError(fault.what());
    return;
  }
  if (!Closed) EnableTimer(true);
}

void TForm1::DispatchState() {
  switch (EngineState) {
    case state::kInitGame:
      InitGame();
      break;
    case state::kTaskScript:
      TaskScript();
      break;
    case state::kDispEffect:
      DispEffect_01();
      break;
    case state::kDispMessage:
      DispMessage();
      break;
    case state::kWaitMessage:
      WaitMessage();
      break;
    case state::kDispSelect:
      DispSelect();
      break;
    case state::kWaitSelect:
      WaitSelect();
      break;
    default:
      break;  // a state without a handler: the tick only samples input
  }
}

void TForm1::SetDebugInfo() {}

void TForm1::CheckKey() {
  CtrlKey = ReturnKey = SpaceKey = UpKey = DownKey = 0;
  if (host.KeyHeld(HostKey::Ctrl)) CtrlKey = 1;
  if (KeyGuard == 0) {
    if (host.KeyHeld(HostKey::Space)) SpaceKey = 1;
    if (host.KeyHeld(HostKey::Return)) ReturnKey = 1;
    if (host.KeyHeld(HostKey::Up)) UpKey = 1;
    if (host.KeyHeld(HostKey::Down)) DownKey = 1;
  }
  if (ClickPending) ReturnKey = 1;
  if (WheelUpPending) UpKey = 1;
  if (WheelDownPending) DownKey = 1;
  if (SkipActive) CtrlKey = 1;
  if (SpaceKey || ReturnKey || CtrlKey || UpKey || DownKey) {
    AutoMode = 0;
    host.SetMenuChecked("N4", false);
  }
  ClickPending = WheelUpPending = WheelDownPending = 0;
}

void TForm1::Delay(int32_t ms) {
  const uint32_t deadline = host.TickCount() + static_cast<uint32_t>(ms);
  do {
    host.ProcessMessages();
    if (Closed) return;
    host.Sleep(10);
  } while (!(host.TickCount() > deadline));
}

void TForm1::FormMouseDown(bool leftButton) {
  if (!leftButton) return;
  ClickPending = 1;
  SkipActive = 0;
  ReadSkipMode = 0;
}

bool TForm1::FormCloseQuery() {
  // Only a timer that ran before the question runs again after "キャンセル":
  // a start-up that failed part-way must stay inert.
  const bool wasEnabled = DXTimer1Enabled;
  EnableTimer(false);
  QueryResult = 0;
  QueryResult = host.ShowQuery("ゲームを終了しますか？") ? 1 : 0;
  if (QueryResult == 1) return true;
  if (Closed) return false;  // ended meanwhile by a termination signal
  if (wasEnabled) EnableTimer(true);
  return false;
}

void TForm1::FormClose() {
  if (Closed) return;
  Closed = true;
  EnableTimer(false);
  host.SetSoundTimer(false);
  if (SystemFileLoaded) ReportIo(CreateSystemFile());
  SavedWindowList.clear();
}

}  // namespace torvane
