// The engine's one door: each event the window system delivers reaches the
// handler of the window or subsystem it concerns, and nothing acts after the
// close.
#include "core/window_events.h"

#include <gtest/gtest.h>

#include "form/form1.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/script_fixture.h"

namespace torvane {
namespace {

// Starts an empty game completely, then sends events through Door(), which is the engine seen as
// its WindowEvents interface. The effects are read from the run state, the test host and the
// probe, so a test checks that the event arrived without calling the handler itself.
class WindowEventsTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::WriteEmptyGame(dir.path());
    Launch();
  }
  WindowEvents& Door() { return *form; }
};

TEST_F(WindowEventsTest, MouseDownReachesTheHandlerOfItsWindow) {
  // Each row gives a press and its three effects: whether a click is pending, whether skipping
  // stays on, and whether the window starts to be dragged. For the floating window x = 320 is
  // inside and x = 10 on the margin.
  const struct {
    const char* name;
    HostWindow window;
    MouseButton button;
    Point at;
    bool click, skipKept, moved;
  } cases[] = {
      {"main, left", HostWindow::Main, MouseButton::Left, {300, 200}, true, false, false},
      {"main, right", HostWindow::Main, MouseButton::Right, {300, 200}, false, true, false},
      {"main, middle", HostWindow::Main, MouseButton::Middle, {300, 200}, false, true, false},
      // The floating window's click leaves skipping on; its margins drag it.
      {"float, left inside", HostWindow::Float, MouseButton::Left, {320, 60}, true, true, false},
      {"float, left on the margin",
       HostWindow::Float,
       MouseButton::Left,
       {10, 60},
       false,
       true,
       true},
      {"float, right inside", HostWindow::Float, MouseButton::Right, {320, 60}, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are set again before each press. SkipActive starts at 1, so a 0 afterwards proves that
    // the press ended the skipping.
    testing::Probe(*form).InputState().ClickPending = 0;
    form->RunState().SkipActive = 1;
    host.SystemMoves.clear();
    Door().MouseDown(c.window, c.button, c.at);
    EXPECT_EQ(testing::Probe(*form).InputState().ClickPending, c.click ? 1 : 0);
    EXPECT_EQ(form->RunState().SkipActive, c.skipKept ? 1 : 0);
    EXPECT_EQ(host.SystemMoves.size(), c.moved ? 1u : 0u);
  }
}

// A turn sets a flag and not a count: -240 is two steps of 120 and still leaves 1 in
// WheelDownPending. A delta of 0 sets neither flag.
TEST_F(WindowEventsTest, WheelTurnsWaitForTheNextTickAsArrows) {
  const struct {
    HostWindow window;
    int delta;
    uint8_t up, down;
  } cases[] = {
      {HostWindow::Main, 120, 1, 0},  {HostWindow::Main, -120, 0, 1},
      {HostWindow::Float, 120, 1, 0}, {HostWindow::Float, -240, 0, 1},
      {HostWindow::Main, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.window == HostWindow::Main ? "main " : "float ") << c.delta);
    InputState& input = testing::Probe(*form).InputState();
    // Cleared for every row, since no tick runs here that would use up the flags.
    input.WheelUpPending = input.WheelDownPending = 0;
    Door().Wheel(c.window, c.delta);
    EXPECT_EQ(input.WheelUpPending, c.up);
    EXPECT_EQ(input.WheelDownPending, c.down);
  }
}

TEST_F(WindowEventsTest, TimersRunTheTickTheBeatAndTheFloatingWindowsKeyPoll) {
  Door().TimerFired(EngineTimer::Frame);  // the first tick: InitGame
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);

  form->RunState().AutoTimer = 300;
  Door().TimerFired(EngineTimer::Sound);
  // Compared with AutoTimer as it stands after the beat, not with 300, so the test holds whether
  // or not the beat changes the value.
  EXPECT_EQ(testing::Probe(*form).DebugWindow().AutoTimerText,
            std::to_string(form->RunState().AutoTimer));

  // The floating window is visible and Return is held, the setting in which the poll must report
  // the key. The next test uses the same setting after the close and expects nothing.
  host.FloatVisible = true;
  host.HeldKeys.insert(HostKey::Return);
  testing::Probe(*form).InputState().ReturnKey = 0;
  Door().TimerFired(EngineTimer::FloatKeys);
  EXPECT_EQ(testing::Probe(*form).InputState().ReturnKey, 1);
}

TEST_F(WindowEventsTest, CloseAsksOnlyWhileTheEngineRunsAndEndsEveryEvent) {
  // The answer is no: the question is asked once, the close is refused and the engine stays open.
  host.QueryAnswers = {false};
  EXPECT_FALSE(Door().CloseRequested());
  ASSERT_EQ(host.Queries.size(), 1u);
  EXPECT_FALSE(Door().Closed());

  Door().Close();
  EXPECT_TRUE(Door().Closed());
  // Closed: the close goes ahead without a question.
  EXPECT_TRUE(Door().CloseRequested());
  // Still the one question from before the close.
  EXPECT_EQ(host.Queries.size(), 1u);

  // The floating window's poll does nothing any more.
  host.FloatVisible = true;
  host.HeldKeys.insert(HostKey::Return);
  // Cleared so that a 1 below could only come from the poll.
  testing::Probe(*form).InputState().ReturnKey = 0;
  Door().TimerFired(EngineTimer::FloatKeys);
  EXPECT_EQ(testing::Probe(*form).InputState().ReturnKey, 0);
}

}  // namespace
}  // namespace torvane
