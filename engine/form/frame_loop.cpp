// The frame loop, the window events and the main window's input and close
// handlers.
#include <utility>

#include "core/errors.h"
#include "core/layout.h"
#include "core/scoped_count.h"
#include "form/form1.h"

namespace torvane {

void TForm1::DXTimer1Timer() {
  host_.Sleep(layout::kTickSleepMs);
  EnableTimer(false);
  input_.TickKeyGuard();
  host_.ProcessMessages(PumpPoint::TickMessages);
  if (run_.Closed) return;
  input_.CheckKey();
  input_.SampleCursors();
  SetDebugInfo();
  try {
    const ScopedCount running(handlersRunning_);
    RunPressedKeys();
    if (run_.Closed) return;
    DispatchState();
  } catch (const EngineFault& fault) {
    // The tick ends here and the timer stays off: the game stops advancing,
    // the window stays open and can be closed.
    host_.ShowError(fault.what(), fault.Detail);
    return;
  }
  if (run_.Closed) return;
  UpdateModeMark();
  EnableTimer(true);
}

void TForm1::DispatchState() {
  // Only consecutive ticks of one waiting state may trust what the window shows.
  if (run_.State() != state::kWaitMessage) window_.InvalidateWait();
  if (run_.State() != state::kWaitTitleMenu) titleMenu_.InvalidateTitle();
  rollBack_.Watch();
  switch (run_.State()) {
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
    case state::kHalt:
      break;  // no handler: the tick only samples input
  }
}

void TForm1::SetDebugInfo() {
  debugWindow_.SetDebugInfo(input_);
}

void TForm1::FormMouseDown(bool leftButton) {
  // A click is the pointer's: what it points at leads again.
  titleMenu_.DropKeyHighlight();
  choices_.DropKeyHighlight();
  if (!leftButton) return;
  input_.Click();
  run_.SkipActive = 0;
  run_.ReadSkipMode = 0;
}

void TForm1::Handle(const events::MouseDown& e) {
  const bool left = e.Button == MouseButton::Left;
  if (e.Window == HostWindow::Main) {
    FormMouseDown(left);
  } else {
    choices_.DropKeyHighlight();
    floatWindow_.Form2.FormMouseDown(left, e.At.X, e.At.Y);
  }
}

void TForm1::Handle(const events::Wheel& e) {
  TForm2& form2 = floatWindow_.Form2;
  const bool main = e.Window == HostWindow::Main;
  if (e.Delta > 0) main ? FormMouseWheelUp() : form2.FormMouseWheelUp();
  if (e.Delta < 0) main ? FormMouseWheelDown() : form2.FormMouseWheelDown();
}

void TForm1::Handle(const events::KeyPressed& e) {
  if (run_.Closed) return;
  const PressedKey key = e.Key;
  switch (key) {
    // Roll back, quick save and quick load.
    case PressedKey::PageUp:
    case PressedKey::Backspace:
    case PressedKey::F5:
    case PressedKey::F9:
      if (handlersRunning_ == 0) pressedKeys_.push_back(key);
      break;
    // Full screen, the game menu, the title's and the choices' keys.
    case PressedKey::F11:
    case PressedKey::AltReturn:
      // As the menu's item, check mark and system file included; not before
      // start-up has read the system file that keeps the mode.
      if (systemFileLoaded_) fullScreen_.N13Click();
      break;
    case PressedKey::Escape:
      OpenGameMenuByKey();
      break;
    case PressedKey::Up:
    case PressedKey::Down:
      // Only the title's buttons: elsewhere the arrows keep the game's own
      // meaning, which the tick reads from the held keys.
      if (run_.State() == state::kWaitTitleMenu) {
        titleMenu_.MoveKeyHighlight(key == PressedKey::Up ? -1 : 1,
                                    host_.CursorPos(HostWindow::Main));
      }
      break;
    case PressedKey::Digit1:
    case PressedKey::Digit2:
    case PressedKey::Digit3:
    case PressedKey::Digit4:
    case PressedKey::Digit5:
    case PressedKey::Digit6:
    case PressedKey::Digit7:
    case PressedKey::Digit8:
    case PressedKey::Digit9:
      if (run_.State() == state::kWaitSelect) {
        choices_.ChooseByKey(static_cast<int>(key) - static_cast<int>(PressedKey::Digit1) + 1);
      }
      break;
    case PressedKey::Return:
      // The title's button the keys lit, even for a tap too short for a
      // tick to see the key held; over the pointer's button the held key
      // acts, as ever.
      if (run_.State() == state::kWaitTitleMenu) titleMenu_.PressKeyButton();
      break;
    default:
      break;
  }
}

void TForm1::RunPressedKeys() {
  // Taken first: restoring a page runs the window events, which may add more.
  const std::vector<PressedKey> keys = std::exchange(pressedKeys_, {});
  for (const PressedKey key : keys) {
    if (run_.Closed) return;
    switch (key) {
      case PressedKey::PageUp:
      case PressedKey::Backspace:
        rollBack_.StepBack();
        break;
      case PressedKey::F5:
        saveLoad_.QuickSave();
        break;
      case PressedKey::F9:
        saveLoad_.QuickLoad();
        break;
      default:
        break;
    }
  }
}

void TForm1::OpenGameMenuByKey() {
  // Wherever a right click would open a menu, at the pointer when it is over
  // the picture, else in its middle.
  const PopupMenu menu = host_.Attached();
  if (menu == PopupMenu::None) return;
  Point at = host_.CursorPos(HostWindow::Main);
  if (at.X < 0 || at.Y < 0 || at.X >= layout::kScreenWidth || at.Y >= layout::kScreenHeight) {
    at = {layout::kScreenWidth / 2, layout::kScreenHeight / 2};
  }
  host_.PopupMenuAt(menu, at);
}

void TForm1::Handle(const events::PadChanged& e) {
  if (run_.Closed) return;
  const PadButton button = e.Button;
  const bool down = e.Down;
  if (button == PadButton::Trigger) {
    input_.PadSkipHeld = down;
    return;
  }
  if (!down) return;
  const EngineState state = run_.State();
  switch (button) {
    case PadButton::A:
      // The lit button or row, else what a click would do.
      if (state == state::kWaitTitleMenu && titleMenu_.KeyButton() != kNoTitleButton) {
        titleMenu_.PressKeyButton();
      } else if (state == state::kWaitSelect && choices_.KeyRow() != 0) {
        choices_.ChooseByKey(choices_.KeyRow());
      } else {
        FormMouseDown(true);
      }
      break;
    case PadButton::X:
      // As Space where a page or a choice waits.
      if (state == state::kWaitMessage || state == state::kWaitSelect) contextMenu_.N1Click();
      break;
    case PadButton::Up:
    case PadButton::Down: {
      const int step = button == PadButton::Up ? -1 : 1;
      if (state == state::kWaitTitleMenu) {
        titleMenu_.MoveKeyHighlight(step, host_.CursorPos(HostWindow::Main));
      } else if (state == state::kWaitSelect) {
        const bool floating = records_.SystemState.FloatMode != 0;
        choices_.MoveKeyHighlight(step,
                                  host_.CursorPos(floating ? HostWindow::Float : HostWindow::Main));
      }
      break;
    }
    case PadButton::Trigger:
      break;
  }
}

void TForm1::UpdateModeMark() {
  ModeMark mark = ModeMark::None;
  if (run_.InGame != 0) {
    // Skipping read pages stays on over an unread one, waiting there.
    if (run_.SkipActive != 0 || run_.ReadSkipMode != 0 || input_.CtrlKey != 0) {
      mark = ModeMark::Skip;
    } else if (run_.AutoMode != 0) {
      mark = ModeMark::Auto;
    }
  }
  if (mark == shownMark_) return;
  shownMark_ = mark;
  host_.ShowModeMark(mark);
}

void TForm1::Handle(const events::TimerFired& e) {
  switch (e.Timer) {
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
