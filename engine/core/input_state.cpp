/*
 * Merges polled keys with queued clicks and wheel turns into flags rebuilt on every CheckKey call.
 * Guard starts a countdown, run down by TickKeyGuard, during which polled keys other than Ctrl are
 * ignored.
 */
#include "core/input_state.h"

#include "core/layout.h"

namespace torvane {

void InputState::CheckKey() {
  CtrlKey = ReturnKey = SpaceKey = UpKey = DownKey = 0;
  if (device_.KeyHeld(HostKey::Ctrl)) CtrlKey = 1;
  if (KeyGuard == 0) {
    if (device_.KeyHeld(HostKey::Space)) SpaceKey = 1;
    if (device_.KeyHeld(HostKey::Return)) ReturnKey = 1;
    if (device_.KeyHeld(HostKey::Up)) UpKey = 1;
    if (device_.KeyHeld(HostKey::Down)) DownKey = 1;
  }
  // Outside the guard test, so a click or wheel turn acts even while KeyGuard is running.
  if (ClickPending) ReturnKey = 1;
  if (WheelUpPending) UpKey = 1;
  if (WheelDownPending) DownKey = 1;
  if (run_.SkipActive) CtrlKey = 1;
  if (SpaceKey || ReturnKey || CtrlKey || UpKey || DownKey) {
    run_.AutoMode = 0;
    menus_.SetMenuChecked(MenuItem::AutoAdvance, false);
  }
  ClickPending = WheelUpPending = WheelDownPending = 0;
}

void InputState::Guard() {
  KeyGuard = layout::kKeyGuardTicks;
}

void InputState::SampleCursors() {
  CursorMain = device_.CursorPos(HostWindow::Main);
  CursorFloat = device_.CursorPos(HostWindow::Float);
}

}  // namespace torvane
