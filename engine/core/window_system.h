// The windows: what the engine draws onto them, showing and hiding them, and
// the window system's event pump.
#pragma once

#include "core/geometry.h"
#include "core/input_device.h"

namespace torvane {

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // Runs the pending window events (paint, input, menus, dialogs) and returns.
  virtual void ProcessMessages() = 0;
  // Shows a rectangle of `src` at (x, y) of a window's client area.
  virtual void Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) = 0;
  virtual void SetClientSize(int width, int height) = 0;
  virtual void ShowWindow(HostWindow window, bool visible) = 0;
  virtual void ShowDebugWindow(bool visible) = 0;
  // Asks the main window to close; the close query runs as for the close box.
  virtual void CloseMainWindow() = 0;
};

}  // namespace torvane
