// The windows: what the engine draws onto them, showing, hiding, placing and
// shaping them, full screen, and the window system's event pump.
#pragma once

#include <cstdint>
#include <vector>

#include "core/events.h"
#include "core/geometry.h"
#include "core/input_device.h"

namespace torvane {

class TDebugWindow;

// A top-level window as the window system names it; the host decides what
// the number means.
using WindowHandle = uintptr_t;

// Where a top-level window was, as full screen keeps it to put it back.
struct SavedWindow {
  int32_t Left = 0, Top = 0;  // outer rectangle, screen coordinates
  int32_t Width = 0, Height = 0;
  WindowHandle Wnd = 0;
};

// The main window's border: none in full screen, else a frame with a caption
// and a close box.
enum class WindowFrame { None, Dialog };

// The mark a window shows in a corner over the picture while the game runs
// on by itself.
enum class ModeMark { None, Skip, Auto };

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Runs the pending window events (paint, input, menus, dialogs), hands the
  // engine what they queued at the pump point `where`, and returns.
  virtual void ProcessMessages(PumpPoint where) = 0;
  // Shows a rectangle of `src` at (x, y) of a window's client area.
  virtual void Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual void ShowWindow(HostWindow window, bool visible) = 0;
  virtual bool WindowVisible(HostWindow window) = 0;
  // Shows or hides the developer's window, which mirrors `form`.
  virtual void ShowDebugWindow(TDebugWindow& form, bool visible) = 0;
  // Shows `mark` over the main window's picture, drawn by the window itself:
  // never part of what the engine draws.
  virtual void ShowModeMark(ModeMark mark) = 0;
  // Asks the main window to close; the close query runs as for the close box.
  virtual void CloseMainWindow() = 0;

  // ---- placing and shaping
  // A client point of a window in screen coordinates.
  virtual Point ClientToScreen(HostWindow window, Point client) = 0;
  // Puts the outer top-left corner of a window at a screen point.
  virtual void MoveWindowTo(HostWindow window, Point screen) = 0;
  // Lets the player move the window with the pointer until the button is
  // released, as if its caption were dragged.
  virtual void StartSystemMove(HostWindow window) = 0;
  // Limits a window to the union of `rects` (outer coordinates); false when
  // the window system refused.
  virtual bool SetWindowShape(HostWindow window, const std::vector<Rect>& rects) = 0;

  // ---- full screen
  // Whether the main window can fill the screen.
  virtual bool TestFullScreen() = 0;
  // Every top-level window of ours that is on the screen, in stacking order.
  virtual std::vector<SavedWindow> EnumWindows() = 0;
  // Fills the screen with the main window, its picture scaled to fit, or
  // leaves that again. The display mode itself is never changed.
  virtual void SetFullScreen(bool on) = 0;
  virtual void SetMainWindowFrame(WindowFrame frame) = 0;
  // Puts the main window in the middle of the screen.
  virtual void CentreMainWindow() = 0;
  // Places and sizes a window (outer rectangle); false when it is gone.
  virtual bool MoveWindow(WindowHandle window, const SavedWindow& place) = 0;
};

}  // namespace torvane
