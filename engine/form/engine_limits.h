// Limits that exist for safety, as parameters so that a test can use small ones.
#pragma once

#include <cstdint>

#include "script/script_runner.h"

namespace torvane {

struct EngineLimits {
  int64_t MaxInstrPerTick = ScriptRunner::kMaxInstrPerTick;
  // How long a script may work in one tick before the window events run.
  uint32_t TickBudgetMs = ScriptRunner::kTickBudgetMs;
  // False for a run no one watches: nothing is drawn (Surfaces::Drawn).
  bool Drawn = true;
};

}  // namespace torvane
