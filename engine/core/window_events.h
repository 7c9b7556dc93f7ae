// WindowEvents: the one way in from the window system. Everything the
// platform tells the engine arrives here as an Event value (core/events.h),
// delivered by the host's queue at a pump point; the main form implements
// it, and the platform's windows, menus and timers hold only the host's
// queue. The ports (host.h) are the way out.
//
// Not here: the keys and the pointer's position, which the engine polls
// through InputDevice once a tick rather than being told of each change.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/events.h"

namespace torvane {

// How often the host's timers fire, in ms; the frame timer fires as often as
// it can.
constexpr int kSoundTimerMs = 100;
constexpr int kFloatKeysTimerMs = 10;

class WindowEvents : public EventTarget {
 public:
  // Deliver (EventTarget) handles the event at once.

  // The close box, or the game menu's "終了": returns whether the close may
  // go ahead. Asked at the moment the window system asks, since it waits for
  // the answer; once the engine has closed it always may.
  virtual bool CloseRequested() = 0;
  // True once Close has run: no event does anything after it.
  virtual bool Closed() const = 0;

  // ---- an author's game, rebuilt while it runs
  // The game folder and its data files while the game is its author's (the
  // debug window's marker file beside it, found on the first tick); empty
  // for a player's game, which watches nothing. Asked once, after the first
  // tick.
  virtual std::vector<std::filesystem::path> DataFilesToWatch() const = 0;
};

}  // namespace torvane
