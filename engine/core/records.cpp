/*
 * Fills the records with start values and does the bounds-checked access to their arrays.
 * CallDepth is the index of the next free stack entry, so PushCall writes there and PopCall steps
 * down first, while entry 0 stays the running position. Random keeps its seed apart from the
 * records.
 */
#include "core/records.h"

#include <cstring>

namespace torvane {

GameStateRecord BlankGameState() {
  GameStateRecord g;
  std::memset(&g, 0, sizeof g);
  // The interpreter fetches Pos + 1, so -1 starts at record 0.
  g.CallStack[0].Pos = -1;
  g.CallDepth = 1;
  return g;
}

SystemStateRecord DefaultSystemState() {
  SystemStateRecord s;
  std::memset(&s, 0, sizeof s);
  s.MsgSpeedNormal = 1;
  s.EffectOn = 1;
  s.FullScreen = 0;
  s.VoiceVolume = 10;
  s.BgmVolume = 7;
  s.SeVolume = 10;
  s.AutoWaitSec = 7;
  s.FloatMode = 0;
  return s;
}

Records::Records() : GameState(BlankGameState()), PreviewState(BlankGameState()) {
  std::memset(&SystemState, 0, sizeof SystemState);
}

int16_t GetVar(const int16_t (&vars)[kVarCount], int index) {
  if (index < 1 || index > kVarCount) return 0;
  return vars[index - 1];
}

void SetVar(int16_t (&vars)[kVarCount], int index, int32_t value) {
  if (index < 1 || index > kVarCount) return;
  // Keeps the low 16 bits: 40000 is stored as -25536.
  vars[index - 1] = static_cast<int16_t>(static_cast<uint16_t>(value));
}

bool GetKidoku(const SystemStateRecord& sys, int msgNo) {
  if (msgNo < 0 || msgNo > kKidokuMaxMsg) return false;
  return (sys.KidokuBits[msgNo / 8] >> (msgNo % 8)) & 1;
}

void SetKidoku(SystemStateRecord& sys, int msgNo) {
  if (msgNo < 0 || msgNo > kKidokuMaxMsg) return;
  sys.KidokuBits[msgNo / 8] |= static_cast<uint8_t>(1u << (msgNo % 8));
}

void MarkGraphicSeen(SystemStateRecord& sys, int graphicNo) {
  if (graphicNo < 1 || graphicNo > kGraphicSeenCount) return;
  sys.GraphicSeen[graphicNo - 1] = 1;
}

void PushCall(GameStateRecord& game) {
  // Beyond 32 pending calls there is no room; the call is not recorded.
  if (game.CallDepth >= 1 && game.CallDepth < kCallStackSize) {
    // The saved position is the call instruction itself; after the pop, the next fetch takes the
    // record behind it.
    game.CallStack[game.CallDepth] = game.CallStack[0];
    ++game.CallDepth;
  }
}

void PopCall(GameStateRecord& game) {
  // Stepping down is clamped first: a slot file may hold the lowest depth.
  game.CallDepth = game.CallDepth <= 1 ? 1 : game.CallDepth - 1;
  if (game.CallDepth >= kCallStackSize) game.CallDepth = kCallStackSize - 1;
  game.CallStack[0] = game.CallStack[game.CallDepth];
}

int32_t Random::Rnd(int32_t range) {
  seed_ = seed_ * 0x08088405u + 1u;
  // For a positive range the product's high half lies in 0..range-1: from seed 0, Rnd(100) gives
  // 0, then 3.
  uint64_t product = static_cast<uint64_t>(seed_) * static_cast<uint32_t>(range);
  return static_cast<int32_t>(product >> 32);
}

}  // namespace torvane
