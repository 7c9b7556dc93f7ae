// RollBack: going back to earlier pages. As each page or choice begins to
// wait, the game record a slot file would hold is kept in memory, with the
// message log and the random sequence beside it; going back restores one at
// once, without a fade, and play goes on from there. The settings, the
// system variables and the read and seen marks stay as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

#include "core/run_state.h"
#include "menus/snapshot.h"

namespace torvane {

struct RollBackTargets {
  RunState& run;
  GameSnapshots& snapshots;
};

class RollBack {
 public:
  // The pages kept, the one waiting now included: the oldest go first.
  static constexpr size_t kMaxPages = 200;

  // One page as it began to wait.
  using Page = Snapshot;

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
  RollBackTargets t_;
  std::deque<Page> pages_;  // oldest first
  // Set while the page waiting now is the last one kept.
  bool waitingKept_ = false;
};

}  // namespace torvane
