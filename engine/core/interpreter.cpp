// TaskScript, the handler of state 0: fetches and executes script
// instructions until one of them needs the screen or the player.
#include <cstring>

#include "core/form1.h"

namespace torvane {

namespace {

enum Op : int16_t {
  kOpBackground = 0x101,
  kOpChara1 = 0x111,
  kOpChara2 = 0x112,
  kOpUpdate = 0x201,
  kOpClearLog = 0x26B,
  kOpMessage = 0x301,
  kOpSelect = 0x311,
  kOpBgm = 0x401,
  kOpSe1 = 0x411,
  kOpSe2 = 0x412,
  kOpAssign = 0x501,
  kOpAdd = 0x502,
  kOpSub = 0x503,
  kOpMul = 0x504,
  kOpDiv = 0x505,
  kOpMod = 0x506,
  kOpRnd = 0x507,
  kOpJump = 0x601,
  kOpJumpIf = 0x610,  // + comparison digit 1..6
  kOpChangeScript = 0x621,
  kOpCall = 0x631,
  kOpCallIf = 0x640,  // + comparison digit 1..6
  kOpCallScript = 0x651,
  kOpReturn = 0x661,
  kOpWait = 0x701,
  kOpTitleMenu = 0x7001,
  kOpHalt = 0x7101,
  kOpSwitch1 = 0x7C01,
  kOpFxSkippable = 0x7C03,
  kOpLabel = 0x7E01,
  kOpEnd = -1,  // 0xFFFF
};

// The comparison of the low digit of a conditional jump or call.
bool Holds(int digit, int16_t a, int16_t b) {
  switch (digit) {
    case 1:
      return a == b;
    case 2:
      return a != b;
    case 3:
      return a < b;
    case 4:
      return a <= b;
    case 5:
      return a > b;
    case 6:
      return a >= b;
  }
  return false;
}

int32_t CharaPlaceFor(int16_t code, int32_t old) {
  switch (code) {
    case 0:
    case 2:
      return 0;
    case 1:
      return -160;
    case 3:
      return 160;
  }
  return old;
}

}  // namespace

void TForm1::TaskScript() {
  const Rect screen{0, 0, kScreenWidth, kScreenHeight};
  const Rect strip{0, 0, kScreenWidth, kMsgWinHeight};

  // Stores the label's position; the next fetch takes the record after it.
  const auto jump = [this](int32_t c, int32_t d) {
    ScriptPos() = static_cast<int16_t>(GetLabelAddr(c, d));
  };
  // The end of a scene replay: back to the scene album in script 1.
  const auto endReplay = [&](bool drawFloat) {
    ReadScript(1);
    ScriptPos() = ReplayReturnPos;
    SceneReplay = 0;
    PlayBGM(1, 1, 1);
    EngineState = state::kDispSceneAlbum;
    if (drawFloat) host.Draw(HostWindow::Float, 0, 0, MsgWinBmp, strip);
    host.ShowWindow(HostWindow::Float, false);
  };
  // Script loads inside the loop: when the archive itself cannot be read the
  // game stops advancing (the state without a handler) instead of running on.
  const auto load = [this](int n) {
    if (ReadScript(n) != ScriptLoad::IoFailed) return true;
    EngineState = state::kHalt;
    return false;
  };

  for (int64_t executed = 0; executed < kMaxInstrPerTick; ++executed) {
    if (Closed) return;
    ClickPending = 0;

    const int32_t pos = ScriptPos() + 1;
    if (pos < 0 || pos >= kMaxScriptRecords) {
      // Ran off the buffer without an end instruction: start the script over
      // next tick, as its end would.
      ScriptPos() = -1;
      EngineState = state::kTaskScript;
      return;
    }
    ScriptPos() = pos;
    const ScriptInstr& in = ScriptBuffer[pos];
    const int16_t op = in.Op;
    const int16_t flags = in.Flags;
    int16_t a = in.A, b = in.B;
    int32_t c = in.C, d = in.D;

    // The arithmetic opcodes read their flags themselves; for all others
    // GameVar goes first, so both bits give SysVar[GameVar[x]].
    if (op < kOpAssign || op >= 0x601) {
      if (flags & kFlagAGame) a = GameVar(a);
      if (flags & kFlagBGame) b = GameVar(b);
      if (flags & kFlagCGame) c = GameVar(c);
      if (flags & kFlagDGame) d = GameVar(d);
      if (flags & kFlagASys) a = SysVar(a);
      if (flags & kFlagBSys) b = SysVar(b);
      if (flags & kFlagCSys) c = SysVar(c);
      if (flags & kFlagDSys) d = SysVar(d);
    }

    switch (op) {
      case kOpBackground:
        ClearBitmap(0);
        GameState.BgNo = a;
        if (a != 0) ReadGraphic(0, a);
        break;
      case kOpChara1:
      case kOpChara2: {
        const int layer = op == kOpChara1 ? 1 : 2;
        ClearBitmap(layer);
        (layer == 1 ? GameState.Chara1No : GameState.Chara2No) = a;
        GameState.CharaPlace = CharaPlaceFor(b, GameState.CharaPlace);
        if (a != 0) ReadGraphic(layer, a);
        break;
      }
      case kOpUpdate:
        PlayVOICE(0);
        CreateCompBmp();
        if (a == 0) {
          host.Draw(HostWindow::Main, 0, 0, CompBmp, screen);
          CopyRect(ScreenBmp, 0, 0, CompBmp, screen);
        } else if (a == 1) {
          const int32_t seconds = b < 1 ? 1 : (b > 10 ? 10 : b);
          FxDuration = seconds * 1000;
          FxFrame = 0;
          FxStartTick = host.TickCount();
          NextState = state::kTaskScript;
          EngineState = state::kDispEffect;
        }
        host.Draw(HostWindow::Float, 0, 0, FloatMsgBmp, strip);
        return;
      case kOpClearLog:
        ClearMsgLog();
        break;
      case kOpMessage:
        if (c != 0) SetMsgLog(c);
        LogCursor = 1;
        LogView = 0;
        GameState.CurMsgNo = c;
        CreateMessage(c);
        if (SkipActive == 0) PlayVOICE(c);
        MsgWinVisible = 1;
        RevealCol = 0;
        RevealLine = 0;
        EngineState = state::kDispMessage;
        return;
      case kOpSelect:
        LogCursor = 1;
        LogView = 0;
        GameState.CurMsgNo = c;
        CreateSelect(c);
        MsgWinVisible = 1;
        RevealCol = 0;
        RevealLine = 0;
        EngineState = state::kDispSelect;
        return;
      case kOpBgm:
        PlayBGM(a, b, c);
        break;
      case kOpSe1:
      case kOpSe2:
        PlaySE(op == kOpSe1 ? 1 : 2, a, b);
        break;
      case kOpAssign: {
        const int16_t value = (flags & kFlagBGame)  ? GameVar(b)
                              : (flags & kFlagBSys) ? SysVar(b)
                                                    : b;
        if (flags & kFlagAGame) SetGameVar(a, value);
        if (flags & kFlagASys) SetSysVar(a, value);
        break;
      }
      case kOpAdd:
      case kOpSub:
      case kOpMul:
      case kOpDiv:
      case kOpMod:
      case kOpRnd: {
        int32_t left = 0;
        if (flags & kFlagAGame) left = GameVar(a);
        if (flags & kFlagASys) left = SysVar(a);
        const int32_t right = (flags & kFlagBGame)  ? GameVar(b)
                              : (flags & kFlagBSys) ? SysVar(b)
                                                    : b;
        int32_t result = 0;
        switch (op) {
          case kOpAdd:
            result = left + right;
            break;
          case kOpSub:
            result = left - right;
            break;
          case kOpMul:
            result = left * right;  // both 16-bit: cannot overflow 32 bits
            break;
          case kOpDiv:
            result = right == 0 ? 0 : left / right;
            break;
          case kOpMod:
            result = right == 0 ? 0 : left % right;
            break;
          default:
            result = Rng.Rnd(right);  // advances the sequence even when nothing is stored
            break;
        }
        if (flags & kFlagAGame) SetGameVar(a, result);
        if (flags & kFlagASys) SetSysVar(a, result);
        break;
      }
      case kOpJump:
        jump(c, d);
        break;
      case kOpJumpIf + 1:
      case kOpJumpIf + 2:
      case kOpJumpIf + 3:
      case kOpJumpIf + 4:
      case kOpJumpIf + 5:
      case kOpJumpIf + 6:
        if (Holds(op - kOpJumpIf, a, b)) jump(c, d);
        break;
      case kOpChangeScript:
        if (!load(a)) return;
        jump(c, d);
        break;
      case kOpCall:
        PushCall(GameState);
        jump(c, d);
        break;
      case kOpCallIf + 1:
      case kOpCallIf + 2:
      case kOpCallIf + 3:
      case kOpCallIf + 4:
      case kOpCallIf + 5:
      case kOpCallIf + 6:
        if (Holds(op - kOpCallIf, a, b)) {
          PushCall(GameState);
          jump(c, d);
        }
        break;
      case kOpCallScript:
        PushCall(GameState);
        if (!load(a)) return;
        jump(c, d);
        break;
      case kOpReturn:
        if (SceneReplay) {
          endReplay(true);
          return;
        }
        PopCall(GameState);
        if (!load(CurScript())) return;
        break;
      case kOpWait:
        if (a >= 0) Delay(a);
        // Messages ran during the wait: a load or the close may have taken
        // over, and must not be overwritten by the following instructions.
        if (Closed || EngineState != state::kTaskScript) return;
        break;
      case kOpTitleMenu:
        InGame = 0;
        host.AttachMenu(HostMenu::None);
        host.ShowWindow(HostWindow::Float, false);
        std::memset(GameState.GameVar, 0, sizeof GameState.GameVar);
        GameState.CallDepth = 1;
        LogCursor = 1;
        EngineState = state::kDispTitleMenu;
        return;
      case kOpHalt:
        EngineState = state::kHalt;
        return;
      case kOpSwitch1:
        GameState.ScriptSwitch1 = a != 0 ? 1 : 0;
        break;
      case kOpFxSkippable:
        GameState.FxSkippable = a != 0 ? 1 : 0;
        break;
      case kOpLabel:
        break;
      case kOpEnd:
        if (SceneReplay) {
          endReplay(false);
          return;
        }
        ScriptPos() = -1;
        EngineState = state::kTaskScript;
        return;
      default:
        break;  // not an instruction: skipped
    }
  }
  // Yielded after kMaxInstrPerTick instructions; the state stays 0 and the
  // next tick goes on with the following instruction.
}

}  // namespace torvane
