// Delay: waits `ms` milliseconds while the window system's events keep
// running. The pump runs at least once; the wait ends early when the program
// closes meanwhile.
#pragma once

#include <cstdint>

#include "core/clock.h"
#include "core/run_state.h"
#include "core/window_system.h"

namespace torvane {

void Delay(Clock& clock, WindowSystem& windows, const RunState& run, int32_t ms);

}  // namespace torvane
