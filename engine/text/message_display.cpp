// The message states: DispMessage reveals a rendered page, WaitMessage waits
// for the player; skip and auto-advance menu items.
#include "core/form1.h"

namespace torvane {
namespace {

constexpr Rect kStrip{0, 0, kScreenWidth, kMsgWinHeight};
constexpr Rect kScreen{0, 0, kScreenWidth, kScreenHeight};
constexpr int kMsgTop = kScreenHeight - kMsgWinHeight;  // 360
constexpr int kCell = 24;

// A cell of the 27th column lies partly outside the window.
Rect CellRect(int col, int line) {
  Rect r{32 + kCell * (col - 1), 25 * line - 15, kCell, kCell};
  if (r.Left + r.Width > kScreenWidth) r.Width = kScreenWidth - r.Left;
  return r;
}

}  // namespace

int32_t TForm1::LineLen(int line) const {
  // Lines count from 1, and one outside the range has length 0, so the reveal passes over it.
  return line >= 1 && line <= kMaxMsgLines ? MsgLineLen[line] : 0;
}

void TForm1::ShowBackBuffer() {
  if (SystemState.FloatMode) {
    host.Draw(HostWindow::Float, 0, 0, FloatScreenBmp, kStrip);
  } else {
    host.Draw(HostWindow::Main, 0, 0, ScreenBmp, kScreen);
  }
}

void TForm1::HideMsgWindow() {
  // CompBmp replaces the whole screen, which removes the message strip without rendering anything
  // again.
  CopyRect(ScreenBmp, 0, 0, CompBmp, kScreen);
  host.Draw(HostWindow::Main, 0, 0, ScreenBmp, kScreen);
  host.ShowWindow(HostWindow::Float, false);
  MsgWinVisible = 0;
  KeyGuard = 10;
}

void TForm1::ShowMsgWindow() {
  if (SystemState.FloatMode) host.ShowWindow(HostWindow::Float, true);
  // Only the flag changes here; the wait states copy the text strip back on their next pass.
  MsgWinVisible = 1;
  KeyGuard = 10;
}

// Each call reveals one cell and moves on, so the speed of the reveal is the rate of the calls.
// Column and line both at 0 mean that the page has not been started.
void TForm1::DispMessage() {
  const bool floating = SystemState.FloatMode != 0;
  if (RevealCol == 0 && RevealLine == 0) {
    // The empty window first.
    if (floating) {
      CopyRect(FloatScreenBmp, 0, 0, MsgWinBmp, kStrip);
      host.Draw(HostWindow::Float, 0, 0, FloatScreenBmp, kStrip);
    } else {
      CopyRect(ScreenBmp, 0, kMsgTop, MsgBaseBmp, kStrip);
      host.Draw(HostWindow::Main, 0, 0, ScreenBmp, kScreen);
    }
    RevealCol = 1;
    RevealLine = 1;
  }

  const Rect cell = CellRect(RevealCol, RevealLine);
  if (!cell.Empty()) {
    host.Draw(HostWindow::Float, cell.Left, cell.Top, FloatMsgBmp, cell);
    CopyRect(FloatScreenBmp, cell.Left, cell.Top, FloatMsgBmp, cell);
    if (!floating) {
      host.Draw(HostWindow::Main, cell.Left, cell.Top + kMsgTop, MsgBmp, cell);
      CopyRect(ScreenBmp, cell.Left, cell.Top + kMsgTop, MsgBmp, cell);
    }
  }

  RevealCol += 1;
  // With a length of 3, cells 1 to 3 are drawn and column 4 moves to the next line. An empty line
  // still takes one call.
  if (LineLen(RevealLine) < RevealCol) {
    RevealCol = 1;
    RevealLine += 1;
    if (RevealLine > MsgLineCount) {
      AutoTimer = 0;
      EngineState = state::kWaitMessage;
    }
  }

  // A key or the instant setting copies the finished page over whatever cells were revealed so
  // far.
  if (CtrlKey || ReturnKey || SystemState.MsgSpeedNormal == 0) {
    CopyRect(ScreenBmp, 0, kMsgTop, MsgBmp, kStrip);
    CopyRect(FloatScreenBmp, 0, 0, FloatMsgBmp, kStrip);
    host.Draw(HostWindow::Float, 0, 0, FloatScreenBmp, kStrip);
    if (!floating) host.Draw(HostWindow::Main, 0, 0, ScreenBmp, kScreen);
    // Starts the wait for auto-advance at the moment the full text is visible.
    AutoTimer = 0;
    EngineState = state::kWaitMessage;
  }
  ClickPending = 0;
}

void TForm1::DrawWaitCursor() {
  const bool floating = SystemState.FloatMode != 0;
  Surface& dst = floating ? FloatScreenBmp : ScreenBmp;
  const int left = 584, top = floating ? 85 : 85 + kMsgTop;
  CopyRect(dst, left, top, floating ? FloatMsgBmp : MsgBmp, Rect{584, 85, kCell, kCell});

  // Frame k is the square at (24k, 0) of the parts sheet; its bottom-left
  // pixel's colour is transparent.
  const int frameLeft = kCell * (((AnimTick % 4) + 4) % 4);
  const int sbpp = PartsBmp.BytesPerPixel(), dbpp = dst.BytesPerPixel();
  // A parts sheet too small for the frame draws no cursor, and the pixel reads below stay inside
  // it.
  if (PartsBmp.Width() < frameLeft + kCell || PartsBmp.Height() < kCell) return;
  const uint8_t* key = PartsBmp.Row(kCell - 1) + frameLeft * sbpp;
  for (int r = 0; r < kCell; ++r) {
    const uint8_t* src = PartsBmp.Row(r) + frameLeft * sbpp;
    uint8_t* out = dst.Row(top + r) + left * dbpp;
    for (int c = 0; c < kCell; ++c, src += sbpp, out += dbpp) {
      if (src[0] == key[0] && src[1] == key[1] && src[2] == key[2]) continue;
      out[0] = src[0];
      out[1] = src[1];
      out[2] = src[2];
    }
  }
}

void TForm1::WaitMessage() {
  host.AttachMenu(HostMenu::Game);
  const bool floating = SystemState.FloatMode != 0;
  bool logMoved = false;
  if (MsgWinVisible) {
    if (floating) {
      CopyRect(FloatScreenBmp, 0, 0, FloatMsgBmp, kStrip);
    } else {
      CopyRect(ScreenBmp, 0, kMsgTop, MsgBmp, kStrip);
    }
    if (ClickPending || ReturnKey || CtrlKey) {
      if (LogView) {
        // From the log, the first click or key only returns to the newest message; the state stays
        // the same, and the script goes on with the next one.
        LeaveLogView();
      } else {
        EngineState = state::kTaskScript;
        KeyGuard = 10;
      }
      host.AttachMenu(HostMenu::None);
      return;
    }
    // AutoTimer counts milliseconds: a setting of 3 seconds is reached at 3000.
    if (AutoMode && AutoTimer >= SystemState.AutoWaitSec * 1000) {
      EngineState = state::kTaskScript;
      KeyGuard = 10;
      host.AttachMenu(HostMenu::None);
      return;
    }
    if (SpaceKey) HideMsgWindow();
    if (UpKey || DownKey) {
      MoveInLog();
      logMoved = true;
    }
  } else if (SpaceKey) {
    ShowMsgWindow();
  }

  if (MsgWinVisible) {
    if (!LogView) DrawWaitCursor();
    ShowBackBuffer();
  }
  if (logMoved) {
    // Set before CreateMessage, which picks the silver log colour by it. The new page reaches the
    // screen on the next pass.
    LogView = 1;
    const int msgNo = LogEntry(LogCursor);
    CreateMessage(msgNo);
    PlayVOICE(msgNo);
    ClickPending = 0;
    ReturnKey = 0;
    KeyGuard = 10;
    return;
  }
  ShowBackBuffer();
  ClickPending = 0;
}

void TForm1::N2Click() {
  // With ReadSkipMode off, CreateMessage leaves SkipActive alone and the skip runs on through
  // every message.
  SkipActive = 1;
  ReadSkipMode = 0;
}

void TForm1::N3Click() {
  SkipActive = 1;
  // Here CreateMessage sets SkipActive anew for each message from CheckKidoku.
  ReadSkipMode = 1;
}

void TForm1::N4Click() {
  AutoMode = AutoMode ? 0 : 1;
  host.SetMenuChecked("N4", AutoMode != 0);
}

}  // namespace torvane
