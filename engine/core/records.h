// The two persistent records. Their byte images are the slot files and the
// system file, so every field sits at a fixed offset that is checked below.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace torvane {

constexpr int kVarCount = 512;
constexpr int kCallStackSize = 33;  // entry 0 is the running position, 1..32 return points
constexpr int kGraphicSeenCount = 2000;
constexpr int kKidokuBytes = 12501;
constexpr int kKidokuMaxMsg = kKidokuBytes * 8 - 1;  // 100007
constexpr int kCommentUnits = 13;

// The quick slot's file: a slot file like the 30, under a name of its own.
constexpr const char* kQuickSlotFileName = "QuickSave.dat";

struct CallStackEntry {
  int32_t ScriptNo;
  int32_t Pos;
};

struct GameStateRecord {
  uint8_t SlotUsed;
  uint8_t Reserved1;
  int16_t GameVar[kVarCount];  // GameVar[0] is variable 1
  uint8_t Reserved2[2];
  CallStackEntry CallStack[kCallStackSize];
  int32_t CallDepth;
  int32_t CurMsgNo;
  int32_t Reserved3;
  int32_t BgNo;
  int32_t Chara1No;
  int32_t CharaPlace;
  int32_t Chara2No;
  int32_t Reserved4;
  int32_t BgmNo;
  uint8_t BgmLoop;
  uint8_t BgmOn;
  uint8_t Reserved5[2];
  int32_t Se1No;
  uint8_t Reserved6;
  uint8_t Se1Loop;
  uint8_t Reserved7[2];
  int32_t Se2No;
  uint8_t Reserved8;
  uint8_t Se2Loop;
  uint8_t FrontEndFlag;
  uint8_t ScriptSwitch1;
  uint8_t FxSkippable;
  uint8_t Reserved9;
  uint16_t SaveComment[kCommentUnits];
};

static_assert(sizeof(GameStateRecord) == 1376);
static_assert(offsetof(GameStateRecord, SlotUsed) == 0);
static_assert(offsetof(GameStateRecord, GameVar) == 2);
static_assert(offsetof(GameStateRecord, CallStack) == 1028);
static_assert(offsetof(GameStateRecord, CallDepth) == 1292);
static_assert(offsetof(GameStateRecord, CurMsgNo) == 1296);
static_assert(offsetof(GameStateRecord, BgNo) == 1304);
static_assert(offsetof(GameStateRecord, Chara1No) == 1308);
static_assert(offsetof(GameStateRecord, CharaPlace) == 1312);
static_assert(offsetof(GameStateRecord, Chara2No) == 1316);
static_assert(offsetof(GameStateRecord, BgmNo) == 1324);
static_assert(offsetof(GameStateRecord, BgmLoop) == 1328);
static_assert(offsetof(GameStateRecord, BgmOn) == 1329);
static_assert(offsetof(GameStateRecord, Se1No) == 1332);
static_assert(offsetof(GameStateRecord, Se1Loop) == 1337);
static_assert(offsetof(GameStateRecord, Se2No) == 1340);
static_assert(offsetof(GameStateRecord, Se2Loop) == 1345);
static_assert(offsetof(GameStateRecord, FrontEndFlag) == 1346);
static_assert(offsetof(GameStateRecord, ScriptSwitch1) == 1347);
static_assert(offsetof(GameStateRecord, FxSkippable) == 1348);
static_assert(offsetof(GameStateRecord, SaveComment) == 1350);

struct SystemStateRecord {
  int16_t SysVar[kVarCount];               // SysVar[0] is variable 1
  uint8_t GraphicSeen[kGraphicSeenCount];  // GraphicSeen[0] is graphic 1
  uint8_t Reserved1[16];
  uint8_t KidokuBits[kKidokuBytes];
  uint8_t Reserved2[25];
  uint8_t MsgSpeedNormal;
  uint8_t EffectOn;
  int16_t VoiceVolume;
  int16_t BgmVolume;
  int16_t SeVolume;
  uint8_t FullScreen;
  uint8_t Reserved3;
  int16_t AutoWaitSec;
  uint8_t FloatMode;
  uint8_t Reserved4;
};

static_assert(sizeof(SystemStateRecord) == 15580);
static_assert(offsetof(SystemStateRecord, SysVar) == 0);
static_assert(offsetof(SystemStateRecord, GraphicSeen) == 1024);
static_assert(offsetof(SystemStateRecord, Reserved1) == 3024);
static_assert(offsetof(SystemStateRecord, KidokuBits) == 3040);
static_assert(offsetof(SystemStateRecord, Reserved2) == 15541);
static_assert(offsetof(SystemStateRecord, MsgSpeedNormal) == 15566);
static_assert(offsetof(SystemStateRecord, EffectOn) == 15567);
static_assert(offsetof(SystemStateRecord, VoiceVolume) == 15568);
static_assert(offsetof(SystemStateRecord, BgmVolume) == 15570);
static_assert(offsetof(SystemStateRecord, SeVolume) == 15572);
static_assert(offsetof(SystemStateRecord, FullScreen) == 15574);
static_assert(offsetof(SystemStateRecord, AutoWaitSec) == 15576);
static_assert(offsetof(SystemStateRecord, FloatMode) == 15578);

// The records are written to disk as they lie in memory: little-endian only.
static_assert(std::endian::native == std::endian::little);

// A blank game: what start-up and the slot files of a fresh installation hold.
GameStateRecord BlankGameState();

// The settings a new system file starts with; everything else is zero.
SystemStateRecord DefaultSystemState();

// 1-based access to the variable arrays. An index outside 1..512 reads 0 and
// a write to it is ignored, so no other field can be touched by a bad script.
int16_t GetVar(const int16_t (&vars)[kVarCount], int index);
void SetVar(int16_t (&vars)[kVarCount], int index, int32_t value);

// Read-message bits: message n is bit n mod 8 of byte n div 8.
bool GetKidoku(const SystemStateRecord& sys, int msgNo);
void SetKidoku(SystemStateRecord& sys, int msgNo);

// Seen flags of graphics 1..2000; other numbers are ignored.
void MarkGraphicSeen(SystemStateRecord& sys, int graphicNo);

// Call stack of the interpreter. Push saves entry 0 at CallDepth; pop clamps at
// depth 1 and copies the entry back to 0 (the caller reloads the script). Any
// depth is safe: at 1 or below (down to INT32_MIN) a pop repeats entry 1, past
// the stack it takes entry 32.
void PushCall(GameStateRecord& game);
void PopCall(GameStateRecord& game);

// The records of a running game: the live game, the slot shown in a load
// preview, and the settings and unlocks of the system file.
struct Records {
  Records();

  GameStateRecord GameState;
  GameStateRecord PreviewState;
  SystemStateRecord SystemState;

  // The interpreter's running position: entry 0 of the call stack.
  int32_t& ScriptPos() { return GameState.CallStack[0].Pos; }
  int32_t& CurScript() { return GameState.CallStack[0].ScriptNo; }
  int16_t GameVar(int i) const { return GetVar(GameState.GameVar, i); }
  int16_t SysVar(int i) const { return GetVar(SystemState.SysVar, i); }
  void SetGameVar(int i, int32_t v) { SetVar(GameState.GameVar, i, v); }
  void SetSysVar(int i, int32_t v) { SetVar(SystemState.SysVar, i, v); }
  bool CheckKidoku(int msgNo) const { return GetKidoku(SystemState, msgNo); }
};

// The deterministic random sequence of the random instruction.
class Random {
 public:
  int32_t Rnd(int32_t range);
  uint32_t Seed() const { return seed_; }
  // Puts the sequence back where Seed() once read it.
  void Reseed(uint32_t seed) { seed_ = seed; }

 private:
  uint32_t seed_ = 0;
};

}  // namespace torvane
