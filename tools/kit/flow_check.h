// Where the jumps, calls and script changes of a game's scripts lead. A
// target that no script holds would only show when the game runs there: the
// engine goes on at record 1, or shows an error box and stays where it was.
// Both the build (with the source line) and the check of a built game (with
// the record) report these.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "core/formats/archive_format.h"

namespace torvane::kit {

struct FlowFault {
  int Script = 0;     // the script holding the instruction
  size_t Record = 0;  // the instruction's record
  int Target = 0;     // the script searched for the label; -1 for every script
  std::string Reason;
  // A target known only when the game runs (it comes from a variable): said,
  // but not a fault.
  bool Warning = false;
};

std::vector<FlowFault> FindFlowFaults(const std::map<int, std::vector<ScriptInstr>>& bodies);

}  // namespace torvane::kit
