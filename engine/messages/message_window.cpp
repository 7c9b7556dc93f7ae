/*
 * Types a rendered page out to the player and then waits. BeginPage resets the reveal position;
 * each DispMessage call copies one cell from the page surfaces to the back buffer and the window,
 * and enters the waiting state once the page is complete. WaitMessage then runs until input or the
 * auto timer hands control back to the script. FloatMode picks the target: the floating window, or
 * the strip at kMsgTop of the main screen. The pages must have been rendered by CreateMessage
 * beforehand.
 */
#include "messages/message_window.h"

namespace torvane {
namespace {

using layout::kCell;
using layout::kMsgStrip;
using layout::kMsgTop;
using layout::kScreen;

// A cell of the 27th column lies partly outside the window.
Rect CellRect(int col, int line) {
  Rect r{layout::kTextLeft + kCell * (col - 1), layout::LineTop(line), kCell, kCell};
  if (r.Left + r.Width > layout::kScreenWidth) r.Width = layout::kScreenWidth - r.Left;
  return r;
}

}  // namespace

int32_t MessageWindow::LineLen(int line) const {
  // Index 0 is unused, and a line outside the page's range counts as empty.
  return line >= 1 && line <= layout::kMaxMsgLines ? MsgLineLen[line] : 0;
}

void MessageWindow::BeginPage() {
  MsgWinVisible = 1;
  // Position 0, 0 tells DispMessage that the empty window has yet to be drawn; it then moves on to
  // 1, 1.
  RevealCol = 0;
  RevealLine = 0;
}

void MessageWindow::ShowBackBuffer() {
  if (records_.SystemState.FloatMode) {
    windows_.Draw(HostWindow::Float, 0, 0, s_.FloatScreenBmp.View(), kMsgStrip);
  } else {
    windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
  }
}

void MessageWindow::HideMsgWindow(bool guardKeys) {
  // Overwriting the whole back buffer with CompBmp removes the message strip from the main screen.
  CopyRect(s_.ScreenBmp, 0, 0, s_.CompBmp, kScreen);
  windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
  windows_.ShowWindow(HostWindow::Float, false);
  MsgWinVisible = 0;
  if (guardKeys) input_.Guard();
}

void MessageWindow::ShowMsgWindow(bool guardKeys) {
  if (records_.SystemState.FloatMode) windows_.ShowWindow(HostWindow::Float, true);
  // Draws nothing itself. After a wait tick with the window hidden, shown_.Visible no longer
  // matches, so the next wait tick draws the window whole.
  MsgWinVisible = 1;
  if (guardKeys) input_.Guard();
}

void MessageWindow::DispMessage() {
  const bool floating = records_.SystemState.FloatMode != 0;
  if (RevealCol == 0 && RevealLine == 0) {
    // The empty window first.
    if (floating) {
      CopyRect(s_.FloatScreenBmp, 0, 0, s_.MsgWinBmp, kMsgStrip);
      windows_.Draw(HostWindow::Float, 0, 0, s_.FloatScreenBmp.View(), kMsgStrip);
    } else {
      CopyRect(s_.ScreenBmp, 0, kMsgTop, s_.MsgBaseBmp, kMsgStrip);
      windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
    }
    RevealCol = 1;
    RevealLine = 1;
  }

  const Rect cell = CellRect(RevealCol, RevealLine);
  if (!cell.Empty()) {
    // The floating surfaces are kept up to date in both modes, the main screen only when the
    // window is not floating.
    windows_.Draw(HostWindow::Float, cell.Left, cell.Top, s_.FloatMsgBmp.View(), cell);
    CopyRect(s_.FloatScreenBmp, cell.Left, cell.Top, s_.FloatMsgBmp, cell);
    if (!floating) {
      windows_.Draw(HostWindow::Main, cell.Left, cell.Top + kMsgTop, s_.MsgBmp.View(), cell);
      CopyRect(s_.ScreenBmp, cell.Left, cell.Top + kMsgTop, s_.MsgBmp, cell);
    }
  }

  RevealCol += 1;
  // With a line of 3 cells, drawing column 3 makes RevealCol 4, and 3 < 4 moves on to the next
  // line. An empty line still takes one call.
  if (LineLen(RevealLine) < RevealCol) {
    RevealCol = 1;
    RevealLine += 1;
    if (RevealLine > MsgLineCount) {
      run_.AutoTimer = 0;
      run_.Enter(state::kWaitMessage);
    }
  }

  // Copies the finished page over whatever has been revealed so far, so it can cut in at any cell.
  if (input_.CtrlKey || input_.ReturnKey || records_.SystemState.MsgSpeedNormal == 0) {
    CopyRect(s_.ScreenBmp, 0, kMsgTop, s_.MsgBmp, kMsgStrip);
    CopyRect(s_.FloatScreenBmp, 0, 0, s_.FloatMsgBmp, kMsgStrip);
    windows_.Draw(HostWindow::Float, 0, 0, s_.FloatScreenBmp.View(), kMsgStrip);
    if (!floating) windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
    // Auto-advance measures its wait from the moment the page is complete.
    run_.AutoTimer = 0;
    run_.Enter(state::kWaitMessage);
  }
  input_.TakeClick();
}

void MessageWindow::DrawWaitCursor() {
  const bool floating = records_.SystemState.FloatMode != 0;
  Surface& dst = floating ? s_.FloatScreenBmp : s_.ScreenBmp;
  const int left = layout::kWaitMarker.X;
  const int top = layout::kWaitMarker.Y + (floating ? 0 : kMsgTop);
  // Puts back the page under the marker first, or the transparent pixels would still show the
  // previous frame.
  CopyRect(dst, left, top, floating ? s_.FloatMsgBmp : s_.MsgBmp,
           Rect{layout::kWaitMarker.X, layout::kWaitMarker.Y, kCell, kCell});

  // Frame k is the square at (24k, 0) of the parts sheet; its bottom-left
  // pixel's colour is transparent.
  const int frameLeft = kCell * AnimFrame();
  const Surface& parts = s_.PartsBmp;
  const int sbpp = parts.BytesPerPixel(), dbpp = dst.BytesPerPixel();
  // A parts sheet too small for this frame leaves just the restored page square, with no read past
  // its edge.
  if (parts.Width() < frameLeft + kCell || parts.Height() < kCell) return;
  const uint8_t* key = parts.Row(kCell - 1) + frameLeft * sbpp;
  for (int r = 0; r < kCell; ++r) {
    const uint8_t* src = parts.Row(r) + frameLeft * sbpp;
    uint8_t* out = dst.Row(top + r) + left * dbpp;
    for (int c = 0; c < kCell; ++c, src += sbpp, out += dbpp) {
      // Three bytes of each pixel are compared and copied, while each pointer advances by its own
      // surface's pixel size, so the two formats may differ.
      if (src[0] == key[0] && src[1] == key[1] && src[2] == key[2]) continue;
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
    }
  }
}

void MessageWindow::LeaveLogView() {
  // Cleared before CreateMessage, which would otherwise render the newest page in the log's
  // silver.
  log_.LogView = 0;
  CreateMessage(log_.LogEntry(1));
  input_.TakeClick();
  input_.Guard();
  log_.LogCursor = 1;
}

int32_t MessageWindow::AnimFrame() const {
  const int frames = layout::kWaitMarkerFrames;
  // The second modulo keeps a negative tick in range: with 4 frames, -1 gives -1 + 4 = 3.
  return ((run_.AnimTick % frames) + frames) % frames;
}

int32_t MessageWindow::MarkerFrame() const {
  return MsgWinVisible && !log_.LogView ? AnimFrame() : -1;
}

// A quiet tick whose picture still matches shown_ ends early. Any other tick rebuilds the strip
// from the rendered page, then handles leaving, hiding and log paging in that order.
void MessageWindow::WaitMessage() {
  AttachGameMenu(menus_, run_.SceneReplay != 0);
  const bool floating = records_.SystemState.FloatMode != 0;
  const bool leaving =
      MsgWinVisible &&
      (input_.Advanced() ||
       (run_.AutoMode && run_.AutoTimer >= records_.SystemState.AutoWaitSec * 1000));
  const bool quiet = !leaving && !input_.SpaceKey && !input_.UpKey && !input_.DownKey;
  if (quiet && shown_.Valid && shown_.Floating == floating &&
      shown_.Visible == (MsgWinVisible != 0)) {
    // The window already shows this page; at most the marker moved on.
    const int32_t frame = MarkerFrame();
    if (frame != shown_.Frame) {
      DrawWaitCursor();
      const Rect square{layout::kWaitMarker.X, layout::kWaitMarker.Y + (floating ? 0 : kMsgTop),
                        kCell, kCell};
      windows_.Draw(floating ? HostWindow::Float : HostWindow::Main, square.Left, square.Top,
                    (floating ? s_.FloatScreenBmp : s_.ScreenBmp).View(), square);
      shown_.Frame = frame;
    }
    input_.TakeClick();
    return;
  }
  // Stays false on every early return below, so the next wait tick draws in full.
  shown_.Valid = false;
  bool logMoved = false;
  if (MsgWinVisible) {
    if (floating) {
      CopyRect(s_.FloatScreenBmp, 0, 0, s_.FloatMsgBmp, kMsgStrip);
    } else {
      CopyRect(s_.ScreenBmp, 0, kMsgTop, s_.MsgBmp, kMsgStrip);
    }
    if (input_.Advanced()) {
      // While an older message is shown, advancing returns to the newest one instead of continuing
      // the script.
      if (log_.LogView) {
        LeaveLogView();
      } else {
        run_.Enter(state::kTaskScript);
        input_.Guard();
      }
      menus_.AttachMenu(PopupMenu::None);
      return;
    }
    if (run_.AutoMode && run_.AutoTimer >= records_.SystemState.AutoWaitSec * 1000) {
      run_.Enter(state::kTaskScript);
      input_.Guard();
      menus_.AttachMenu(PopupMenu::None);
      return;
    }
    if (input_.SpaceKey) HideMsgWindow();
    if (input_.UpKey || input_.DownKey) {
      log_.MoveInLog(input_.UpKey != 0, input_.DownKey != 0);
      logMoved = true;
    }
  } else if (input_.SpaceKey) {
    ShowMsgWindow();
  }

  if (MsgWinVisible) {
    if (!log_.LogView) DrawWaitCursor();
    ShowBackBuffer();
  }
  // The strip was already copied above, so the log page rendered here appears on the next tick,
  // which draws in full because shown_ is still invalid.
  if (logMoved) {
    log_.LogView = 1;
    const int msgNo = log_.LogEntry(log_.LogCursor);
    CreateMessage(msgNo);
    sound_.PlayVOICE(msgNo);
    input_.TakeClick();
    input_.ReturnKey = 0;
    input_.Guard();
    return;
  }
  ShowBackBuffer();
  input_.TakeClick();
  // A tick with a key may have changed the picture, so only a quiet one is remembered.
  if (quiet) shown_ = {true, floating, MsgWinVisible != 0, MarkerFrame()};
}

void MessageWindow::StartSkip(bool readOnly) {
  run_.SkipActive = 1;
  // With readOnly, skipping starts at once, but CreateMessage decides again for each following
  // page.
  run_.ReadSkipMode = readOnly ? 1 : 0;
}

void MessageWindow::ToggleAutoMode() {
  // AutoTimer is left alone: if it is already past the wait, the next wait tick with a visible
  // window advances.
  run_.AutoMode = run_.AutoMode ? 0 : 1;
  menus_.SetMenuChecked(MenuItem::AutoAdvance, run_.AutoMode != 0);
}

}  // namespace torvane
