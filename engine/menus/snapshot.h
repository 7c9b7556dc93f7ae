// One snapshot of the game, and the one way back to it. Loading a slot,
// going back a page and the route explorer's return to a choice all put the
// game back through GameSnapshots::Restore; how they differ (a fade or not,
// the music started again or kept, the log emptied or put back) is said in
// RestoreHow.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/input_state.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "graphics/transition.h"
#include "messages/choices.h"
#include "messages/float_window.h"
#include "messages/message_log.h"
#include "messages/message_window.h"
#include "script/script_runner.h"
#include "sound/sound.h"

namespace torvane {

// The game at one moment: the record a slot file keeps, and beside it the
// message log, the random sequence and whether a choice waited.
struct Snapshot {
  GameStateRecord Game;
  std::array<int32_t, MessageLog::kMsgLogSize + 1> MsgLog{};
  uint32_t RandomSeed = 0;
  bool Choice = false;

  // The whole run besides, taken only when asked: what a return to the
  // same moment needs without a page drawn again.
  struct Run {
    std::array<int16_t, kVarCount> SysVar{};
    torvane::RunState State;
    int32_t MsgLineCount = 0;
    uint8_t MsgWinVisible = 0;
    // The script buffer, shared between snapshots of the same buffer.
    struct Script {
      uint64_t Revision = 0;
      std::vector<ScriptInstr> Buffer;
      std::unordered_map<uint64_t, int32_t> Labels;
    };
    std::shared_ptr<const Script> Buffer;
  };
  std::shared_ptr<const Run> Whole;
};

// How long a loaded game takes to fade in.
constexpr int32_t kRestoreFadeMs = 1000;

struct RestoreHow {
  // The scene fades in (a load), else it is drawn at once.
  bool FadeIn = true;
  // The music, the looping effects and the script in the buffer are kept
  // where the snapshot has the same; else all are started and read again.
  bool KeepSame = false;
  // The log, the random sequence and the modes of play come from the
  // snapshot, and the page or choice that waited shows again whole; else
  // they are as the load left them.
  bool FromMemory = false;
  // Nothing is drawn, played or read: the game's state only.
  bool Silent = false;
};
// The load's restore, after the slot file was read into the record.
inline constexpr RestoreHow kLoadRestore{};
// Going back a page: at once, the music playing on.
inline constexpr RestoreHow kRollBackRestore{false, true, true, false};
// The route explorer, which draws and plays nothing.
inline constexpr RestoreHow kExploreRestore{false, true, true, true};

struct SnapshotTargets {
  Records& records;
  RunState& run;
  InputState& input;
  Surfaces& surfaces;
  Layers& layers;
  Transition& transition;
  Sound& sound;
  MessageLog& log;
  MessageWindow& window;
  Choices& choices;
  ScriptRunner& script;
  FloatWindow& floatWindow;
  WindowSystem& windows;
};

class GameSnapshots {
 public:
  explicit GameSnapshots(const SnapshotTargets& targets) : t_(targets) {}

  enum class Depth { Page, Whole };
  Snapshot Take(Depth depth = Depth::Page);
  void Restore(const Snapshot& snapshot, const RestoreHow& how);

 private:
  void ShowPage(const Snapshot& snapshot);

  SnapshotTargets t_;
  // The last copy of the script buffer taken, reused while it is the same.
  std::shared_ptr<const Snapshot::Run::Script> lastBuffer_;
};

}  // namespace torvane
