// Transition: the timed cross-fade from the screen as shown to the composed
// scene.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/input_state.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/surfaces.h"

namespace torvane {

class Transition {
 public:
  Transition(Records& records, RunState& run, InputState& input, Surfaces& surfaces, Clock& clock,
             WindowSystem& windows)
      : records_(records),
        run_(run),
        input_(input),
        s_(surfaces),
        clock_(clock),
        windows_(windows) {}

  // Starts the cross-fade from the screen to CompBmp, which the caller has
  // composed; hands over to `nextState` when it ends.
  void StartTransition(int32_t durationMs, EngineState nextState);
  // One frame of the fade; the handler of its engine state.
  void DispEffect_01();

  int32_t FxDuration = 0;
  uint32_t FxStartTick = 0;
  int32_t FxFrame = 0;

 private:
  Records& records_;
  RunState& run_;
  InputState& input_;
  Surfaces& s_;
  Clock& clock_;
  WindowSystem& windows_;
};

}  // namespace torvane
