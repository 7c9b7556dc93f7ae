// What the engine asks of the window system. The Qt host implements it for
// the real program; tests drive the engine through a scripted host instead.
#pragma once

#include <cstdint>
#include <string>

#include "presentation/surface.h"

namespace torvane {

enum class HostKey { Ctrl, Return, Space, Up, Down };

enum class HostWindow { Main, Float };

// The pop-up menus the engine attaches to the main window.
enum class HostMenu { None, Game, TitleLoad };

class Host {
 public:
  virtual ~Host() = default;

  // Clock: milliseconds since some fixed point, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // Runs the pending window events (paint, input, menus, dialogs) and returns.
  virtual void ProcessMessages() = 0;

  // The frame timer: while enabled (and the application is active) the host
  // calls the engine's tick whenever it is idle.
  virtual void SetFrameTimer(bool enabled) = 0;
  // The sound timer: while enabled the host calls the engine's
  // SoundTimerTimer every 100 ms, whether or not the application is active.
  virtual void SetSoundTimer(bool enabled) = 0;

  // Held at this moment (not pressed since the last tick).
  virtual bool KeyHeld(HostKey key) = 0;
  // The mouse position in client coordinates of the given window.
  virtual Point CursorPos(HostWindow window) = 0;

  // Shows a rectangle of `src` at (x, y) of a window's client area.
  virtual void Draw(HostWindow window, int x, int y, const Surface& src, Rect srcRect) = 0;
  virtual void SetClientSize(int width, int height) = 0;

  virtual void AttachMenu(HostMenu menu) = 0;
  virtual void SetMenuChecked(const std::string& item, bool checked) = 0;
  virtual void ShowWindow(HostWindow window, bool visible) = 0;
  virtual void ShowDebugWindow(bool visible) = 0;

  // The error box: the text and an OK button, modal.
  virtual void ShowError(const std::string& text) = 0;
  // The confirmation dialog: caption "確認", the given label, "ＯＫ" and
  // "キャンセル". True only when "ＯＫ" was pressed.
  virtual bool ShowQuery(const std::string& text) = 0;

  // The mount table (as /proc/self/mounts), searched for the game's medium.
  virtual std::string MountTable() = 0;

  // Asks the main window to close; the close query runs as for the close box.
  virtual void CloseMainWindow() = 0;
};

}  // namespace torvane
