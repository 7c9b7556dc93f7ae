/*
 * Finds jumps, calls and script changes whose target does not exist or is known only at run time.
 * FindFlowFaults first gathers the labels of all scripts, then looks up each instruction's target,
 * because a script may lead to one that comes later in the map. Labels are compared as raw C and D
 * pairs and decoded only for the messages.
 */
#include "flow_check.h"

#include <cstdint>
#include <set>
#include <utility>

#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"

namespace torvane::kit {

namespace {

// Each conditional family is its base code plus a comparison, so one range test from kEqual to
// kGreaterEqual covers it.
bool IsLabelJump(uint16_t code) {
  return code == static_cast<uint16_t>(op::kJump) || code == static_cast<uint16_t>(op::kCall) ||
         (code >= op::kJumpIf + op::kEqual && code <= op::kJumpIf + op::kGreaterEqual) ||
         (code >= op::kCallIf + op::kEqual && code <= op::kCallIf + op::kGreaterEqual);
}

bool IsScriptChange(uint16_t code) {
  return code == static_cast<uint16_t>(op::kChangeScript) ||
         code == static_cast<uint16_t>(op::kCallScript);
}

using LabelSet = std::set<std::pair<int32_t, int32_t>>;

std::string LabelText(const ScriptInstr& in) {
  std::string name = DecodeLabel(in.C, in.D);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return "'" + name + "'";
}

}  // namespace

std::vector<FlowFault> FindFlowFaults(const std::map<int, std::vector<ScriptInstr>>& bodies) {
  std::map<int, LabelSet> labels;
  LabelSet anywhere;
  for (const auto& [s, body] : bodies) {
    for (const auto& in : body) {
      if (in.Op != op::kLabel) continue;
      labels[s].insert({in.C, in.D});
      anywhere.insert({in.C, in.D});
    }
  }
  std::vector<FlowFault> faults;
  for (const auto& entry : bodies) {
    // A named copy, not a structured binding: the lambda below captures it.
    const int s = entry.first;
    const auto& body = entry.second;
    for (size_t i = 0; i < body.size(); ++i) {
      const ScriptInstr& in = body[i];
      const auto code = static_cast<uint16_t>(in.Op);
      // Source bits on A name a variable for the script; on C or D, for the label.
      const bool litScript = !(in.Flags & 0x03), litLabel = !(in.Flags & 0xF0);
      const std::pair<int32_t, int32_t> name{in.C, in.D};
      auto add = [&](int target, std::string reason, bool warning) {
        faults.push_back({s, i, target, std::move(reason), warning});
      };
      if (IsLabelJump(code)) {
        // A plain jump or call stays in its own script, so only that script's labels count.
        if (!litLabel) {
          add(s, "the label comes from a variable and is checked only when the game runs", true);
        } else if (!labels[s].count(name)) {
          add(s, "label " + LabelText(in) + " does not exist", false);
        }
      } else if (IsScriptChange(code)) {
        // The order matters: a missing script is reported before its labels are consulted. When
        // the script comes from a variable, a fixed label must still exist somewhere, or no run
        // could find it; if it does exist, the last branch leaves a warning with target -1.
        if (litScript && !bodies.count(in.A)) {
          add(in.A, "script " + std::to_string(in.A) + " does not exist", false);
        } else if (litScript && litLabel && !labels[in.A].count(name)) {
          add(in.A, "label " + LabelText(in) + " does not exist in script " + std::to_string(in.A),
              false);
        } else if (litLabel && !anywhere.count(name)) {
          add(-1, "label " + LabelText(in) + " does not exist in any script", false);
        } else if (!litScript || !litLabel) {
          add(litScript ? in.A : -1,
              std::string(litScript ? "the label" : "the script") +
                  " comes from a variable and is checked only when the game runs",
              true);
        }
      }
    }
  }
  return faults;
}

}  // namespace torvane::kit
