#include "menus/roll_back.h"

#include <algorithm>

#include "core/layout.h"

namespace torvane {

namespace {

bool Waiting(EngineState state) {
  return state == state::kWaitMessage || state == state::kWaitSelect;
}

// The states of a page or a choice on the screen.
bool OnPage(EngineState state) {
  return Waiting(state) || state == state::kDispMessage || state == state::kDispSelect;
}

// The states of the story playing: the script, its effects and its pages.
bool InPlay(EngineState state) {
  return OnPage(state) || state == state::kTaskScript || state == state::kDispEffect ||
         state == state::kHalt;
}

}  // namespace

void RollBack::Forget() {
  pages_.clear();
  waitingKept_ = false;
}

void RollBack::Watch() {
  const EngineState state = t_.run.State();
  if (!InPlay(state)) {
    Forget();
    return;
  }
  if (!Waiting(state)) {
    waitingKept_ = false;
    return;
  }
  if (waitingKept_) return;
  if (pages_.size() == kMaxPages) pages_.pop_front();
  pages_.push_back(t_.snapshots.Take());
  waitingKept_ = true;
}

bool RollBack::StepBack() {
  const EngineState state = t_.run.State();
  // At the story's end (halted) the last page can be read again.
  if (t_.run.Closed || !(OnPage(state) || state == state::kHalt)) return false;
  // The page waiting now is the last one kept: the one before it is the
  // target. A page still typing out has not been kept yet.
  const size_t earlier = pages_.size() - (Waiting(state) && waitingKept_ ? 1 : 0);
  if (earlier == 0 || earlier > pages_.size()) return false;
  pages_.resize(earlier);
  // Restored, the page waits again and is the last one kept.
  t_.snapshots.Restore(pages_.back(), kRollBackRestore);
  waitingKept_ = true;
  return true;
}

}  // namespace torvane
