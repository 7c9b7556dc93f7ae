// RollBack: going back to earlier pages. As each page or choice begins to
// wait, the game record a slot file would hold is kept in memory, with the
// message log and the random sequence beside it; going back restores one at
// once, without a fade, and play goes on from there. The settings, the
// system variables and the read and seen marks stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/input_state.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "messages/choices.h"
#include "messages/message_log.h"
#include "messages/message_window.h"
#include "script/script_runner.h"
#include "sound/sound.h"

namespace torvane {

struct RollBackTargets {
  Records& records;
  RunState& run;
  InputState& input;
  Surfaces& surfaces;
  Layers& layers;
  Sound& sound;
  MessageLog& log;
  MessageWindow& window;
  Choices& choices;
  ScriptRunner& script;
  WindowSystem& windows;
};

class RollBack {
 public:
  // The pages kept, the one waiting now included: the oldest go first.
  static constexpr size_t kMaxPages = 200;

  // One page as it began to wait.
  struct Page {
    GameStateRecord Game;
    int32_t MsgLog[MessageLog::kMsgLogSize + 1];
    uint32_t RandomSeed;
    bool Choice;
  };

  explicit RollBack(const RollBackTargets& targets) : t_(targets) {}

  // Runs at the start of every tick, before its handler: a page or choice
  // that has just begun to wait is kept. Leaving play (the title, the
  // albums, a load) forgets every page, as a scene replay's start and end do.
  void Watch();
  // Goes back one page: while a page types out, to the page before it; while
  // it waits, to the page before that; once the story has halted, to its
  // last page. Refused (false, nothing changes) in any other state or with
  // no earlier page kept.
  bool StepBack();
  void Forget();

  size_t Pages() const { return pages_.size(); }
  // What the kept pages take in memory.
  size_t MemoryBytes() const { return pages_.size() * sizeof(Page); }

 private:
  void Restore(const Page& page);

  RollBackTargets t_;
  std::deque<Page> pages_;  // oldest first
  // Set while the page waiting now is the last one kept.
  bool waitingKept_ = false;
};

}  // namespace torvane
