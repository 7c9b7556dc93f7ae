/*
 * Shows a choice list and waits for a pick. DispSelect draws the list once and enters kWaitSelect;
 * each WaitSelect tick then redraws it from the unlit message bitmap, lights the row under the
 * pointer and, once confirmed, stores the row number in game variable 1 and returns to the script
 * state. Both serve the docked and the floating message window.
 */
#include "messages/choices.h"

namespace torvane {
namespace {

using layout::kMsgStrip;
using layout::kMsgTop;
using layout::kScreen;

// Row k covers its line's cells (y = 25k - 15 .. 25k + 9 of the message
// window) from x = 32 to x = 608.
int ChoiceRow(Point p, int windowTop) {
  if (p.X < layout::kChoiceLeft || p.X > layout::kChoiceRight) return 0;
  for (int k = 1; k <= layout::kMaxMsgLines; ++k) {
    const int top = windowTop + layout::LineTop(k);
    if (p.Y >= top && p.Y <= top + layout::kCell) return k;
  }
  return 0;
}

}  // namespace

void Choices::DispSelect() {
  CopyRect(s_.FloatScreenBmp, 0, 0, s_.FloatMsgBmp, kMsgStrip);
  windows_.Draw(HostWindow::Float, 0, 0, s_.FloatScreenBmp.View(), kMsgStrip);
  if (!records_.SystemState.FloatMode) {
    CopyRect(s_.ScreenBmp, 0, kMsgTop, s_.MsgBmp, kMsgStrip);
    windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
  }
  input_.TakeClick();
  input_.Guard();
  run_.Enter(state::kWaitSelect);
}

void Choices::WaitSelect() {
  AttachGameMenu(menus_, run_.SceneReplay != 0);
  run_.SkipActive = 0;
  run_.ReadSkipMode = 0;
  const bool floating = records_.SystemState.FloatMode != 0;
  if (window_.MsgWinVisible) {
    int choice;
    if (floating) {
      CopyRect(s_.FloatScreenBmp, 0, 0, s_.FloatMsgBmp, kMsgStrip);
      choice = ChoiceRow(input_.CursorFloat, 0);
    } else {
      CopyRect(s_.ScreenBmp, 0, kMsgTop, s_.MsgBmp, kMsgStrip);
      choice = ChoiceRow(input_.CursorMain, kMsgTop);
    }
    // ChoiceRow tests kMaxMsgLines rows whatever the list holds: with two lines shown, a pointer
    // over row 3 becomes 0, no row.
    if (choice > window_.MsgLineCount) choice = 0;
    if (choice >= 1) {
      const Rect band{0, layout::LineTop(choice), layout::kScreenWidth, layout::kCell};
      CopyRect(s_.ScreenBmp, 0, band.Top + kMsgTop, s_.SelectHiBmp, band);
      CopyRect(s_.FloatScreenBmp, 0, band.Top, s_.FloatSelectHiBmp, band);
    }
    if (floating) {
      // The lit band was copied into the main screen too; the bare scene covers it here, as the
      // list shows in the floating window.
      CopyRect(s_.ScreenBmp, 0, 0, s_.CompBmp, kScreen);
      windows_.Draw(HostWindow::Float, 0, 0, s_.FloatScreenBmp.View(), kMsgStrip);
    }
    windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
    if (input_.Confirmed() && choice >= 1) {
      run_.Enter(state::kTaskScript);
      records_.SetGameVar(1, choice);
      menus_.AttachMenu(PopupMenu::None);
    }
    if (input_.SpaceKey) window_.HideMsgWindow();
  } else if (input_.SpaceKey) {
    window_.ShowMsgWindow();
  }
  // Cleared even when no row was hit, so a press beside the list does not choose a row the pointer
  // reaches later.
  input_.ReturnKey = 0;
  input_.TakeClick();
}

}  // namespace torvane
