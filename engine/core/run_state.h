// The state of play that every subsystem reads: which handler runs this tick,
// the player's modes, and the two counters the sound timer advances.
#pragma once

#include <cstdint>

#include "core/engine_state.h"

namespace torvane {

struct RunState {
  // The handler the next tick runs.
  EngineState State() const { return state_; }
  void Enter(EngineState next) { state_ = next; }
  // Where a transition hands over when it ends.
  EngineState NextState = state::kTaskScript;
  uint8_t SkipActive = 0, ReadSkipMode = 0, AutoMode = 0;
  uint8_t InGame = 0, SceneReplay = 0;
  int32_t ReplayReturnPos = 0;
  // The page an album opens at; the title menu starts the CG and scene
  // albums at page 1.
  int32_t AlbumPage = 0;
  // Counted by the sound timer: the wait marker's frame and the time a page
  // has waited for auto-advance, in ms.
  int32_t AnimTick = 0;
  int32_t AutoTimer = 0;
  // Set once by the orderly close; nothing runs after it.
  bool Closed = false;

 private:
  EngineState state_ = state::kInitGame;
};

}  // namespace torvane
