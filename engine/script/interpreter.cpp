// TaskScript: fetches each instruction, resolves its operands and hands it to
// the handler of its family.
#include <cstring>

#include "core/delay.h"
#include "core/engine_graphics.h"
#include "core/formats/opcodes.h"
#include "core/layout.h"
#include "script/script_runner.h"

namespace torvane {

namespace {

// The comparison of the low digit of a conditional jump or call.
bool Holds(int digit, int16_t a, int16_t b) {
  switch (digit) {
    case op::kEqual:
      return a == b;
    case op::kNotEqual:
      return a != b;
    case op::kLess:
      return a < b;
    case op::kLessEqual:
      return a <= b;
    case op::kGreater:
      return a > b;
    case op::kGreaterEqual:
      return a >= b;
  }
  return false;
}

// True from base + 1 up to base + kGreaterEqual; base itself is no conditional. Flow subtracts the
// base to get the digit that Holds takes.
bool IsConditional(int16_t code, int16_t base) {
  return code > base && code <= base + op::kGreaterEqual;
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

// Two limits end a tick: maxInstrPerTick stops a script that loops without yielding, tickBudgetMs
// one whose work takes too long.
ScriptRunner::ScriptRunner(const ScriptTargets& targets, int64_t maxInstrPerTick,
                           uint32_t tickBudgetMs)
    : MaxInstrPerTick(maxInstrPerTick), TickBudgetMs(tickBudgetMs), t_(targets) {}

// ScriptPos names the instruction last fetched, and -1 stands before the first record. Each round
// steps it by one, fetches, resolves the operands and calls a handler, whose Next decides whether
// the tick ends, the time budget starts afresh or the clock is read.
void ScriptRunner::TaskScript() {
  Records& rec = t_.records;
  uint32_t workStart = t_.clock.TickCount();
  int plainLeft = kPlainInstrPerClockRead;
  for (int64_t executed = 0; executed < MaxInstrPerTick; ++executed) {
    if (t_.run.Closed) return;
    t_.input.TakeClick();

    // Widened: a slot file may hold any position, the highest included.
    const int64_t pos = int64_t{rec.ScriptPos()} + 1;
    if (pos < 0 || pos >= kMaxScriptRecords) {
      // Ran off the buffer without an end instruction: start the script over
      // next tick, as its end would.
      rec.ScriptPos() = -1;
      t_.run.Enter(state::kTaskScript);
      return;
    }
    // Stored before the handler runs, so that a jump can replace it; stored afterwards it would
    // undo the jump.
    rec.ScriptPos() = static_cast<int32_t>(pos);
    // A copy: the operands are resolved in it, and ScriptBuffer keeps the variable numbers for the
    // next time the instruction runs.
    ScriptInstr in = ScriptBuffer[static_cast<size_t>(pos)];

    // The arithmetic instructions read their flags themselves; for all others
    // GameVar goes first, so both bits give SysVar[GameVar[x]].
    const bool arithmetic = in.Op >= op::kAssign && in.Op < op::kJump;
    // Arithmetic must see in.A as a variable number, because that is where the result goes;
    // resolved here, the destination would be lost.
    if (!arithmetic) {
      if (in.Flags & kFlagAGame) in.A = rec.GameVar(in.A);
      if (in.Flags & kFlagBGame) in.B = rec.GameVar(in.B);
      if (in.Flags & kFlagCGame) in.C = rec.GameVar(in.C);
      if (in.Flags & kFlagDGame) in.D = rec.GameVar(in.D);
      if (in.Flags & kFlagASys) in.A = rec.SysVar(in.A);
      if (in.Flags & kFlagBSys) in.B = rec.SysVar(in.B);
      if (in.Flags & kFlagCSys) in.C = rec.SysVar(in.C);
      if (in.Flags & kFlagDSys) in.D = rec.SysVar(in.D);
    }

    Next next = Next::Plain;
    switch (in.Op) {
      case op::kBackground:
      case op::kChara1:
      case op::kChara2:
        next = Layer(in);
        break;
      case op::kUpdate:
        next = Update(in);
        break;
      case op::kClearLog:
      case op::kMessage:
      case op::kSelect:
        next = Message(in);
        break;
      case op::kBgm:
      case op::kSe1:
      case op::kSe2:
        next = Audio(in);
        break;
      case op::kAssign:
      case op::kAdd:
      case op::kSub:
      case op::kMul:
      case op::kDiv:
      case op::kMod:
      case op::kRnd:
        Arithmetic(in);
        break;
      case op::kWait:
      case op::kTitleMenu:
      case op::kHalt:
      case op::kSwitch1:
      case op::kFxSkippable:
      case op::kEnd:
        next = Control(in);
        break;
      default:
        // Jumps, calls, returns and labels; anything else is not an
        // instruction and is skipped.
        next = Flow(in);
        break;
    }
    if (next == Next::Yield) return;
    if (next == Next::Pumped) {
      workStart = t_.clock.TickCount();
      plainLeft = kPlainInstrPerClockRead;
    } else if (next == Next::Worked || --plainLeft == 0) {
      // Out of time: the state stays 0 and the next tick goes on with the
      // following instruction, as if nothing had happened in between.
      if (t_.clock.TickCount() - workStart >= TickBudgetMs) return;
      plainLeft = kPlainInstrPerClockRead;
    }
  }
  // Yielded after MaxInstrPerTick instructions, in the same way.
}

// ClearBitmap zeroes the recorded picture number, so the new one is stored after it; the other way
// round RestoreGraphic would find 0 and clear the layer. With A of 0 the layer stays empty.
ScriptRunner::Next ScriptRunner::Layer(const ScriptInstr& in) {
  GameStateRecord& game = t_.records.GameState;
  if (in.Op == op::kBackground) {
    t_.layers.ClearBitmap(kBackgroundLayer);
    game.BgNo = in.A;
    if (in.A != 0) t_.layers.ReadGraphic(kBackgroundLayer, in.A);
    return Next::Worked;
  }
  const int layer = in.Op == op::kChara1 ? kChara1Layer : kChara2Layer;
  t_.layers.ClearBitmap(layer);
  (layer == kChara1Layer ? game.Chara1No : game.Chara2No) = in.A;
  // Both character layers share this one place, so the last instruction that sets it wins.
  game.CharaPlace = CharaPlaceFor(in.B, game.CharaPlace);
  if (in.A != 0) t_.layers.ReadGraphic(layer, in.A);
  return Next::Worked;
}

ScriptRunner::Next ScriptRunner::Update(const ScriptInstr& in) {
  Surfaces& s = t_.surfaces;
  t_.sound.PlayVOICE(0);
  t_.layers.CreateCompBmp();
  if (in.A == 0) {
    t_.windows.Draw(HostWindow::Main, 0, 0, s.CompBmp.View(), layout::kScreen);
    // Kept in step with the window, as the next fade starts from ScreenBmp.
    CopyRect(s.ScreenBmp, 0, 0, s.CompBmp, layout::kScreen);
  } else if (in.A == 1) {
    // Held to 1 to 10 seconds: B of 0 gives 1000 ms, 3 gives 3000 and 25 gives 10000.
    const int32_t seconds = in.B < 1 ? 1 : (in.B > 10 ? 10 : in.B);
    t_.transition.StartTransition(seconds * 1000, state::kTaskScript);
  }
  t_.windows.Draw(HostWindow::Float, 0, 0, s.FloatMsgBmp.View(), layout::kMsgStrip);
  return Next::Yield;
}

ScriptRunner::Next ScriptRunner::Message(const ScriptInstr& in) {
  if (in.Op == op::kClearLog) {
    t_.log.ClearMsgLog();
    return Next::Worked;
  }
  const bool select = in.Op == op::kSelect;
  // Message 0 is not logged, and a selection is not logged here at all.
  if (!select && in.C != 0) t_.log.SetMsgLog(in.C);
  t_.log.LogCursor = 1;
  t_.log.LogView = 0;
  t_.records.GameState.CurMsgNo = in.C;
  if (select) {
    t_.window.CreateSelect(in.C);
  } else {
    t_.window.CreateMessage(in.C);
    if (t_.run.SkipActive == 0) t_.sound.PlayVOICE(in.C);
  }
  t_.window.BeginPage();
  t_.run.Enter(select ? state::kDispSelect : state::kDispMessage);
  return Next::Yield;
}

ScriptRunner::Next ScriptRunner::Audio(const ScriptInstr& in) {
  if (in.Op == op::kBgm) {
    t_.sound.PlayBGM(in.A, in.B, in.C);
  } else {
    t_.sound.PlaySE(in.Op == op::kSe1 ? 1 : 2, in.A, in.B);
  }
  return Next::Worked;
}

// Where B has both flags the game variable wins; where A has both, the system variable is the left
// side and the result is stored in both. With no flag on A the result is dropped. Subtracting a
// literal 3 from a game variable holding 10 stores 7.
void ScriptRunner::Arithmetic(const ScriptInstr& in) {
  Records& rec = t_.records;
  const int16_t flags = in.Flags;
  const int32_t right = (flags & kFlagBGame)  ? rec.GameVar(in.B)
                        : (flags & kFlagBSys) ? rec.SysVar(in.B)
                                              : in.B;
  int32_t left = 0;
  if (flags & kFlagAGame) left = rec.GameVar(in.A);
  if (flags & kFlagASys) left = rec.SysVar(in.A);
  int32_t result = 0;
  switch (in.Op) {
    case op::kAssign:
      result = right;
      break;
    case op::kAdd:
      result = left + right;
      break;
    case op::kSub:
      result = left - right;
      break;
    case op::kMul:
      result = left * right;  // both 16-bit: cannot overflow 32 bits
      break;
    case op::kDiv:
      // Division by zero gives 0 instead of a crash, and the quotient is cut toward zero: -7 / 2
      // is -3, and -7 % 2 below is -1.
      result = right == 0 ? 0 : left / right;
      break;
    case op::kMod:
      result = right == 0 ? 0 : left % right;
      break;
    default:
      result = Rng.Rnd(right);  // advances the sequence even when nothing is stored
      break;
  }
  if (flags & kFlagAGame) rec.SetGameVar(in.A, result);
  if (flags & kFlagASys) rec.SetSysVar(in.A, result);
}

ScriptRunner::Next ScriptRunner::Flow(const ScriptInstr& in) {
  GameStateRecord& game = t_.records.GameState;
  if (in.Op == op::kJump) {
    JumpTo(in.C, in.D);
  } else if (IsConditional(in.Op, op::kJumpIf)) {
    if (Holds(in.Op - op::kJumpIf, in.A, in.B)) JumpTo(in.C, in.D);
  } else if (in.Op == op::kChangeScript) {
    if (!Load(in.A)) return Next::Yield;
    JumpTo(in.C, in.D);
    return Next::Worked;
  } else if (in.Op == op::kCall) {
    // Goes before JumpTo, which overwrites the position to come back to.
    PushCall(game);
    JumpTo(in.C, in.D);
  } else if (IsConditional(in.Op, op::kCallIf)) {
    if (Holds(in.Op - op::kCallIf, in.A, in.B)) {
      PushCall(game);
      JumpTo(in.C, in.D);
    }
  } else if (in.Op == op::kCallScript) {
    PushCall(game);
    if (!Load(in.A)) return Next::Yield;
    JumpTo(in.C, in.D);
    return Next::Worked;
  } else if (in.Op == op::kReturn) {
    // During a replay a return ends the replay and leaves the call stack alone.
    if (t_.run.SceneReplay) {
      EndReplay(true);
      return Next::Yield;
    }
    PopCall(game);
    // CurScript is read after the pop, and the load is asked for on every such return, from calls
    // within one script as well.
    if (!Load(t_.records.CurScript())) return Next::Yield;
    return Next::Worked;
  }
  // A label is only a place to jump to; anything else is skipped.
  return Next::Plain;
}

ScriptRunner::Next ScriptRunner::Control(const ScriptInstr& in) {
  RunState& run = t_.run;
  GameStateRecord& game = t_.records.GameState;
  switch (in.Op) {
    case op::kWait:
      // A negative wait is skipped, while 0 still goes through Delay.
      if (in.A < 0) return Next::Plain;
      Delay(t_.clock, t_.windows, run, in.A);
      // Messages ran during the wait: a load or the close may have taken
      // over, and must not be overwritten by the following instructions.
      return run.Closed || run.State() != state::kTaskScript ? Next::Yield : Next::Pumped;
    case op::kTitleMenu:
      run.InGame = 0;
      t_.menus.AttachMenu(PopupMenu::None);
      t_.windows.ShowWindow(HostWindow::Float, false);
      std::memset(game.GameVar, 0, sizeof game.GameVar);
      game.CallDepth = 1;
      t_.log.LogCursor = 1;
      run.Enter(state::kDispTitleMenu);
      return Next::Yield;
    case op::kHalt:
      run.Enter(state::kHalt);
      return Next::Yield;
    case op::kSwitch1:
      game.ScriptSwitch1 = in.A != 0 ? 1 : 0;
      return Next::Plain;
    case op::kFxSkippable:
      game.FxSkippable = in.A != 0 ? 1 : 0;
      return Next::Plain;
    default:  // the end of the script
      if (run.SceneReplay) {
        EndReplay(false);
        return Next::Yield;
      }
      t_.records.ScriptPos() = -1;
      run.Enter(state::kTaskScript);
      return Next::Yield;
  }
}

// The fetch adds one before reading, so the run goes on after the address found: 40 makes record
// 41 the next.
void ScriptRunner::JumpTo(int32_t c, int32_t d) {
  t_.records.ScriptPos() = static_cast<int16_t>(GetLabelAddr(c, d));
}

// Only an I/O failure counts as one here; every other outcome of ReadScript lets the script go on.
// On false the caller has to yield, or instructions would run on in the halted state.
bool ScriptRunner::Load(int n) {
  if (ReadScript(n) != ScriptLoad::IoFailed) return true;
  t_.run.Enter(state::kHalt);
  return false;
}

// Reached by a return (drawFloat true) or by the end of the script (false). The position is set
// after ReadScript, so the saved place stands whatever the load did to it.
void ScriptRunner::EndReplay(bool drawFloat) {
  ReadScript(1);
  t_.records.ScriptPos() = t_.run.ReplayReturnPos;
  t_.run.SceneReplay = 0;
  t_.sound.PlayBGM(1, 1, 1);
  t_.run.Enter(state::kDispSceneAlbum);
  if (drawFloat) {
    t_.windows.Draw(HostWindow::Float, 0, 0, t_.surfaces.MsgWinBmp.View(), layout::kMsgStrip);
  }
  t_.windows.ShowWindow(HostWindow::Float, false);
}

}  // namespace torvane
