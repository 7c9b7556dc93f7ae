/*
 * Turns live engine state into text for the developer's window and writes a few edits back. The
 * labels are remade only when the input differs from what they last showed, while the dump is
 * rebuilt in full on request. Edits go straight into the shared records, so a dump taken earlier
 * does not show them.
 */
#include "core/debug_window.h"

#include <algorithm>
#include <limits>

namespace torvane {

namespace {

// "n:value " for n from `first` to `last`, run together.
std::string VarLine(const int16_t (&vars)[kVarCount], int first, int last) {
  std::string line;
  for (int n = first; n <= last; ++n) {
    line += std::to_string(n) + ":" + std::to_string(GetVar(vars, n)) + " ";
  }
  return line;
}

}  // namespace

void TDebugWindow::SetDebugInfo(const InputState& input) {
  const Shown now{input.CursorMain,    input.CursorFloat, input.ReturnKey != 0, input.CtrlKey != 0,
                  input.SpaceKey != 0, input.UpKey != 0,  input.DownKey != 0};
  // shown_ starts empty and compares unequal to every input, so the first call always replaces the
  // placeholder texts.
  if (shown_ == now) return;
  shown_ = now;
  PointerText = std::to_string(input.CursorMain.X) + "," + std::to_string(input.CursorMain.Y) +
                "," + std::to_string(input.CursorFloat.X) + "," +
                std::to_string(input.CursorFloat.Y);
  std::string keys;
  if (input.ReturnKey) keys += "RTN ";
  if (input.CtrlKey) keys += "CRL ";
  if (input.SpaceKey) keys += "SPC ";
  if (input.UpKey) keys += "↑  ";
  if (input.DownKey) keys += "↓  ";
  KeysText = keys;
}

void TDebugWindow::Dump() {
  const GameStateRecord& game = records_.GameState;
  std::vector<std::string>& lines = DumpLines;
  lines.clear();
  lines.push_back("--FLG-----");
  // Variables count from 1, eight to a line: k = 1 gives 1 to 8, k = 2 gives 9 to 16.
  for (int k = 1; k <= kVarCount / 8; ++k) lines.push_back(VarLine(game.GameVar, 8 * k - 7, 8 * k));
  lines.push_back("");
  lines.push_back("--SystemFLG-----");
  for (int k = 1; k <= kVarCount / 8; ++k) {
    lines.push_back(VarLine(records_.SystemState.SysVar, 8 * k - 7, 8 * k));
  }
  lines.push_back("");
  lines.push_back("--MessageLog-----");
  for (int k = 1; k <= 4; ++k) {
    std::string line;
    for (int n = 5 * k - 4; n <= 5 * k; ++n) {
      // Index 0 is skipped because the log starts at 1. Numbers past the end of the span print as
      // 0, so the dump always has 20 entries.
      const int32_t entry = n < static_cast<int>(msgLog_.size()) ? msgLog_[n] : 0;
      line += std::to_string(n) + ":" + std::to_string(entry) + " ";
    }
    lines.push_back(line);
  }
  lines.push_back("Pos:=" + std::to_string(logCursor_));
  lines.push_back("");
  lines.push_back("--ReturnAddr-----");
  for (int i = 1; i <= 16; ++i) {
    lines.push_back(std::to_string(game.CallStack[i].ScriptNo) + "," +
                    std::to_string(game.CallStack[i].Pos));
  }
  lines.push_back("Pos:=" + std::to_string(game.CallDepth));
  lines.push_back("");
  ++DumpRevision;
}

void TDebugWindow::MarkOddGraphicsSeen() {
  // Graphic n has its flag at index n - 1, so graphics 1, 3, 5 set indices 0, 2, 4. The even ones
  // keep their flags.
  for (int n = 1; n <= kGraphicSeenCount; n += 2) records_.SystemState.GraphicSeen[n - 1] = 1;
}

void TDebugWindow::MarkEvenGraphicsSeen() {
  for (int n = 2; n <= kGraphicSeenCount; n += 2) records_.SystemState.GraphicSeen[n - 1] = 1;
}

void TDebugWindow::ClearGraphicsSeen() {
  std::fill(std::begin(records_.SystemState.GraphicSeen),
            std::end(records_.SystemState.GraphicSeen), uint8_t{0});
}

int64_t TDebugWindow::ReadNumber(const std::string& text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return 0;
  // One more than the largest int32_t, so that "-2147483648" survives the negation below. The same
  // digits without the sign end as 2147483647.
  constexpr int64_t kCap = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    // Capping at every digit keeps value * 10 far inside 64 bits, however long the text is.
    value = std::min(kCap, value * 10 + (text[i] - '0'));
  }
  value = negative ? -value : value;
  return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                             std::numeric_limits<int32_t>::max());
}

void TDebugWindow::SetVariable() {
  const int64_t n = ReadNumber(VariableNumber);
  // Empty or unreadable text gives 0, which is refused as a number but accepted as a value, so an
  // empty value field sets the variable to 0.
  const int64_t v = ReadNumber(VariableValue);
  // The range check comes before the narrowing casts below, which therefore lose nothing.
  if (n < 1 || n > kVarCount || v < std::numeric_limits<int16_t>::min() ||
      v > std::numeric_limits<int16_t>::max()) {
    return;
  }
  if (SysVarsChosen) {
    records_.SetSysVar(static_cast<int>(n), static_cast<int32_t>(v));
  } else {
    records_.SetGameVar(static_cast<int>(n), static_cast<int32_t>(v));
  }
}

}  // namespace torvane
