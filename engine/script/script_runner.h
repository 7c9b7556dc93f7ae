// ScriptRunner: one script of "SCR.ifx" at a time in ScriptBuffer, and
// TaskScript, the handler of state 0, which executes its instructions until
// one needs the screen or the player.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "core/dialog_host.h"
#include "core/formats/archive_format.h"
#include "core/game_files.h"
#include "core/input_state.h"
#include "core/menu_host.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "graphics/transition.h"
#include "messages/message_log.h"
#include "messages/message_window.h"
#include "sound/sound.h"

namespace torvane {

// The subsystems and ports the instructions act on.
struct ScriptTargets {
  Records& records;
  RunState& run;
  InputState& input;
  GameFiles& files;
  Surfaces& surfaces;
  Layers& layers;
  Transition& transition;
  MessageWindow& window;
  MessageLog& log;
  Sound& sound;
  Clock& clock;
  WindowSystem& windows;
  MenuHost& menus;
  DialogHost& dialogs;
};

class ScriptRunner {
 public:
  // A script that never reaches a returning instruction yields once it has
  // worked this long in one tick, and goes on in the next: the window events
  // (the close box, a termination signal) wait for at most this long.
  static constexpr uint32_t kTickBudgetMs = 5;
  // And after this many instructions, whatever the clock says.
  static constexpr int64_t kMaxInstrPerTick = 1000000;
  // Plain instructions (arithmetic, jumps, labels) run between two looks at
  // the clock; each takes nanoseconds, a look at the clock costs as much as
  // several of them. Any other instruction is followed by a look.
  static constexpr int kPlainInstrPerClockRead = 1024;

  explicit ScriptRunner(const ScriptTargets& targets, int64_t maxInstrPerTick = kMaxInstrPerTick,
                        uint32_t tickBudgetMs = kTickBudgetMs);

  enum class ScriptLoad { Loaded, Rejected, IoFailed };
  // Loads script `n` from "SCR.ifx" into ScriptBuffer and makes it CurScript.
  // Rejected: the "Script Read Error No." box was shown; IoFailed: the I/O
  // error box was shown. Either way the previous script stays loaded.
  ScriptLoad ReadScript(int n);
  // Record index of the first label named `c`, `d` in all of ScriptBuffer
  // (stale records included), or 0.
  int32_t GetLabelAddr(int32_t c, int32_t d) const;
  // State 0: runs instructions until one needs the screen or the player.
  void TaskScript();

  const int64_t MaxInstrPerTick;
  const uint32_t TickBudgetMs;
  // Sized once: records behind a shorter body keep what a longer one left.
  std::vector<ScriptInstr> ScriptBuffer = std::vector<ScriptInstr>(kMaxScriptRecords);
  // First record of each label name in all of ScriptBuffer, rebuilt by
  // ReadScript (the buffer's only writer), so a jump costs no scan.
  std::unordered_map<uint64_t, int32_t> LabelIndex;
  // Counts the writes into ScriptBuffer: the same count, the same buffer.
  uint64_t BufferRevision = 0;
  // The random instruction's sequence.
  Random Rng;

 private:
  // What an instruction tells the loop: go on (Plain: cheaply; Worked: after
  // real work such as reading a file, so the clock is read; Pumped: the
  // window events ran meanwhile, so the tick's budget starts over), or end
  // the tick.
  enum class Next { Plain, Worked, Pumped, Yield };

  // One handler per family of instructions; `in` has its operands resolved.
  Next Layer(const ScriptInstr& in);
  Next Update(const ScriptInstr& in);
  Next Message(const ScriptInstr& in);
  Next Audio(const ScriptInstr& in);
  void Arithmetic(const ScriptInstr& in);
  Next Flow(const ScriptInstr& in);
  Next Control(const ScriptInstr& in);

  // Stores the label's position; the next fetch takes the record after it.
  void JumpTo(int32_t c, int32_t d);
  // Loads a script inside the loop: when the archive itself cannot be read
  // the game stops advancing instead of running on.
  bool Load(int n);
  // The end of a scene replay: back to the scene album in script 1.
  void EndReplay(bool drawFloat);

  ScriptTargets t_;
};

}  // namespace torvane
