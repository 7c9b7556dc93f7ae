// The clock and the two timers the engine runs on.
#pragma once

#include <cstdint>

namespace torvane {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since some fixed point, wrapping at 2^32.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
  // The frame timer: while enabled (and the application is active) the host
  // calls the engine's tick whenever it is idle.
  virtual void SetFrameTimer(bool enabled) = 0;
  // The sound timer: while enabled the host calls the engine's
  // SoundTimerTimer every 100 ms, whether or not the application is active.
  virtual void SetSoundTimer(bool enabled) = 0;
  // A named step of start-up, for a trace of where the time goes.
  virtual void Mark(const char* /*step*/) {}
};

}  // namespace torvane
