// Game controllers, through SDL's game controller subsystem: whatever pad
// is plugged in, or plugged in later, plays the game through the engine's
// door. A machine without pads only pays for a poll.
#pragma once

#include <memory>

#include "core/events.h"

union SDL_Event;

namespace torvane {

// What the pads hold between their events: the stick's direction and the
// triggers, which arrive as axis values rather than presses.
struct PadState {
  bool StickUp = false, StickDown = false;
  bool LeftTrigger = false, RightTrigger = false;
  bool SkipHeld() const { return LeftTrigger || RightTrigger; }
};

// An axis is pressed beyond kAxisPress and let go again below kAxisRelease,
// so that a stick resting near the threshold does not flicker.
constexpr int kAxisPress = 16000;
constexpr int kAxisRelease = 8000;

// One controller event as the door calls it stands for: A and X, the pad's
// or stick's Up and Down, a trigger held as PadChanged; B as Escape (the
// game menu); the shoulders as the wheel (back and forth in the log). With
// `presses` false (a menu is up, or another program is active) only
// letting go reaches the engine, so that a held trigger never sticks.
void DeliverPadEvent(const SDL_Event& event, PadState& state, EventTarget& engine, bool presses);

class SdlGamepad {
 public:
  SdlGamepad();
  SdlGamepad(const SdlGamepad&) = delete;
  SdlGamepad& operator=(const SdlGamepad&) = delete;
  ~SdlGamepad();

  // Starts the subsystem; the pads already plugged in arrive as the first
  // events. False when SDL cannot: the game plays without pads.
  bool Open();
  // Takes the events since the last poll: pads plugged in are opened, pads
  // pulled out closed, and the rest delivered.
  void Poll(EventTarget& engine, bool presses);
  // Whether a pad is plugged in now.
  bool HasPads() const;

 private:
  bool open_ = false;
  // The pads open now, by SDL's instance id.
  struct Pads;
  std::unique_ptr<Pads> pads_;
  PadState state_;
};

}  // namespace torvane
