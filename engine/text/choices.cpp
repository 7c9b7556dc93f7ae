// The choice states: DispSelect shows a rendered list, WaitSelect highlights
// the row under the mouse and takes the choice into GameVar[1].
#include "core/form1.h"

namespace torvane {
namespace {

constexpr Rect kStrip{0, 0, kScreenWidth, kMsgWinHeight};
constexpr Rect kScreen{0, 0, kScreenWidth, kScreenHeight};
constexpr int kMsgTop = kScreenHeight - kMsgWinHeight;

// Row k covers y = 25k - 15 .. 25k + 9 of the message window, x = 32 .. 608.
int ChoiceRow(Point p, int windowTop) {
  // Row 0 means no choice. With windowTop 360, row 2 covers y = 395 to 419 and row 3 starts at
  // 420, so the rows touch without a gap.
  if (p.X < 32 || p.X > 608) return 0;
  for (int k = 1; k <= 4; ++k) {
    const int top = windowTop + 25 * k - 15;
    if (p.Y >= top && p.Y <= top + 24) return k;
  }
  return 0;
}

}  // namespace

void TForm1::DispSelect() {
  CopyRect(FloatScreenBmp, 0, 0, FloatMsgBmp, kStrip);
  host.Draw(HostWindow::Float, 0, 0, FloatScreenBmp, kStrip);
  if (!SystemState.FloatMode) {
    CopyRect(ScreenBmp, 0, kMsgTop, MsgBmp, kStrip);
    host.Draw(HostWindow::Main, 0, 0, ScreenBmp, kScreen);
  }
  // A click made before the list appeared must not pick a row.
  ClickPending = 0;
  KeyGuard = 10;
  EngineState = state::kWaitSelect;
}

void TForm1::WaitSelect() {
  host.AttachMenu(HostMenu::Game);
  // Both skip modes end at a choice, which the player has to make.
  SkipActive = 0;
  ReadSkipMode = 0;
  const bool floating = SystemState.FloatMode != 0;
  if (MsgWinVisible) {
    int choice;
    if (floating) {
      CopyRect(FloatScreenBmp, 0, 0, FloatMsgBmp, kStrip);
      choice = ChoiceRow(CursorFloat, 0);
    } else {
      CopyRect(ScreenBmp, 0, kMsgTop, MsgBmp, kStrip);
      choice = ChoiceRow(CursorMain, kMsgTop);
    }
    // The page may have fewer than four lines; the rows below them are not choices.
    if (choice > MsgLineCount) choice = 0;
    if (choice >= 1) {
      // Choice 2 gives top 35, or 395 on the main screen. Both surfaces of a pair hold the text at
      // the same place, so swapping the band changes only its colour.
      const Rect band{0, 25 * choice - 15, kScreenWidth, 24};
      CopyRect(ScreenBmp, 0, band.Top + kMsgTop, SelectHiBmp, band);
      CopyRect(FloatScreenBmp, 0, band.Top, FloatSelectHiBmp, band);
    }
    if (floating) {
      // Takes the strip and band just drawn off the main screen, which shows the bare picture
      // while the window floats.
      CopyRect(ScreenBmp, 0, 0, CompBmp, kScreen);
      host.Draw(HostWindow::Float, 0, 0, FloatScreenBmp, kStrip);
    }
    host.Draw(HostWindow::Main, 0, 0, ScreenBmp, kScreen);
    if ((ReturnKey || ClickPending) && choice >= 1) {
      EngineState = state::kTaskScript;
      SetGameVar(1, choice);
      host.AttachMenu(HostMenu::None);
    }
    if (SpaceKey) HideMsgWindow();
  } else if (SpaceKey) {
    ShowMsgWindow();
  }
  ReturnKey = 0;
  // Input is used up on each pass, so a click beside the rows does not wait for the mouse to reach
  // one.
  ClickPending = 0;
}

}  // namespace torvane
