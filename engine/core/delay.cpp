/*
 * Alternates between pumping events and a short sleep until the tick count is strictly past the
 * deadline or run.Closed is set.
 */
#include "core/delay.h"

#include "core/layout.h"

namespace torvane {

void Delay(Clock& clock, WindowSystem& windows, const RunState& run, int32_t ms) {
  const uint32_t deadline = clock.TickCount() + static_cast<uint32_t>(ms);
  do {
    windows.ProcessMessages(PumpPoint::Delay);
    if (run.Closed) return;
    clock.Sleep(layout::kTickSleepMs);
  } while (!(clock.TickCount() > deadline));
}

}  // namespace torvane
