/*
 * Runs small scripts through the engine's interpreter and compares the records, the run state and
 * the host with what the instructions should have left. Scripts are written to a temporary game
 * directory and the engine is launched on it; variables are then set directly in the records, and
 * TaskScript runs until a halt, a handover to another state, a restart or the end of the tick's
 * allowance. The script position names the record last run, so -1 means that record 0 comes next.
 * Variables must be set after the launch, and a halted script goes on only once the script state
 * has been entered again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <set>
#include <vector>

#include "core/formats/graphics_archive.h"
#include "core/formats/opcodes.h"
#include "form/form1.h"
#include "support/case_name.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/grp_fixture.h"
#include "support/script_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane {
namespace {

using namespace torvane::testing;

using op::kAdd, op::kAssign, op::kMul;
// Codes that no instruction has.
constexpr int kNoSuchOp = 0x999, kNextToArithmetic = 0x508, kFarOff = 0x1234;

// GameVar[v] := GameVar[v] * 10 + digit: leaves a trace of the order in
// which parts of a script ran.
Script Mark(int v, int digit) {
  // From zero, the digits 3, 2, 1 in that order give 3, 32, 321, so a part that is skipped,
  // repeated or out of turn changes the number. Variables hold 16 bits, so four digits fit in any
  // case.
  return {Instr(kMul, 0x01, v, 10), Instr(kAdd, 0x01, v, digit)};
}

// Positions are counted over the joined list, in which a Mark takes up two records.
Script Join(std::initializer_list<Script> parts) {
  Script all;
  for (const Script& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class InterpreterTest : public EngineTest {
 protected:
  void Start(const ScriptSet& scripts) {
    WriteScriptGame(dir.path(), scripts);
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Entering the script state and standing before record 0 is what lets a test call TaskScript
    // straight away.
    form->RunState().Enter(state::kTaskScript);
    form->Records().ScriptPos() = -1;
  }
  // A lone script gets number 1, the one the engine has loaded after the launch.
  void Start(const Script& one) { Start(ScriptSet{{1, one}}); }
};

// ---- operand resolution

struct OperandCase {
  // Becomes part of the generated test's name, so it must be unique and made of letters, digits
  // and underscores.
  const char* name;
  ScriptInstr instr;
  // Runs between the launch and the script, when the form exists and no instruction has run yet.
  std::function<void(TForm1&)> setup;
  std::function<void(TForm1&)> check;
};
using testing::PrintTo;

class OperandTest : public InterpreterTest, public ::testing::WithParamInterface<OperandCase> {};

TEST_P(OperandTest, Resolves) {
  // The instruction under test is record 0. Only a jump to YES gets past the first halt, so
  // GameVar[500] is 1 when the jump was taken and 0 otherwise.
  Start(Script{GetParam().instr, Halt(), Label("YES"), Instr(kAssign, 0x01, 500, 1), Halt()});
  GetParam().setup(*form);
  form->ScriptRunner().TaskScript();
  GetParam().check(*form);
}

// A jump carries its target as a pair of numbers in C and D, and a label record carries the same
// pair; the search compares the two.
const LabelName kYes = EncodeLabel("YES");

INSTANTIATE_TEST_SUITE_P(
    Flags, OperandTest,
    ::testing::Values(
        // Jump if equal, with 0x05, compares GameVar[A] with GameVar[B].
        OperandCase{"JumpComparesGameVars",
                    Instr(op::kJumpIf + op::kEqual, 0x05, 10, 11, kYes.C, kYes.D),
                    [](TForm1& f) {
                      // Bit 0x01 takes A from GameVar and bit 0x04 does the same for B. The raw
                      // operands 10 and 11 differ, so the jump is taken only if both are looked
                      // up.
                      f.Records().SetGameVar(10, 7);
                      f.Records().SetGameVar(11, 7);
                    },
                    [](TForm1& f) { EXPECT_EQ(f.Records().GameVar(500), 1); }},
        OperandCase{"JumpComparesGameVarsUnequal",
                    Instr(op::kJumpIf + op::kEqual, 0x05, 10, 11, kYes.C, kYes.D),
                    [](TForm1& f) {
                      f.Records().SetGameVar(10, 7);
                      f.Records().SetGameVar(11, 8);
                      // Read by mistake for A, this 8 would equal GameVar[11] and the jump would
                      // be taken.
                      f.Records().SetSysVar(10, 8);  // must not be consulted
                    },
                    [](TForm1& f) { EXPECT_EQ(f.Records().GameVar(500), 0); }},
        // Both bits on A: SysVar[GameVar[A]].
        OperandCase{"BackgroundThroughBothArrays", Instr(op::kBackground, 0x03, 5),
                    [](TForm1& f) {
                      // The right path is 5, then 20, then 77. A result of 20 would mean that the
                      // second lookup was left out, and 99 that the first one was.
                      f.Records().SetGameVar(5, 20);
                      f.Records().SetSysVar(20, 77);
                      f.Records().SetSysVar(5, 99);
                    },
                    [](TForm1& f) { EXPECT_EQ(f.Records().GameState.BgNo, 77); }},
        // C and D from variables, sign-extended to 32 bits.
        OperandCase{"MessageNumberFromSysVarOfGameVar", Instr(op::kMessage, 0x30, 0, 0, 9),
                    [](TForm1& f) {
                      // Bits 0x10 and 0x20 do for C what 0x01 and 0x02 do for A: GameVar[9] gives
                      // 3 and SysVar[3] gives 300.
                      f.Records().SetGameVar(9, 3);
                      f.Records().SetSysVar(3, 300);
                    },
                    [](TForm1& f) { EXPECT_EQ(f.Records().GameState.CurMsgNo, 300); }},
        // Assign with 0x0F: GameVar[B] wins over SysVar[B] and lands in both arrays.
        OperandCase{"AssignAllBits", Instr(kAssign, 0x0F, 3, 4),
                    [](TForm1& f) {
                      // For an assignment, bits 0x01 and 0x02 choose the arrays written, GameVar
                      // and SysVar, and bits 0x04 and 0x08 choose where B is read. With both
                      // source bits set the result is 11, not 22.
                      f.Records().SetGameVar(4, 11);
                      f.Records().SetSysVar(4, 22);
                    },
                    [](TForm1& f) {
                      EXPECT_EQ(f.Records().GameVar(3), 11);
                      EXPECT_EQ(f.Records().SysVar(3), 11);
                    }},
        OperandCase{"AssignFromSysVar", Instr(kAssign, 0x09, 3, 4),
                    [](TForm1& f) { f.Records().SetSysVar(4, 22); },
                    [](TForm1& f) { EXPECT_EQ(f.Records().GameVar(3), 22); }},
        OperandCase{"AssignLiteralToSysVar", Instr(kAssign, 0x02, 3, -9), [](TForm1&) {},
                    [](TForm1& f) {
                      EXPECT_EQ(f.Records().SysVar(3), -9);
                      // Without bit 0x01 the variable of the same number in the other array stays
                      // as it was.
                      EXPECT_EQ(f.Records().GameVar(3), 0);
                    }},
        // Add with 0x03: SysVar[A] + B into both arrays.
        OperandCase{"AddFromSysVarIntoBoth", Instr(kAdd, 0x03, 6, 5),
                    [](TForm1& f) {
                      // The sum starts from SysVar: 1000 + 5 = 1005 in both arrays. A left side
                      // taken from GameVar would give 105.
                      f.Records().SetGameVar(6, 100);
                      f.Records().SetSysVar(6, 1000);
                    },
                    [](TForm1& f) {
                      EXPECT_EQ(f.Records().GameVar(6), 1005);
                      EXPECT_EQ(f.Records().SysVar(6), 1005);
                    }},
        // The arithmetic opcodes are not resolved first: A is the variable itself.
        OperandCase{"ArithmeticIndexIsRaw", Instr(kAdd, 0x01, 6, 1),
                    [](TForm1& f) { f.Records().SetGameVar(6, 40); },
                    [](TForm1& f) {
                      // Had A been looked up first, GameVar[40] would have been raised instead of
                      // GameVar[6].
                      EXPECT_EQ(f.Records().GameVar(6), 41);
                      EXPECT_EQ(f.Records().GameVar(40), 0);
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, StoresWithNoTargetBitChangeNothing) {
  // Flag 0x04 only says where B comes from; neither target bit is set. The division also has a
  // zero divisor, which must do no harm when nothing is stored.
  Start(Script{Instr(kAssign, 0x04, 3, 4), Instr(kAdd, 0x04, 3, 4), Instr(op::kDiv, 0x00, 3, 0),
               Halt()});
  form->Records().SetGameVar(3, 1);
  form->Records().SetGameVar(4, 2);
  // Copied after the variables are set, so that any difference found later comes from the script.
  const GameStateRecord game = form->Records().GameState;
  const SystemStateRecord sys = form->Records().SystemState;
  form->ScriptRunner().TaskScript();
  // The game record also holds the script position, which the run moves, so only its variables are
  // compared.
  EXPECT_EQ(std::memcmp(form->Records().GameState.GameVar, game.GameVar, sizeof game.GameVar), 0);
  EXPECT_EQ(std::memcmp(&form->Records().SystemState, &sys, sizeof sys), 0);
}

TEST_F(InterpreterTest, VariableIndexesOutOfRangeReadZeroAndWriteNowhere) {
  // Variables are numbered 1 to 512, so 0, 513 and -1 lie just outside. Adding GameVar[600] adds
  // 0, and the background number read from GameVar[32767] is 0, which leaves the picture as it
  // was.
  Start(Script{Instr(kAssign, 0x03, 0, 7), Instr(kAssign, 0x03, 513, 7),
               Instr(kAssign, 0x03, -1, 7), Instr(kAdd, 0x05, 1, 600),
               Instr(op::kBackground, 0x01, 32767), Halt()});
  const GameStateRecord game = form->Records().GameState;
  const SystemStateRecord sys = form->Records().SystemState;
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->RunState().State(), state::kHalt);
  EXPECT_EQ(std::memcmp(&form->Records().SystemState, &sys, sizeof sys), 0);
  GameStateRecord expected = game;
  // Entry 0 of the call stack is the running position, and the halt is record 5. Nothing else in
  // the whole record may differ.
  expected.CallStack[0].Pos = 5;
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &expected, sizeof expected), 0);
}

// ---- arithmetic

struct ArithCase {
  int op;
  // Placed in the variable beforehand, while the right side travels in the instruction as a
  // literal.
  int left;
  int right;
  // The result after it has been cut to 16 bits.
  int expected;
};

TEST_F(InterpreterTest, ArithmeticTable) {
  // Results wrap at 16 bits: 300 * 300 is 90000, less 65536 is 24464. Division rounds towards zero
  // and the remainder takes the sign of the left side. A zero divisor gives 0 for both. -32768 /
  // -1 would be 32768, which wraps back to -32768.
  const ArithCase cases[] = {
      {op::kAdd, 30000, 10000, -25536},  // 40000 wraps
      {op::kAdd, -32768, -1, 32767},
      {op::kSub, -7, 5, -12},
      {op::kSub, -30000, 10000, 25536},
      {op::kMul, 300, 300, 24464},
      {op::kMul, -200, 3, -600},
      {op::kDiv, -7, 2, -3},
      {op::kDiv, 7, -2, -3},
      {op::kDiv, 9, 0, 0},
      {op::kDiv, -32768, -1, -32768},
      {op::kMod, -7, 2, -1},
      {op::kMod, 7, -2, 1},
      {op::kMod, 9, 0, 0},
      {op::kMod, 0, 5, 0},
  };
  Script s;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Case i works on GameVar[i + 1], since index 0 is not a variable. With a variable each, all
    // cases run in one script without disturbing one another.
    s.push_back(Instr(cases[i].op, 0x01, static_cast<int>(i) + 1, cases[i].right));
  }
  s.push_back(Halt());
  Start(s);
  // The left sides can go in only now, because the records belong to the engine that Start
  // launches.
  for (size_t i = 0; i < std::size(cases); ++i)
    form->Records().SetGameVar(static_cast<int>(i) + 1, cases[i].left);
  form->ScriptRunner().TaskScript();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const ArithCase& c = cases[i];
    EXPECT_EQ(form->Records().GameVar(static_cast<int>(i) + 1), c.expected)
        << std::hex << "op 0x" << c.op << std::dec << " " << c.left << ", " << c.right;
  }
}

TEST_F(InterpreterTest, RightOperandFromVariables) {
  // 0x0D: both B bits; GameVar[B] wins.
  Start(Script{Instr(kAdd, 0x05, 1, 10), Instr(op::kSub, 0x09, 2, 10), Instr(kMul, 0x0D, 3, 10),
               Halt()});
  // With 4 and 6 as the two sources the results are 1 + 4 = 5, 1 - 6 = -5 and 2 * 4 = 8; the last
  // would be 12 if SysVar won.
  form->Records().SetGameVar(10, 4);
  form->Records().SetSysVar(10, 6);
  form->Records().SetGameVar(1, 1);
  form->Records().SetGameVar(2, 1);
  form->Records().SetGameVar(3, 2);
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(1), 5);
  EXPECT_EQ(form->Records().GameVar(2), -5);
  EXPECT_EQ(form->Records().GameVar(3), 8);
}

TEST_F(InterpreterTest, RandomAdvancesEvenWhenNothingIsStored) {
  // Range 100 from program start gives 0, 3, 86, 20: the second draw is
  // discarded and the fourth comes from a variable.
  Start(Script{Instr(op::kRnd, 0x01, 1, 100), Instr(op::kRnd, 0x00, 1, 100),
               Instr(op::kRnd, 0x03, 2, 100), Instr(op::kRnd, 0x05, 3, 4), Halt()});
  // A start value other than the expected 0 shows that the first draw really was stored.
  form->Records().SetGameVar(1, 55);
  // The last draw takes its range from here, 100, and not from the literal 4 in its operand.
  form->Records().SetGameVar(4, 100);
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(1), 0);
  // If the draw without a target did not move the generator on, this would be 3.
  EXPECT_EQ(form->Records().GameVar(2), 86);
  EXPECT_EQ(form->Records().SysVar(2), 86);
  EXPECT_EQ(form->Records().GameVar(3), 20);
}

// ---- jumps and calls

TEST_F(InterpreterTest, ComparisonTableForJumpsAndCalls) {
  struct Case {
    int op, a, b;
    // Worked out by the compiler's own operators on the same pair, as the answer to compare
    // against.
    bool holds;
  };
  std::vector<Case> cases;
  // The pairs cover less, equal and greater. -1 against 1 catches an unsigned comparison, and
  // -32768 against 32767 catches a 16-bit subtraction, which would wrap to 1.
  const int pairs[][2] = {{-1, 1}, {1, 1}, {2, 1}, {-32768, 32767}};
  for (int base : {op::kJumpIf, op::kCallIf}) {
    for (const auto& p : pairs) {
      const int a = p[0], b = p[1];
      // The order must follow the last digit of the opcodes: equal, not equal, less, less or
      // equal, greater, greater or equal.
      const bool holds[] = {a == b, a != b, a<b, a <= b, a> b, a >= b};
      for (int digit = 1; digit <= 6; ++digit)
        cases.push_back({base + digit, a, b, holds[digit - 1]});
    }
  }
  // Case i: record 4i jumps or calls to the label at 4i + 2; each path halts.
  Script s;
  for (size_t i = 0; i < cases.size(); ++i) {
    // A name of its own for each case, since a search takes the first label that matches.
    const std::string label = "T" + std::to_string(i);
    s.push_back(ToLabel(cases[i].op, label, 0, cases[i].a, cases[i].b));
    s.push_back(Halt());
    s.push_back(Label(label));
    s.push_back(Halt());
  }
  Start(s);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const int32_t base = static_cast<int32_t>(4 * i);
    // One before the case's first record, because the interpreter steps forward before it runs
    // anything.
    form->Records().ScriptPos() = base - 1;
    // A call that was taken is not returned from here, so without this the depth would grow from
    // case to case.
    form->Records().GameState.CallDepth = 1;
    form->RunState().Enter(state::kTaskScript);
    form->ScriptRunner().TaskScript();
    SCOPED_TRACE(::testing::Message()
                 << std::hex << "op 0x" << c.op << std::dec << " " << c.a << " vs " << c.b);
    // A jump lands on the label at base + 2 and halts on the record after it; falling through
    // halts at base + 1.
    EXPECT_EQ(form->Records().ScriptPos(), c.holds ? base + 3 : base + 1);
    // Tells calls from jumps by number, which relies on the conditional call codes lying above the
    // conditional jump codes.
    const bool pushed = c.op > op::kCallIf && c.holds;
    EXPECT_EQ(form->Records().GameState.CallDepth, pushed ? 2 : 1);
    if (pushed) {
      // What is pushed is the position of the call itself; the return then steps on to the record
      // behind it.
      EXPECT_EQ(form->Records().GameState.CallStack[1].Pos, base);
    }
  }
}

TEST_F(InterpreterTest, MissingLabelLandsOnRecordOne) {
  // Record 0 runs once; every jump to the missing name resumes at record 1.
  Start(Script{Instr(kAdd, 0x01, 1, 1), Instr(kAdd, 0x01, 2, 1),
               ToLabel(op::kJumpIf + op::kLess, "NOWHERE", 0x01, 2, 3), Halt()});
  // GameVar[2] goes 1, 2, 3 and the jump is taken twice. Landing on record 0 instead would raise
  // GameVar[1] to 3 as well.
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(1), 1);
  EXPECT_EQ(form->Records().GameVar(2), 3);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
}

TEST_F(InterpreterTest, DuplicateLabelTakesTheFirst) {
  Start(Join({{ToLabel(op::kJump, "DUP"), Halt(), Label("DUP")},
              Mark(1, 1),
              {Halt(), Label("DUP")},
              Mark(1, 2),
              {Halt()}}));
  form->ScriptRunner().TaskScript();
  // 2 would mean that the last label won, and 12 that the run did not stop at the halt between the
  // two.
  EXPECT_EQ(form->Records().GameVar(1), 1);
}

TEST_F(InterpreterTest, StaleLabelBehindAShorterScriptIsFound) {
  // Script 2 is longer; once script 3 replaced it, a jump in script 3 still
  // finds the label that only script 2 had.
  Script two = {Label("START"), ToLabel(op::kChangeScript, "START", 0, 3)};
  // The filler puts OLD at record 8, well behind the three records of script 3. Loading the
  // shorter script leaves that part of the buffer as it was.
  for (int i = 0; i < 6; ++i) two.push_back(Instr(kNoSuchOp));
  two.push_back(Label("OLD"));
  two.push_back(Instr(kAssign, 0x01, 7, 5));
  two.push_back(Halt());
  // The route is script 1, script 2 and script 3, each entered at START, then the jump to OLD,
  // where the leftover records set GameVar[7] and halt.
  Start({{1, {ToLabel(op::kChangeScript, "START", 0, 2)}},
         {2, two},
         {3, {Label("START"), ToLabel(op::kJump, "OLD"), End()}}});
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().CurScript(), 3);
  EXPECT_EQ(form->Records().GameVar(7), 5);
  EXPECT_EQ(form->Records().GameState.CallDepth, 1);  // a change pushes nothing
}

TEST_F(InterpreterTest, ChangeToMissingScriptSearchesTheOldOne) {
  Start(Join(
      {{ToLabel(op::kChangeScript, "HERE", 0, 9), Halt(), Label("HERE")}, Mark(1, 4), {Halt()}}));
  // Script 9 does not exist. The error is reported, script 1 stays loaded, the label is looked up
  // there and the run goes on to the mark.
  form->ScriptRunner().TaskScript();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "Script Read Error No.9");
  EXPECT_EQ(form->Records().CurScript(), 1);
  EXPECT_EQ(form->Records().GameVar(1), 4);
}

TEST_F(InterpreterTest, NestedCallsReturnInOrder) {
  Start(Join({{ToLabel(op::kCall, "A")},
              Mark(1, 1),
              {Halt(), Label("A"), ToLabel(op::kCall, "B")},
              Mark(1, 2),
              {Instr(op::kReturn), Label("B")},
              Mark(1, 3),
              {Instr(op::kReturn)}}));
  form->ScriptRunner().TaskScript();
  // B runs first, then the rest of A, then the caller: 3, 32, 321.
  EXPECT_EQ(form->Records().GameVar(1), 321);
  EXPECT_EQ(form->Records().GameState.CallDepth, 1);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
}

TEST_F(InterpreterTest, ReturnWithoutCallRepeatsTheLastReturnPoint) {
  Start(Script{ToLabel(op::kCall, "SUB"), Instr(kAdd, 0x01, 2, 1),
               ToLabel(op::kJumpIf + op::kGreaterEqual, "DONE", 0x01, 2, 2), Instr(op::kReturn),
               Label("SUB"), Instr(kAdd, 0x01, 3, 1), Instr(op::kReturn), Label("DONE"), Halt()});
  // The call pushes entry 1 and its return brings the depth back to 1. The bare return at record 3
  // finds nothing to pop and takes entry 1 once more, so record 1 runs a second time; GameVar[2]
  // is then 2 and the jump leads to the halt at record 8.
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(2), 2);  // the bare return resumed after the call again
  EXPECT_EQ(form->Records().GameVar(3), 1);
  EXPECT_EQ(form->Records().GameState.CallDepth, 1);
  EXPECT_EQ(form->Records().ScriptPos(), 8);
}

TEST_F(InterpreterTest, ReturnAtAnExtremeDepthFromASaveStaysInsideTheStack) {
  // Entry 1 resumes after record 3, entry 32 after record 5.
  const Script s = {
      Instr(op::kReturn),          Halt(), Halt(), Halt(), Instr(kAssign, 0x01, 1, 1), Halt(),
      Instr(kAssign, 0x01, 1, 32), Halt()};
  const struct {
    // The depth a save might hold. At the smallest value, subtracting one before checking the
    // range would overflow.
    int32_t depth;
    int16_t entry;  // the return point taken, also the depth after it
  } cases[] = {{std::numeric_limits<int32_t>::min(), 1},
               {-7, 1},
               {1, 1},  // what a bare return does
               {kCallStackSize + 1, 32},
               {std::numeric_limits<int32_t>::max(), 32}};
  Start(s);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    form->Records().SetGameVar(1, 0);
    form->Records().ScriptPos() = -1;
    form->RunState().Enter(state::kTaskScript);
    GameStateRecord& game = form->Records().GameState;
    // Each of the two entries leads to an assignment of its own number, so GameVar[1] tells which
    // return point was used.
    game.CallStack[1] = {1, 3};
    game.CallStack[32] = {1, 5};
    game.CallDepth = c.depth;
    form->ScriptRunner().TaskScript();
    EXPECT_EQ(form->Records().GameVar(1), c.entry);
    // The depth is brought back into range too, so the next call or return starts from a valid
    // one.
    EXPECT_EQ(game.CallDepth, c.entry);
    EXPECT_EQ(form->RunState().State(), state::kHalt);
    EXPECT_TRUE(host.Errors.empty());
  }
}

TEST_F(InterpreterTest, CallIntoAnotherScriptReturnsToTheCaller) {
  // ENTRY is not the first record of script 2, and an end stands before it, so entering at the top
  // would be noticed.
  Start({{1, {ToLabel(op::kCallScript, "ENTRY", 0, 2), Instr(kAssign, 0x01, 5, 9), Halt()}},
         {2, {End(), Label("ENTRY"), Instr(kAssign, 0x01, 6, 4), Instr(op::kReturn)}}});
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().CurScript(), 1);
  EXPECT_EQ(form->Records().GameVar(6), 4);
  EXPECT_EQ(form->Records().GameVar(5), 9);
  EXPECT_EQ(form->Records().ScriptPos(), 2);
  EXPECT_EQ(form->Records().GameState.CallDepth, 1);
  // Returning lowers the depth but leaves the entry in place, which is what a return without a
  // call falls back on.
  EXPECT_EQ(form->Records().GameState.CallStack[1].ScriptNo, 1);
  EXPECT_EQ(form->Records().GameState.CallStack[1].Pos, 0);
}

TEST_F(InterpreterTest, ScriptNumberOfAChangeFromAVariable) {
  Start({{1, {ToLabel(op::kChangeScript, "GO", 0x01, 12)}}, {2, {Label("GO"), Halt()}}});
  // Turns operand 12 into script 2; there is no script 12 to change to.
  form->Records().SetGameVar(12, 2);
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().CurScript(), 2);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
}

TEST_F(InterpreterTest, ComputedJumpMatchesRawLabelFields) {
  Start(Join({{Instr(op::kJump, 0x50, 0, 0, 20, 21), Halt(), Instr(op::kLabel, 0, 0, 0, 3, 7)},
              Mark(1, 1),
              {Halt(), Instr(op::kLabel, 0, 0, 0, -1, 7)},
              Mark(1, 2),
              {Halt()}}));
  // Flag 0x50 takes both C and D from GameVar, so the jump looks for the pair 3 and 7 and meets
  // the first label.
  form->Records().SetGameVar(21, 7);
  form->Records().SetGameVar(20, 3);
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(1), 1);

  // A negative variable is sign-extended before the search.
  form->Records().SetGameVar(20, -1);
  // The mark multiplies what is already there, so without this reset the second run would leave
  // 12.
  form->Records().SetGameVar(1, 0);
  // The first run stopped on a halt, so both the position and the state have to be set back by
  // hand.
  form->Records().ScriptPos() = -1;
  form->RunState().Enter(state::kTaskScript);
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(1), 2);
}

TEST_F(InterpreterTest, EndOfScriptRestartsAtRecordZeroNextTick) {
  Start(Script{Instr(kAdd, 0x01, 1, 1), End()});
  form->DXTimer1Timer();
  EXPECT_EQ(form->Records().GameVar(1), 1);
  // The end instruction sets the position back and finishes the tick without leaving the script
  // state; the second tick therefore runs record 0 again.
  EXPECT_EQ(form->Records().ScriptPos(), -1);
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  form->DXTimer1Timer();
  EXPECT_EQ(form->Records().GameVar(1), 2);
}

TEST_F(InterpreterTest, EndlessLoopYieldsAndGoesOnNextTick) {
  Start(Script{Label("LOOP"), Instr(kAdd, 0x01, 1, 1), ToLabel(op::kJump, "LOOP")});
  form->ScriptRunner().TaskScript();
  // Two instructions a round: the label is jumped over.
  const int32_t rounds = static_cast<int32_t>(ScriptRunner::kMaxInstrPerTick / 2);
  // The variable wraps at 16 bits, so the expected count is cut in the same way.
  EXPECT_EQ(form->Records().GameVar(1), static_cast<int16_t>(rounds));
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  form->ScriptRunner().TaskScript();
  // The second call picks up in the middle of the loop, so the rounds of both ticks add up.
  EXPECT_EQ(form->Records().GameVar(1), static_cast<int16_t>(2 * rounds));
}

// ---- the time a tick may take

// Thirty thousand instructions of arithmetic and jumps, then a halt.
Script LongComputation() {
  // GameVar[2] is fed by its own last value and by the round counter, with wrapping, so an
  // instruction lost or run twice between ticks would show in the result.
  return {Label("LOOP"),
          Instr(kAdd, 0x01, 1, 1),                                   // G1 += 1
          Instr(kMul, 0x01, 2, 3),                                   // G2 *= 3
          Instr(kAdd, 0x05, 2, 1),                                   // G2 += G1
          ToLabel(op::kJumpIf + op::kLess, "LOOP", 0x01, 1, 10000),  // while G1 < 10000
          Instr(kAssign, 0x03, 3, 2),                                // S3 = G3 = 2
          Halt()};
}

TEST_F(InterpreterTest, TimeBudgetSplitsALongRunAcrossTicksUnseenByTheScript) {
  // With the clock standing still the whole run fits in one tick.
  Start(LongComputation());
  form->ScriptRunner().TaskScript();
  // The comparison below is worth something only if this one tick reached the halt, below the
  // instruction cap.
  ASSERT_EQ(form->RunState().State(), state::kHalt);
  const GameStateRecord oneTick = form->Records().GameState;
  const SystemStateRecord oneTickSys = form->Records().SystemState;

  // Each look at the clock now finds a millisecond gone: the budget ends
  // ticks long before the instruction cap would.
  host.ClockStepPerRead = 1;
  // Starting again gives the second run the same empty records as the first.
  Start(LongComputation());
  int ticks = 0;
  // The bound of 1000 ticks makes a run that gets nowhere fail instead of hanging.
  while (form->RunState().State() == state::kTaskScript && ticks < 1000) {
    form->ScriptRunner().TaskScript();
    ++ticks;
  }
  EXPECT_GT(ticks, 1);
  ASSERT_EQ(form->RunState().State(), state::kHalt);
  // The whole record is compared, including the position and the call stack, so splitting the run
  // may leave no trace at all.
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &oneTick, sizeof oneTick), 0);
  EXPECT_EQ(std::memcmp(&form->Records().SystemState, &oneTickSys, sizeof oneTickSys), 0);
}

TEST_F(InterpreterTest, EveryInstructionThatDoesRealWorkIsTimed) {
  // Each look at the clock finds the whole budget gone: a tick ends at the
  // first look. Only arithmetic and jumps run on without one.
  struct Case {
    const char* name;
    ScriptSet scripts;
    // Whether the loop holds an instruction after which the interpreter looks at the clock.
    bool timed;
  };
  const ScriptInstr round = Instr(kAdd, 0x01, 1, 1);  // G1 counts the rounds
  const Case cases[] = {
      {"PictureLoad",
       {{1, {Label("LOOP"), round, Instr(op::kBackground, 0, 100), ToLabel(op::kJump, "LOOP")}}},
       true},
      {"ScriptChange",
       {{1, {Label("LOOP"), round, ToLabel(op::kChangeScript, "LOOP", 0, 1)}}},
       true},
      {"ScriptCallAndReturn",
       {{1,
         {Label("LOOP"), round, ToLabel(op::kCallScript, "SUB", 0, 2), ToLabel(op::kJump, "LOOP")}},
        {2, {Label("SUB"), Instr(op::kReturn)}}},
       true},
      {"SoundEffect",
       {{1, {Label("LOOP"), round, Instr(op::kSe1, 0, 3), ToLabel(op::kJump, "LOOP")}}},
       true},
      {"ArithmeticAndJumps", {{1, {Label("LOOP"), round, ToLabel(op::kJump, "LOOP")}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous case left the clock leaping a whole budget at each look; the launch is to run
    // with it standing still.
    host.ClockStepPerRead = 0;
    WriteScriptGame(dir.path(), c.scripts);
    // Supplies graphic 100, which the first case loads as its background.
    WriteFileBytes(dir / "GRP.ifx",
                   WriteGraphicsArchive({{100, {kGrpBmp, EncodeBmp(PatternPicture(64, 48, 5))}}}));
    ASSERT_NO_FATAL_FAILURE(Launch());
    form->RunState().Enter(state::kTaskScript);
    form->Records().ScriptPos() = -1;
    host.ClockStepPerRead = ScriptRunner::kTickBudgetMs;
    form->ScriptRunner().TaskScript();
    EXPECT_EQ(form->RunState().State(), state::kTaskScript);
    if (c.timed) {
      // The first look at the clock ends the tick, before the loop can come round to the addition
      // again.
      EXPECT_EQ(form->Records().GameVar(1), 1);
    } else {
      // Without a look at the clock only the instruction cap ends the tick, many rounds later.
      EXPECT_GT(form->Records().GameVar(1), 1);
    }
    EXPECT_TRUE(host.Errors.empty());
  }
}

TEST_F(InterpreterTest, AWaitRunsTheWindowEventsSoTheScriptGoesOnInTheSameTick) {
  // The wait sleeps far past the budget, but the events ran during it.
  Start(Script{Instr(op::kWait, 0, 20 * ScriptRunner::kTickBudgetMs), Instr(kAdd, 0x01, 1, 1),
               Halt()});
  // The launch may have pumped events already, so only the increase counts.
  const int pumps = host.MessagePumps;
  form->ScriptRunner().TaskScript();
  EXPECT_GT(host.MessagePumps, pumps);
  // Since the window got its turn during the wait, the time slept must not be charged to the
  // budget; otherwise the tick would end before the addition.
  EXPECT_EQ(form->RunState().State(), state::kHalt);
  EXPECT_EQ(form->Records().GameVar(1), 1);
}

TEST_F(InterpreterTest, RunningOffTheBufferRestartsTheScript) {
  Start(Script{Instr(kAdd, 0x01, 1, 1)});  // no end instruction; zero records behind it
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(1), 1);
  // Reaching the end of the buffer has the same effect as an end instruction: position -1 and
  // still in the script state.
  EXPECT_EQ(form->Records().ScriptPos(), -1);
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
}

TEST_F(InterpreterTest, PositionOutsideTheBufferFromASlotRestartsTheScript) {
  // A loaded slot may hold any position; none may be stepped past, none run.
  for (int32_t pos : {INT32_MAX, kMaxScriptRecords - 1, -2, INT32_MIN}) {
    Start(Script{Instr(kAdd, 0x01, 1, 1), End()});
    // The step to the next record would overflow from INT32_MAX, leave the buffer from its last
    // record, and reach -1 from -2. Every one of these must restart the script instead.
    form->Records().ScriptPos() = pos;
    form->ScriptRunner().TaskScript();
    // The restart only sets the position; record 0 waits for the next tick.
    EXPECT_EQ(form->Records().GameVar(1), 0) << pos;
    EXPECT_EQ(form->Records().ScriptPos(), -1) << pos;
    EXPECT_EQ(form->RunState().State(), state::kTaskScript) << pos;
  }
}

// ---- instructions that hand over to other states

TEST_F(InterpreterTest, ScreenUpdateModes) {
  struct Case {
    // The operand a is the update mode, and b is the length of the effect in seconds.
    int a, b;
    EngineState state;
    // In milliseconds, with b held between 1 and 10 seconds: 0 and -4 give 1000, 3 gives 3000 and
    // 25 gives 10000. -1 means that the field was not touched.
    int32_t duration;
    // Whether the new scene is on the screen as soon as the instruction returns. Mode 2 composes
    // it without showing it.
    bool cut;
  };
  const Case cases[] = {
      {0, 0, state::kTaskScript, -1, true},     {1, 0, state::kDispEffect, 1000, false},
      {1, 3, state::kDispEffect, 3000, false},  {1, 25, state::kDispEffect, 10000, false},
      {1, -4, state::kDispEffect, 1000, false}, {2, 5, state::kTaskScript, -1, false},
  };
  for (const Case& c : cases) {
    TempDir d;
    TestHost h;
    TForm1 f(h, d.path());
    WriteScriptGame(d.path(), {{1, {Instr(op::kUpdate, 0, c.a, c.b), Halt()}}});
    f.FormCreate();
    f.RunState().Enter(state::kTaskScript);
    f.Transition().FxDuration = -1;
    // A value the engine would not set here, so the check below proves that the effect stored its
    // own follow-up state.
    f.RunState().NextState = static_cast<EngineState>(77);
    // The scene is composed from the layers; the floating window shows the
    // message window image.
    testing::Probe(f).Surfaces().BgBmp.Fill(0x5A);
    testing::Probe(f).Surfaces().MsgWinBmp.Fill(0x33);
    // A fixed time, to be found again as the start tick of the effect.
    h.Now = 4321;
    f.ScriptRunner().TaskScript();
    SCOPED_TRACE(::testing::Message() << "A " << c.a << " B " << c.b);
    EXPECT_EQ(f.Records().ScriptPos(), 0);  // returned after the update
    EXPECT_EQ(f.RunState().State(), c.state);
    EXPECT_EQ(f.Transition().FxDuration, c.duration);
    if (c.state == state::kDispEffect) {
      EXPECT_EQ(f.RunState().NextState, state::kTaskScript);
      EXPECT_EQ(f.Transition().FxStartTick, 4321u);
      EXPECT_EQ(f.Transition().FxFrame, 0);
    }
    EXPECT_EQ(testing::Probe(f).Surfaces().CompBmp.Row(240)[300], 0x5A);  // composed in every mode
    // The pixel has the fill value only after a direct cut; with an effect or in mode 2 the window
    // still shows the old picture.
    EXPECT_EQ(h.MainImage.Row(240)[300] == 0x5A, c.cut);
    EXPECT_EQ(testing::Probe(f).Surfaces().ScreenBmp.Row(240)[300] == 0x5A, c.cut);
    EXPECT_EQ(h.FloatImage.Row(60)[30], testing::Probe(f).Surfaces().FloatMsgBmp.Row(60)[30]);
    EXPECT_EQ(h.FloatImage.Row(60)[30], 0x33);
  }
}

TEST_F(InterpreterTest, MessageAndChoiceSetTheirState) {
  for (int code : {op::kMessage, op::kSelect}) {
    // Number 0 is included because it must open the window like any other.
    for (int32_t msg : {0, 4242}) {
      TempDir d;
      TestHost h;
      TForm1 f(h, d.path());
      WriteScriptGame(d.path(), {{1, {Instr(code, 0, 0, 0, msg), Halt()}}});
      f.FormCreate();
      f.RunState().Enter(state::kTaskScript);
      // These fields get values unlike their reset ones, so each check below shows that the
      // instruction cleared the field.
      testing::Probe(f).MessageLog().LogCursor = 9;
      testing::Probe(f).MessageLog().LogView = 1;
      f.MessageWindow().RevealCol = 5;
      f.MessageWindow().RevealLine = 2;
      testing::Probe(f).InputState().ClickPending = 1;
      f.ScriptRunner().TaskScript();
      SCOPED_TRACE(::testing::Message() << std::hex << code << std::dec << " " << msg);
      EXPECT_EQ(f.RunState().State(),
                code == op::kMessage ? state::kDispMessage : state::kDispSelect);
      EXPECT_EQ(f.Records().GameState.CurMsgNo, msg);
      EXPECT_EQ(testing::Probe(f).MessageLog().LogCursor, 1);
      EXPECT_EQ(testing::Probe(f).MessageLog().LogView, 0);
      EXPECT_EQ(f.MessageWindow().MsgWinVisible, 1);
      EXPECT_EQ(f.MessageWindow().RevealCol, 0);
      EXPECT_EQ(f.MessageWindow().RevealLine, 0);
      EXPECT_EQ(testing::Probe(f).InputState().ClickPending, 0);
      // The halt behind the instruction has not run: the script waits here until the message or
      // choice is done.
      EXPECT_EQ(f.Records().ScriptPos(), 0);
    }
  }
}

TEST_F(InterpreterTest, CharacterPlacement) {
  struct Case {
    int op, b;
    // 1 puts the picture at -160, 3 at 160, and 0 and 2 in the middle. For other numbers the 55
    // set beforehand has to survive.
    int32_t place;
  };
  const Case cases[] = {{op::kChara1, 0, 0},   {op::kChara1, 1, -160}, {op::kChara2, 2, 0},
                        {op::kChara2, 3, 160}, {op::kChara1, 7, 55},   {op::kChara2, -1, 55}};
  Script s;
  for (const Case& c : cases) {
    s.push_back(Instr(c.op, 0, 12, c.b));
    // A halt after every placement lets each pass of the loop below run exactly one; the position
    // is not reset in between.
    s.push_back(Halt());
  }
  // Graphic 12 is a character picture with its mask, as a layer needs.
  const Surface picture = PatternPicture(8, 8, 1);
  WriteScriptGame(dir.path(), {{1, s}});
  WriteFileBytes(dir / "GRP.ifx",
                 WriteGraphicsArchive({{12, {2, EncodeBmp(picture), EncodeBmp(picture)}}}));
  ASSERT_NO_FATAL_FAILURE(Launch());
  form->Records().ScriptPos() = -1;
  for (const Case& c : cases) {
    form->Records().GameState.CharaPlace = 55;
    // Both slots get a number that is not a picture, so a write to the wrong one is seen.
    form->Records().GameState.Chara1No = form->Records().GameState.Chara2No = -1;
    form->RunState().Enter(state::kTaskScript);
    form->ScriptRunner().TaskScript();
    EXPECT_EQ(form->Records().GameState.CharaPlace, c.place) << c.op << " " << c.b;
    EXPECT_EQ(c.op == op::kChara1 ? form->Records().GameState.Chara1No
                                  : form->Records().GameState.Chara2No,
              12);
    EXPECT_EQ(c.op == op::kChara1 ? form->Records().GameState.Chara2No
                                  : form->Records().GameState.Chara1No,
              -1);
  }
}

TEST_F(InterpreterTest, WaitSleepsOnlyForNonNegativeTimes) {
  // The first wait is negative: it sleeps not at all and lets the addition run. The halt at record
  // 2 separates it from the wait of 50, which the second call reaches by going on from there.
  Start(Script{Instr(op::kWait, 0, -5), Instr(kAdd, 0x01, 1, 1), Halt(), Instr(op::kWait, 0, 50),
               Halt()});
  const uint64_t slept = host.SleptMs;
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(host.SleptMs, slept);
  EXPECT_EQ(form->Records().GameVar(1), 1);
  form->RunState().Enter(state::kTaskScript);
  form->ScriptRunner().TaskScript();
  EXPECT_GE(host.SleptMs, slept + 50);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
}

TEST_F(InterpreterTest, StateChangedDuringAWaitStopsTheScript) {
  Start(Script{Instr(op::kWait, 0, 30), Instr(op::kMessage, 0, 0, 0, 5), Halt()});
  // The host runs this while the wait pumps window events, so the state changes in the middle of
  // the instruction.
  host.PendingEvents.push_back([this] { form->RunState().Enter(state::kRestoreGame); });
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->RunState().State(), state::kRestoreGame);
  // After the wait the interpreter must notice the new state and stop, or the message at record 1
  // would override the restore.
  EXPECT_EQ(form->Records().ScriptPos(), 0);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, 0);
}

TEST_F(InterpreterTest, TitleMenuClearsTheGameButNotTheSystem) {
  // The unknown instruction is passed over, so the menu is opened from record 1.
  Start(Script{Instr(kNoSuchOp), Instr(op::kTitleMenu), Halt()});
  for (int i = 1; i <= 512; ++i) form->Records().SetGameVar(i, i);
  form->Records().SetSysVar(8, 80);
  form->Records().SystemState.GraphicSeen[3] = 1;
  form->Records().SystemState.KidokuBits[7] = 0x10;
  // The depth, the game flag, the log and the floating window all start away from their resting
  // values, so the checks show that the menu resets them.
  form->Records().GameState.CallDepth = 4;
  form->RunState().InGame = 1;
  testing::Probe(*form).MessageLog().LogCursor = 6;
  host.FloatVisible = true;
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->RunState().State(), state::kDispTitleMenu);
  EXPECT_EQ(form->Records().ScriptPos(), 1);
  for (int i = 1; i <= 512; ++i) ASSERT_EQ(form->Records().GameVar(i), 0) << i;
  EXPECT_EQ(form->Records().SysVar(8), 80);
  EXPECT_EQ(form->Records().SystemState.GraphicSeen[3], 1);
  EXPECT_EQ(form->Records().SystemState.KidokuBits[7], 0x10);
  EXPECT_EQ(form->Records().GameState.CallDepth, 1);
  EXPECT_EQ(form->RunState().InGame, 0);
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogCursor, 1);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  EXPECT_FALSE(host.FloatVisible);
}

TEST_F(InterpreterTest, SwitchesUnknownOpcodesAndHalt) {
  // Trace: the first switch gets 3, and GameVar[2], which is -1, turns the second one on as 1.
  // Both unknown codes are skipped with their operands, record 4 clears the first switch, and
  // record 5 halts before the addition.
  Start(Script{Instr(op::kSwitch1, 0, 3), Instr(op::kFxSkippable, 0x01, 2),
               Instr(kNextToArithmetic, 0x01, 1, 5), Instr(kFarOff, 0x01, 1, 1),
               Instr(op::kSwitch1, 0, 0), Instr(op::kHalt), Instr(kAdd, 0x01, 1, 1)});
  form->Records().SetGameVar(2, -1);
  // Set beforehand so that the final 0 must come from the script.
  form->Records().GameState.ScriptSwitch1 = 1;
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameState.ScriptSwitch1, 0);
  EXPECT_EQ(form->Records().GameState.FxSkippable, 1);
  EXPECT_EQ(form->Records().GameVar(1), 0);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
  EXPECT_EQ(form->Records().ScriptPos(), 5);
  form->DXTimer1Timer();  // the halt state has no handler
  EXPECT_EQ(form->Records().ScriptPos(), 5);
}

struct ReplayCase {
  const char* name;
  // The instruction that ends the replayed scene.
  ScriptInstr last;
  // Whether the message window image is drawn to the floating window on the way out, even though
  // the window ends up hidden.
  bool drawsFloat;
};

class ReplayEndTest : public InterpreterTest, public ::testing::WithParamInterface<ReplayCase> {};

TEST_P(ReplayEndTest, ReturnsToTheSceneAlbum) {
  Start({{1, {Halt()}}, {2, {Instr(kAdd, 0x01, 1, 1), GetParam().last}}});
  // Loads the scene in place of script 1, as if the album had started it; the position is still
  // before record 0.
  ASSERT_EQ(form->ScriptRunner().ReadScript(2), ScriptRunner::ScriptLoad::Loaded);
  form->RunState().SceneReplay = 1;
  form->RunState().ReplayReturnPos = 42;
  // Deeper than the resting depth, so a return that popped an entry instead of ending the replay
  // would be noticed.
  form->Records().GameState.CallDepth = 3;
  testing::Probe(*form).Surfaces().MsgWinBmp.Fill(0x21);
  host.FloatVisible = true;
  form->ScriptRunner().TaskScript();
  EXPECT_EQ(form->Records().GameVar(1), 1);
  EXPECT_EQ(form->Records().CurScript(), 1);
  // The position comes from the saved return point, not from the call stack.
  EXPECT_EQ(form->Records().ScriptPos(), 42);
  EXPECT_EQ(form->RunState().SceneReplay, 0);
  EXPECT_EQ(form->Records().GameState.CallDepth, 3);  // no pop
  EXPECT_EQ(form->RunState().State(), state::kDispSceneAlbum);
  EXPECT_FALSE(host.FloatVisible);
  EXPECT_EQ(host.FloatImage.Row(10)[10] == 0x21, GetParam().drawsFloat);
}

INSTANTIATE_TEST_SUITE_P(Replay, ReplayEndTest,
                         ::testing::Values(ReplayCase{"Return", Instr(op::kReturn), true},
                                           ReplayCase{"End", End(), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(InterpreterTest, ArchiveGoneDuringAChangeStopsTheGame) {
  Start({{1, {ToLabel(op::kChangeScript, "X", 0, 2), Instr(kAdd, 0x01, 1, 1), Halt()}},
         {2, {Label("X"), Halt()}}});
  // Removed after script 1 was loaded, so the first read to fail is the change itself. Unlike a
  // missing script number, a missing archive halts the game, and the old script is not searched
  // for the label.
  std::filesystem::remove(dir / "SCR.ifx");
  form->ScriptRunner().TaskScript();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "ファイルが見つかりません");
  EXPECT_EQ(form->RunState().State(), state::kHalt);
  EXPECT_EQ(form->Records().CurScript(), 1);
  EXPECT_EQ(form->Records().GameVar(1), 0);
}

}  // namespace
}  // namespace torvane

namespace torvane {
namespace {

using namespace torvane::testing;

TEST_F(InterpreterTest, RandomScriptsStayInsideTheirRecords) {
  // Instructions of the table with arbitrary flags and operands: nothing may
  // run outside the buffer, the call stack or the variable arrays.
  const int ops[] = {0x101,  0x111,  0x112,  0x201,  0x26B,  0x301, 0x311, 0x401, 0x411,
                     0x412,  0x501,  0x502,  0x503,  0x504,  0x505, 0x506, 0x507, 0x601,
                     0x611,  0x614,  0x616,  0x621,  0x631,  0x643, 0x651, 0x661, 0x701,
                     0x7001, 0x7C01, 0x7C03, 0x7E01, 0xFFFF, 0x1234};
  // A fixed seed, so a failing script comes back on the next run.
  uint32_t seed = 12345;
  const auto next = [&seed] {
    // Unsigned arithmetic, so the wrap is defined. The shift leaves 24 bits, which keeps the
    // result from being negative and the remainders below in range.
    seed = seed * 1103515245u + 12345u;
    return static_cast<int32_t>(seed >> 8);
  };
  for (int round = 0; round < 4; ++round) {
    Script s;
    for (int i = 0; i < 300; ++i) {
      const int op = ops[static_cast<uint32_t>(next()) % std::size(ops)];
      // Drawn once for each instruction, so its four operands are all from the wide range, -35000
      // to 34999, or all from the narrow one, -5 to 34.
      const int pick = next() % 4;
      // Small operands hit variables, labels and scripts; large ones test the bounds.
      const auto operand = [&] { return pick == 0 ? next() % 70000 - 35000 : next() % 40 - 5; };
      s.push_back(Instr(op, next() & 0xFF, operand(), operand(), operand(), operand()));
    }
    TempDir d;
    TestHost h;
    // A small instruction cap: every tick still ends in a yield, a handover
    // or a fault, and the rounds take milliseconds.
    TForm1 f(h, d.path(), EngineLimits{.MaxInstrPerTick = 5000});
    // Scripts 1 to 3 exist, so small operands can change and call between them, while other
    // numbers try the path of a missing script.
    WriteScriptGame(d.path(), {{1, s}, {2, s}, {3, {End()}}});
    f.FormCreate();
    // What no instruction writes: the slot's own fields and the settings.
    const GameStateRecord game0 = f.Records().GameState;
    const SystemStateRecord sys0 = f.Records().SystemState;
    const auto settings = [](const SystemStateRecord& r) {
      // The bytes from Reserved2 to the end of the record; what comes before it is left out
      // because scripts may write there.
      return std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&r.Reserved2),
                                  reinterpret_cast<const uint8_t*>(&r) + sizeof r);
    };
    // The states a tick may leave behind; any other means that a handover went wrong.
    const std::set<EngineState> states = {
        state::kTaskScript,    state::kDispEffect,     state::kDispMessage, state::kDispSelect,
        state::kDispTitleMenu, state::kDispSceneAlbum, state::kHalt};
    for (int tick = 0; tick < 10; ++tick) {
      // Through the tick: pictures and messages that do not exist end it
      // with an error box, as they would in play.
      f.RunState().Enter(state::kTaskScript);
      f.DXTimer1Timer();
      // -1 is allowed, as the position of a script about to start over.
      ASSERT_GE(f.Records().ScriptPos(), -1) << round;
      ASSERT_LT(f.Records().ScriptPos(), kMaxScriptRecords) << round;
      ASSERT_GE(f.Records().GameState.CallDepth, 1) << round;
      ASSERT_LE(f.Records().GameState.CallDepth, kCallStackSize) << round;
      const GameStateRecord& g = f.Records().GameState;
      // Only scripts that exist are ever loaded, on the stack or running.
      EXPECT_TRUE(f.Records().CurScript() >= 1 && f.Records().CurScript() <= 3) << round;
      // Entry 0 is the running position, and entries from the depth upwards are old return points,
      // so only those in between are in use.
      for (int i = 1; i < g.CallDepth; ++i) {
        EXPECT_TRUE(g.CallStack[i].ScriptNo >= 1 && g.CallStack[i].ScriptNo <= 3) << round;
        EXPECT_GE(g.CallStack[i].Pos, -1) << round;
        EXPECT_LT(g.CallStack[i].Pos, kMaxScriptRecords) << round;
      }
      EXPECT_TRUE(states.count(f.RunState().State())) << f.RunState().State();
      EXPECT_EQ(g.SlotUsed, game0.SlotUsed);
      EXPECT_EQ(std::memcmp(g.SaveComment, game0.SaveComment, sizeof g.SaveComment), 0);
      EXPECT_EQ(settings(f.Records().SystemState), settings(sys0)) << round;
      // Left set, it would make the next return or end go to the scene album instead of doing its
      // ordinary work.
      f.RunState().SceneReplay = 0;
    }
  }
}

}  // namespace
}  // namespace torvane
