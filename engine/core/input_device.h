// The keyboard and the pointer, as the engine samples them once a tick.
// Clicks and the wheel arrive as events instead (TForm1's mouse handlers).
#pragma once

#include "core/geometry.h"

namespace torvane {

enum class HostKey { Ctrl, Return, Space, Up, Down };

enum class HostWindow { Main, Float };

class InputDevice {
 public:
  virtual ~InputDevice() = default;
  // Held at this moment (not pressed since the last tick).
  virtual bool KeyHeld(HostKey key) = 0;
  // The pointer's position in client coordinates of the given window.
  virtual Point CursorPos(HostWindow window) = 0;
};

}  // namespace torvane
