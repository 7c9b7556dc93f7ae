// The floating message window: in floating mode the message window leaves
// the bottom of the game screen and becomes a borderless, always-on-top
// window of its own, shaped like the message-window frame, which the player
// drags by its left or right margin.
#pragma once

#include "core/form_rgn.h"
#include "core/input_device.h"
#include "core/input_state.h"
#include "core/menu_host.h"
#include "core/records.h"
#include "core/window_events.h"
#include "core/window_system.h"
#include "graphics/surfaces.h"

namespace torvane {

// TForm2, the floating window's own handlers. The host forwards its events.
class TForm2 {
 public:
  TForm2(InputState& input, InputDevice& device, Surfaces& surfaces, WindowSystem& windows)
      : input_(input), device_(device), s_(surfaces), windows_(windows) {}

  // The drag margins: a press left of kDragLeft or right of kDragRight moves
  // the window.
  static constexpr int kDragLeft = 32, kDragRight = 608;
  static constexpr int kTimer1Ms = kFloatKeysTimerMs;

  // Shapes the window after the frame picture of this moment; an error
  // (EngineFault) leaves the window rectangular and the rest undone.
  void FormCreate();
  void FormPaint();
  void FormMouseDown(bool leftButton, int x, int y);
  void FormMouseWheelUp() { input_.WheelUp(); }
  void FormMouseWheelDown() { input_.WheelDown(); }
  // Every 10 ms: the keys, while the frame loop may be busy elsewhere. The
  // frame loop's own poll overwrites what it sets.
  void Timer1Timer();

  TFormRgn FormRgn1;

 private:
  InputState& input_;
  InputDevice& device_;
  Surfaces& s_;
  WindowSystem& windows_;
};

class FloatWindow {
 public:
  FloatWindow(Records& records, InputState& input, InputDevice& device, Surfaces& surfaces,
              WindowSystem& windows, MenuHost& menus)
      : Form2(input, device, surfaces, windows),
        records_(records),
        s_(surfaces),
        windows_(windows),
        menus_(menus) {}

  // The main window's client point (0, 360) on the screen: where the message
  // window sits inside the main window.
  Point FloatAnchor();
  // Menu item N14: floating mode on or off.
  void N14Click();
  // Back to the empty frame at the anchor, shown exactly in floating mode:
  // after a load, a new game and the start of a replay.
  void ResetFloatWindow();

  TForm2 Form2;

 private:
  Records& records_;
  Surfaces& s_;
  WindowSystem& windows_;
  MenuHost& menus_;
};

}  // namespace torvane
