// The player's input as the handlers see it in one tick: keys latched by
// CheckKey, clicks and wheel turns pending since the last tick, the pointer
// over each window, and the guard that keeps a held key from acting again at
// once.
#pragma once

#include <cstdint>

#include "core/geometry.h"
#include "core/input_device.h"
#include "core/menu_host.h"
#include "core/run_state.h"

namespace torvane {

class InputState {
 public:
  InputState(InputDevice& device, MenuHost& menus, RunState& run)
      : device_(device), menus_(menus), run_(run) {}

  // Latches this tick's keys. Space, Return and the arrows are only seen
  // while KeyGuard is 0; a pending click counts as Return, the wheel as the
  // arrows, skipping as Ctrl. Any key ends auto-advance. Pending clicks and
  // wheel turns are consumed.
  void CheckKey();
  // Counts the guard down; once a tick.
  void TickKeyGuard() {
    if (--KeyGuard < 0) KeyGuard = 0;
  }
  // Keeps held keys from acting again for the next ticks.
  void Guard();
  void SampleCursors();

  // ---- what the window events leave for the next handler
  // A left click; a turn of the wheel away from the player, or towards.
  void Click() { ClickPending = 1; }
  void WheelUp() { WheelUpPending = 1; }
  void WheelDown() { WheelDownPending = 1; }

  // ---- what the handlers read and use up
  // A click or Return: what picks a choice or an album item.
  bool Confirmed() const { return ClickPending || ReturnKey; }
  // A click, Return or Ctrl (skipping holds Ctrl): what leaves a page.
  bool Advanced() const { return ClickPending || ReturnKey || CtrlKey; }
  // The click has acted and must not act again in this tick. A click that
  // arrives during a handler and is not taken counts as Return in the next.
  void TakeClick() { ClickPending = 0; }

  uint8_t CtrlKey = 0, ReturnKey = 0, SpaceKey = 0, UpKey = 0, DownKey = 0;
  // Set by Click, WheelUp and WheelDown; CheckKey turns them into keys.
  uint8_t ClickPending = 0, WheelUpPending = 0, WheelDownPending = 0;
  int32_t KeyGuard = 0;
  Point CursorMain, CursorFloat;

 private:
  InputDevice& device_;
  MenuHost& menus_;
  RunState& run_;
};

}  // namespace torvane
