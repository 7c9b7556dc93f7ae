// The frame loop, the window events and the main window's input and close
// handlers.
#include "core/errors.h"
#include "core/layout.h"
#include "form/form1.h"

namespace torvane {

void TForm1::DXTimer1Timer() {
  host_.Sleep(layout::kTickSleepMs);
  EnableTimer(false);
  input_.TickKeyGuard();
  host_.ProcessMessages();
  if (run_.Closed) return;
  input_.CheckKey();
  input_.SampleCursors();
  SetDebugInfo();
  try {
    DispatchState();
  } catch (const EngineFault& fault) {
    // The tick ends here and the timer stays off: the game stops advancing,
    // the window stays open and can be closed.
    host_.ShowError(fault.what(), fault.Detail);
    return;
  }
  if (!run_.Closed) EnableTimer(true);
}

void TForm1::DispatchState() {
  // Only consecutive ticks of one waiting state may trust what the window shows.
  if (run_.EngineState != state::kWaitMessage) window_.InvalidateWait();
  if (run_.EngineState != state::kWaitTitleMenu) titleMenu_.InvalidateTitle();
  switch (run_.EngineState) {
    case state::kInitGame:
      InitGame();
      break;
    case state::kTaskScript:
      script_.TaskScript();
      break;
    case state::kDispEffect:
      transition_.DispEffect_01();
      break;
    case state::kDispMessage:
      window_.DispMessage();
      break;
    case state::kWaitMessage:
      window_.WaitMessage();
      break;
    case state::kDispSelect:
      choices_.DispSelect();
      break;
    case state::kWaitSelect:
      choices_.WaitSelect();
      break;
    case state::kRestoreGame:
      saveLoad_.RestoreGame();
      break;
    case state::kDispTitleMenu:
      titleMenu_.DispTitleMenu();
      break;
    case state::kWaitTitleMenu:
      titleMenu_.WaitTitleMenu();
      break;
    case state::kDispCgAlbum:
      albums_.DispCgAlbum();
      break;
    case state::kWaitCgAlbum:
      albums_.WaitCgAlbum();
      break;
    case state::kDispCg:
      albums_.DispCg();
      break;
    case state::kWaitCg:
      albums_.WaitCg();
      break;
    case state::kDispSceneAlbum:
      albums_.DispSceneAlbum();
      break;
    case state::kWaitSceneAlbum:
      albums_.WaitSceneAlbum();
      break;
    case state::kDispMusicAlbum:
      albums_.DispMusicAlbum();
      break;
    case state::kWaitMusicAlbum:
      albums_.WaitMusicAlbum();
      break;
    default:
      break;  // a state without a handler: the tick only samples input
  }
}

void TForm1::SetDebugInfo() {
  debugWindow_.SetDebugInfo(input_);
}

void TForm1::FormMouseDown(bool leftButton) {
  if (!leftButton) return;
  input_.Click();
  run_.SkipActive = 0;
  run_.ReadSkipMode = 0;
}

void TForm1::MouseDown(HostWindow window, MouseButton button, Point at) {
  const bool left = button == MouseButton::Left;
  if (window == HostWindow::Main) {
    FormMouseDown(left);
  } else {
    floatWindow_.Form2.FormMouseDown(left, at.X, at.Y);
  }
}

void TForm1::Wheel(HostWindow window, int delta) {
  TForm2& form2 = floatWindow_.Form2;
  const bool main = window == HostWindow::Main;
  if (delta > 0) main ? FormMouseWheelUp() : form2.FormMouseWheelUp();
  if (delta < 0) main ? FormMouseWheelDown() : form2.FormMouseWheelDown();
}

void TForm1::TimerFired(EngineTimer timer) {
  switch (timer) {
    case EngineTimer::Frame:
      DXTimer1Timer();
      break;
    case EngineTimer::Sound:
      SoundTimerTimer();
      break;
    case EngineTimer::FloatKeys:
      if (!run_.Closed) floatWindow_.Form2.Timer1Timer();
      break;
  }
}

bool TForm1::FormCloseQuery() {
  // Only a timer that ran before the question runs again after "キャンセル":
  // a start-up that failed part-way must stay inert.
  const bool wasEnabled = timerEnabled_;
  EnableTimer(false);
  queryForm_.Open("ゲームを終了しますか？");
  host_.ShowModal(queryForm_);
  if (queryForm_.QueryResult == 1) return true;
  if (run_.Closed) return false;  // ended meanwhile by a termination signal
  if (wasEnabled) EnableTimer(true);
  return false;
}

void TForm1::FormClose() {
  if (run_.Closed) return;
  run_.Closed = true;
  EnableTimer(false);
  host_.SetSoundTimer(false);
  if (systemFileLoaded_) ReportIo(slots_.CreateSystemFile());
  // The desktop is left as it was found.
  if (records_.SystemState.FullScreen != 0) fullScreen_.ReturnFullModeWin();
  fullScreen_.SavedWindowList.clear();
}

}  // namespace torvane
