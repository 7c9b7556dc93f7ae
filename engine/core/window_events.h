// WindowEvents: the one way in from the window system. Everything the
// platform tells the engine arrives here as one typed call per kind of event;
// the main form implements it, and the platform's windows, menus and timers
// hold only this interface. The ports (host.h) are the way out.
//
// Not here: the keys and the pointer's position, which the engine polls
// through InputDevice once a tick rather than being told of each change.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/input_device.h"
#include "core/menu_host.h"

namespace torvane {

enum class MouseButton { Left, Right, Middle, Other };

// How often the host's timers fire, in ms; the frame timer fires as often as
// it can.
constexpr int kSoundTimerMs = 100;
constexpr int kFloatKeysTimerMs = 10;

// The timers the host runs for the engine.
enum class EngineTimer {
  Frame,      // the tick, as often as the host can (DXTimer1)
  Sound,      // every 100 ms while on: fades and the wait marker (SoundTimer)
  FloatKeys,  // every 10 ms while the floating window shows: its key poll (Timer1)
};

// Keys the engine acts on the moment they go down, beside the held keys it
// polls every tick. They work around the game: the game itself never sees
// them.
enum class PressedKey {
  PageUp,
  Backspace,
  F5,
  F9,
  F11,
  AltReturn,
  Escape,
  Up,
  Down,
  Return,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
};

// A game controller's buttons and stick where they mean something of their
// own; its other buttons arrive as the keys and wheel turns they stand for.
enum class PadButton {
  A,        // advances a page, chooses the lit row or button
  X,        // hides the message window, or shows it again
  Trigger,  // held: skips
  Up,       // the stick or pad: moves the title's or the choices' highlight
  Down,
};

class WindowEvents {
 public:
  virtual ~WindowEvents() = default;

  // ---- the windows' life
  // The window exists and may be drawn into: its start-up runs. The main
  // window comes first; its start-up builds the engine's world.
  virtual void Created(HostWindow window) = 0;
  // The window system lost part of the window's picture: it is drawn again.
  virtual void Paint(HostWindow window) = 0;
  // The close box, or the game menu's "終了": returns whether the close may
  // go ahead. Once the engine has closed it always may.
  virtual bool CloseRequested() = 0;
  // The orderly end, after a close that went ahead or a termination signal.
  virtual void Close() = 0;
  // True once Close has run: no event does anything after it.
  virtual bool Closed() const = 0;

  // ---- the pointer: `at` is the window's client point
  virtual void MouseDown(HostWindow window, MouseButton button, Point at) = 0;
  // A turn of the wheel: `delta` above 0 away from the player, below towards.
  virtual void Wheel(HostWindow window, int delta) = 0;

  // ---- the keyboard: a key went down (auto-repeat excluded)
  virtual void KeyPressed(HostWindow window, PressedKey key) = 0;

  // ---- a game controller: a button went down or came up again
  virtual void PadChanged(PadButton button, bool down) = 0;

  // ---- the menus, by the ids the engine gave them
  virtual void MenuOpening(PopupMenu menu) = 0;
  virtual void SlotListOpening(SlotList list) = 0;
  virtual void MenuPicked(MenuItem item) = 0;
  virtual void SlotPicked(SlotList list, int slot) = 0;

  // ---- the timers
  virtual void TimerFired(EngineTimer timer) = 0;

  // ---- an author's game, rebuilt while it runs
  // The game folder and its data files while the game is its author's (the
  // debug window's marker file beside it, found on the first tick); empty
  // for a player's game, which watches nothing. Asked once, after the first
  // tick.
  virtual std::vector<std::filesystem::path> DataFilesToWatch() const = 0;
  // Something watched changed: called between two ticks once the writes
  // have settled. Returns a line for the author when new data files were
  // refused (the old data stays in use), empty otherwise.
  virtual std::string DataFilesChanged() = 0;
};

}  // namespace torvane
