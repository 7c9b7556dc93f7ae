#include "messages/float_window.h"

#include "core/layout.h"

namespace torvane {

using layout::kMsgStrip;

void TForm2::FormCreate() {
  FormRgn1.Left = FormRgn1.Top = 0;
  FormRgn1.WindowWidth = FormRgn1.ClientWidth = layout::kScreenWidth;
  FormRgn1.WindowHeight = FormRgn1.ClientHeight = layout::kMsgWinHeight;
  const PixelView frame = s_.MsgWinBmp.View();
  // A start-up that stopped before the surfaces were made leaves no frame to
  // shape the window after; it stays as it is, and is never shown.
  if (frame.Width() == 0 || frame.Height() == 0) return;
  FormRgn1.TransparentColor = TFormRgn::PixelColor(frame, 0, 0);
  FormRgn1.BuildRegion(frame);
  FormRgn1.ApplyRegion(windows_, HostWindow::Float);
  windows_.Draw(HostWindow::Float, 0, 0, frame, kMsgStrip);
  CopyRect(s_.FloatScreenBmp, 0, 0, s_.MsgWinBmp, kMsgStrip);
}

void TForm2::FormPaint() {
  windows_.Draw(HostWindow::Float, 0, 0, s_.FloatScreenBmp.View(), kMsgStrip);
}

void TForm2::FormMouseDown(bool leftButton, int x, int y) {
  (void)y;  // the margins run the window's whole height
  if (x < kDragLeft || x > kDragRight) {
    windows_.StartSystemMove(HostWindow::Float);
  } else if (leftButton) {
    // Unlike a click on the main window, this one leaves skipping on.
    input_.Click();
  }
}

void TForm2::Timer1Timer() {
  if (!windows_.WindowVisible(HostWindow::Float)) return;
  input_.CtrlKey = input_.SpaceKey = input_.ReturnKey = input_.UpKey = input_.DownKey = 0;
  if (device_.KeyHeld(HostKey::Ctrl)) input_.CtrlKey = 1;
  if (input_.KeyGuard == 0) {
    if (device_.KeyHeld(HostKey::Space)) input_.SpaceKey = 1;
    if (device_.KeyHeld(HostKey::Return)) input_.ReturnKey = 1;
    if (device_.KeyHeld(HostKey::Up)) input_.UpKey = 1;
    if (device_.KeyHeld(HostKey::Down)) input_.DownKey = 1;
  }
  if (input_.ClickPending) input_.ReturnKey = 1;
}

Point FloatWindow::FloatAnchor() {
  return windows_.ClientToScreen(HostWindow::Main, {0, layout::kMsgTop});
}

void FloatWindow::N14Click() {
  // The menu set N14's mark from FloatMode as it opened: the click turns it.
  const bool checked = records_.SystemState.FloatMode == 0;
  menus_.SetMenuChecked(MenuItem::FloatWindow, checked);
  if (records_.SystemState.FloatMode) {
    records_.SystemState.FloatMode = 0;
    windows_.ShowWindow(HostWindow::Float, false);
    CopyRect(s_.ScreenBmp, 0, layout::kMsgTop, s_.MsgBmp, kMsgStrip);
    windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), layout::kScreen);
  } else {
    records_.SystemState.FloatMode = 1;
    windows_.Draw(HostWindow::Float, 0, 0, s_.FloatMsgBmp.View(), kMsgStrip);
    CopyRect(s_.ScreenBmp, 0, 0, s_.CompBmp, layout::kScreen);
    windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), layout::kScreen);
    windows_.MoveWindowTo(HostWindow::Float, FloatAnchor());
    windows_.ShowWindow(HostWindow::Float, true);
  }
  records_.SystemState.FloatMode = checked ? 1 : 0;
}

void FloatWindow::ResetFloatWindow() {
  CopyRect(s_.FloatMsgBmp, 0, 0, s_.MsgWinBmp, kMsgStrip);
  CopyRect(s_.FloatScreenBmp, 0, 0, s_.MsgWinBmp, kMsgStrip);
  windows_.Draw(HostWindow::Float, 0, 0, s_.FloatScreenBmp.View(), kMsgStrip);
  windows_.MoveWindowTo(HostWindow::Float, FloatAnchor());
  windows_.ShowWindow(HostWindow::Float, records_.SystemState.FloatMode != 0);
}

}  // namespace torvane
