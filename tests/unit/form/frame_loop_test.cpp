/*
 * Drives the form's frame tick and its input handling against a fake host. Tests set the clock,
 * held keys, queued events and dialog answers on the host, call DXTimer1Timer and then look at the
 * records, run state and input flags. A tick switches the frame timer off, sleeps, lets the host
 * deliver its messages, samples pointer and keys, runs the handler of the current state and
 * switches the timer on again. Events in PendingEvents therefore act on the tick that delivers
 * them, and a close among them stops that tick before its handler.
 */
#include <gtest/gtest.h>

#include "core/delay.h"
#include "core/formats/opcodes.h"
#include "form/form1.h"
#include "support/case_name.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/script_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

class FrameLoopTest : public testing::EngineTest {
 protected:
  // The game folder is written before Launch, and the form has not ticked yet when a test begins.
  void SetUp() override {
    testing::WriteEmptyGame(dir.path());
    Launch();
  }
};

TEST_F(FrameLoopTest, FirstTickRunsInitGameAndHandsOverToTheScript) {
  // Any value other than -1 will do here; it shows that the first tick really resets the position.
  form->Records().ScriptPos() = 55;
  form->DXTimer1Timer();
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  EXPECT_EQ(form->Records().ScriptPos(), -1);
  EXPECT_FALSE(host.DebugVisible);
  EXPECT_TRUE(host.FrameTimer);  // re-enabled at the end of the tick
}

TEST_F(FrameLoopTest, DebugMarkerFileShowsTheDebugWindow) {
  // The file is empty, so its presence alone counts. It is written after Launch, which shows that
  // the first tick is what looks for it.
  testing::WriteFileBytes(dir / "開発用窓表示許可札.txt", {});
  form->DXTimer1Timer();
  EXPECT_TRUE(host.DebugVisible);
}

TEST_F(FrameLoopTest, TickSleepsThenPumpsMessagesWithTheTimerOff) {
  const uint32_t start = host.Now;
  // Starts as true, so the test fails if the queued event never runs.
  bool timerDuringMessages = true;
  uint32_t nowDuringMessages = 0;
  host.PendingEvents.push_back([&] {
    timerDuringMessages = host.FrameTimer;
    nowDuringMessages = host.Now;
    form->FormMouseDown(true);  // a click during the tick's message step
  });
  // The halt state stays as it is and leaves the input flags alone, so they can be read after the
  // tick.
  form->RunState().Enter(state::kHalt);
  form->DXTimer1Timer();
  EXPECT_FALSE(timerDuringMessages);
  // The ten milliseconds of sleep come before the messages, so the event already sees the later
  // clock.
  EXPECT_EQ(nowDuringMessages, start + 10);
  // Seen by the CheckKey of the same tick, then cleared.
  EXPECT_EQ(testing::Probe(*form).InputState().ReturnKey, 1);
  EXPECT_EQ(testing::Probe(*form).InputState().ClickPending, 0);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
}

TEST_F(FrameLoopTest, CursorPositionsAreRefreshedEveryTick) {
  form->RunState().Enter(state::kHalt);
  // An old position that would show up below if the pointer were sampled before the messages.
  host.CursorMain = {1, 1};
  // The pointer moves during the tick's message step: the positions are
  // sampled after it, so this tick's handler sees where the pointer is now.
  host.PendingEvents.push_back([&] {
    host.CursorMain = {12, 34};
    host.CursorFloat = {-5, 600};
  });
  form->DXTimer1Timer();
  EXPECT_EQ(testing::Probe(*form).InputState().CursorMain.X, 12);
  EXPECT_EQ(testing::Probe(*form).InputState().CursorMain.Y, 34);
  // Positions outside the window, even negative ones, are passed on unclamped.
  EXPECT_EQ(testing::Probe(*form).InputState().CursorFloat.X, -5);
  EXPECT_EQ(testing::Probe(*form).InputState().CursorFloat.Y, 600);
}

TEST_F(FrameLoopTest, KeysPressedDuringTheMessageStepAreLatchedInTheSameTick) {
  form->RunState().Enter(state::kHalt);
  // The keys go down only inside the message step, so they are seen only if the keyboard is read
  // after it.
  host.PendingEvents.push_back([&] { host.HeldKeys = {HostKey::Space, HostKey::Down}; });
  form->DXTimer1Timer();
  EXPECT_EQ(testing::Probe(*form).InputState().SpaceKey, 1);
  EXPECT_EQ(testing::Probe(*form).InputState().DownKey, 1);
}

TEST_F(FrameLoopTest, HeldSpaceIsSeenEveryTenthTickUnderKeyGuard) {
  form->RunState().Enter(state::kHalt);
  host.HeldKeys = {HostKey::Space};
  std::vector<int> seenAt;
  for (int tick = 0; tick < 25; ++tick) {
    form->DXTimer1Timer();
    if (testing::Probe(*form).InputState().SpaceKey) {
      seenAt.push_back(tick);
      // Set to 10 in tick 0, the guard is down to 9 after tick 1 and reaches 0 in tick 10, where
      // the held key shows again.
      testing::Probe(*form).InputState().KeyGuard = 10;  // as a handler does after acting on a key
    }
  }
  EXPECT_EQ(seenAt, (std::vector<int>{0, 10, 20}));
}

struct KeyCase {
  const char* name;
  std::set<HostKey> held;
  int keyGuard;
  // Input latched by mouse events before the check, and whether skipping is active.
  bool click, wheelUp, wheelDown, skip;
  // The flags expected after one CheckKey.
  uint8_t ctrl, ret, space, up, down;
};
using testing::PrintTo;

class CheckKeyTest : public FrameLoopTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(CheckKeyTest, Flags) {
  const KeyCase& c = GetParam();
  host.HeldKeys = c.held;
  testing::Probe(*form).InputState().KeyGuard = c.keyGuard;
  testing::Probe(*form).InputState().ClickPending = c.click;
  testing::Probe(*form).InputState().WheelUpPending = c.wheelUp;
  testing::Probe(*form).InputState().WheelDownPending = c.wheelDown;
  form->RunState().SkipActive = c.skip;
  // Auto mode and its menu mark start switched on, so each row also shows whether its input ends
  // them.
  form->RunState().AutoMode = 1;
  host.MenuChecked[MenuItem::AutoAdvance] = true;
  // Called directly and not through a tick, so neither the guard countdown nor a state handler
  // changes what was set up.
  testing::Probe(*form).InputState().CheckKey();
  EXPECT_EQ(testing::Probe(*form).InputState().CtrlKey, c.ctrl);
  EXPECT_EQ(testing::Probe(*form).InputState().ReturnKey, c.ret);
  EXPECT_EQ(testing::Probe(*form).InputState().SpaceKey, c.space);
  EXPECT_EQ(testing::Probe(*form).InputState().UpKey, c.up);
  EXPECT_EQ(testing::Probe(*form).InputState().DownKey, c.down);
  // One flag of any kind ends auto mode and clears the menu mark, including the Ctrl flag that
  // skipping raises with no key held.
  const bool any = c.ctrl || c.ret || c.space || c.up || c.down;
  EXPECT_EQ(form->RunState().AutoMode, any ? 0 : 1);
  EXPECT_EQ(host.MenuChecked[MenuItem::AutoAdvance], !any);
  // The latches are used up by one check; a click left pending would count again in the next tick.
  EXPECT_EQ(testing::Probe(*form).InputState().ClickPending +
                testing::Probe(*form).InputState().WheelUpPending +
                testing::Probe(*form).InputState().WheelDownPending,
            0);
}

const std::set<HostKey> kAllKeys = {HostKey::Ctrl, HostKey::Return, HostKey::Space, HostKey::Up,
                                    HostKey::Down};

// The guard holds back held keys other than Ctrl. Latched input passes even with a guard of 5: the
// click counts as Return and the wheel as Up or Down.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckKeyTest,
    ::testing::Values(
        KeyCase{"Nothing", {}, 0, false, false, false, false, 0, 0, 0, 0, 0},
        KeyCase{"AllKeysNoGuard", kAllKeys, 0, false, false, false, false, 1, 1, 1, 1, 1},
        KeyCase{"GuardFiltersAllButCtrl", kAllKeys, 3, false, false, false, false, 1, 0, 0, 0, 0},
        KeyCase{"LatchesIgnoreGuard", {}, 5, true, true, true, false, 0, 1, 0, 1, 1},
        KeyCase{"SkipSetsCtrl", {}, 0, false, false, false, true, 1, 0, 0, 0, 0},
        KeyCase{"WheelDownOnly", {}, 0, false, false, true, false, 0, 0, 0, 0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameLoopTest, KeyGuardCountsDownToZero) {
  form->RunState().Enter(state::kHalt);
  testing::Probe(*form).InputState().KeyGuard = 2;
  form->DXTimer1Timer();
  EXPECT_EQ(testing::Probe(*form).InputState().KeyGuard, 1);
  form->DXTimer1Timer();
  // The third tick finds the guard at 0 already and must not take it below.
  form->DXTimer1Timer();
  EXPECT_EQ(testing::Probe(*form).InputState().KeyGuard, 0);
}

TEST_F(FrameLoopTest, LeftClickEndsSkippingOtherButtonsDoNothing) {
  form->RunState().SkipActive = 1;
  form->RunState().ReadSkipMode = 1;
  // false stands for a button other than the left one.
  form->FormMouseDown(false);
  EXPECT_EQ(testing::Probe(*form).InputState().ClickPending, 0);
  EXPECT_EQ(form->RunState().SkipActive, 1);
  form->FormMouseDown(true);
  EXPECT_EQ(testing::Probe(*form).InputState().ClickPending, 1);
  // The click both counts as input and ends the two kinds of skipping.
  EXPECT_EQ(form->RunState().SkipActive, 0);
  EXPECT_EQ(form->RunState().ReadSkipMode, 0);
}

TEST_F(FrameLoopTest, DelayPumpsAtLeastOnceAndWaitsPastTheDeadline) {
  struct Case {
    int32_t ms;
    int pumps;
    uint32_t slept;
  };
  // The loop ends once the clock is past the deadline: ten-millisecond steps.
  for (const Case& c : {Case{0, 1, 10}, Case{10, 2, 20}, Case{25, 3, 30}}) {
    const int pumps = host.MessagePumps;
    const uint32_t start = host.Now;
    Delay(host, host, form->RunState(), c.ms);
    EXPECT_EQ(host.MessagePumps - pumps, c.pumps) << c.ms;
    EXPECT_EQ(host.Now - start, c.slept) << c.ms;
  }
}

TEST_F(FrameLoopTest, CloseQueryAsksAndOnlyOkCloses) {
  // Gets past InitGame first and leaves the frame timer running, so its state after each answer
  // means something.
  form->DXTimer1Timer();
  host.QueryAnswers = {false};
  EXPECT_FALSE(form->FormCloseQuery());
  EXPECT_EQ(testing::Probe(*form).QueryForm().QueryResult, 0);
  // A refusal sets the frame loop going again, while the accepted close further down leaves it
  // stopped.
  EXPECT_TRUE(host.FrameTimer);
  ASSERT_EQ(host.Queries.size(), 1u);
  EXPECT_EQ(host.Queries[0], "ゲームを終了しますか？");

  host.QueryAnswers = {true};
  EXPECT_TRUE(form->FormCloseQuery());
  EXPECT_EQ(testing::Probe(*form).QueryForm().QueryResult, 1);
  EXPECT_FALSE(host.FrameTimer);
}

TEST_F(FrameLoopTest, CloseWhileTheQuestionIsOpenLeavesTheFrameLoopStopped) {
  form->DXTimer1Timer();
  // The close arrives while the question is still on screen. The query then returns false, which
  // would normally restart the timer, but a closed form must stay stopped.
  host.EventsInDialogs.push_back([&] { form->FormClose(); });
  EXPECT_FALSE(form->FormCloseQuery());
  EXPECT_TRUE(form->Closed());
  EXPECT_FALSE(host.FrameTimer);
  EXPECT_FALSE(form->DXTimer1Enabled());
}

TEST_F(FrameLoopTest, CloseAskedDuringAScriptThatNeverYieldsIsAnsweredAtTheNextTick) {
  // S5 = 77, then arithmetic and jumps for ever.
  testing::WriteScriptGame(
      dir.path(), {{1,
                    {testing::Instr(op::kAssign, 0x02, 5, 77), testing::Label("L"),
                     testing::Instr(op::kAdd, 0x01, 1, 1), testing::ToLabel(op::kJump, "L")}}});
  // A cap the script would reach within one tick if the clock did not end it
  // first: G1 counts rounds of two instructions, about half the cap then.
  const EngineLimits limits{.MaxInstrPerTick = 60000};
  // Starts the form again, because SetUp launched it on the empty game and without these limits.
  Launch(limits);
  // Each reading of the clock moves it on by one, so a script that never yields still runs out of
  // time within its tick.
  host.ClockStepPerRead = 1;
  Tick(2);  // InitGame, then the script
  const int16_t rounds = form->Records().GameVar(1);
  EXPECT_GT(rounds, 0);
  // At two instructions a round the cap allows about 30000 rounds, which still fits the 16-bit
  // variable. A count below 15000 means that time ended the tick.
  EXPECT_LT(rounds, limits.MaxInstrPerTick / 4) << "the tick ran on to the instruction cap";
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);

  // The close box as the host delivers it: between ticks, answered "ＯＫ".
  host.QueryAnswers = {true};
  // Queued for the message step of the next tick; the form closes only if the question is answered
  // with OK.
  host.PendingEvents.push_back([&] {
    if (form->FormCloseQuery()) form->FormClose();
  });
  Tick();
  EXPECT_EQ(host.Queries.size(), 1u);
  EXPECT_TRUE(form->Closed());
  EXPECT_EQ(form->Records().GameVar(1), rounds);  // nothing ran after the close
  const std::vector<uint8_t> sys = testing::ReadFileBytes(dir / "Save00.dat");
  ASSERT_EQ(sys.size(), sizeof(SystemStateRecord));
  // System variables are 16-bit cells from the start of the record, so number 5 lies at (5 - 1) *
  // 2 = 8. The value 77 shows that closing saved what the endless script had set.
  EXPECT_EQ(sys[8] | sys[9] << 8, 77);  // SysVar 5
}

TEST_F(FrameLoopTest, CloseDuringATickEndsItWithoutDispatch) {
  form->RunState().Enter(state::kInitGame);
  host.PendingEvents.push_back([&] { form->FormClose(); });
  form->DXTimer1Timer();
  // Had the handler run, the state would have moved on to kTaskScript, as it does in a normal
  // first tick.
  EXPECT_EQ(form->RunState().State(), state::kInitGame);
  EXPECT_FALSE(host.FrameTimer);
}

}  // namespace
}  // namespace torvane
