// DispEffect_01 and TABitmap::DrawAlpha.
#include <gtest/gtest.h>

#include <cstring>

#include "form/form1.h"
#include "graphics/compositor.h"
#include "graphics/pixel_kernels.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/grp_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::PatternPicture;

// The wanted weights equal the elapsed time as a whole percentage of the duration, at least 1,
// times 256 / 100 rounded down and held to 255. So 19 of 1000 is 1% and gives 2, 20 is 2% and
// gives 5, 999 is 99% and gives 253, and 1000 would give 256 but stays at 255.
TEST(FadeWeight, FollowsElapsedTime) {
  struct Case {
    uint32_t elapsed;
    int32_t duration;
    unsigned want;
  } cases[] = {{0, 1000, 2},      {10, 1000, 2},    {19, 1000, 2},
               {20, 1000, 5},     {500, 1000, 128}, {999, 1000, 253},
               {1000, 1000, 255}, {250, 500, 128},  {5000, 10000, 128}};
  for (const Case& c : cases) {
    EXPECT_EQ(FadeWeight(c.elapsed, c.duration), c.want) << c.elapsed << "/" << c.duration;
  }
}

// Old screen, strip and new scene are patterns with different seeds, so a frame built from the
// wrong surface doesn't match. Time moves only when a test sets host.Now, which makes each frame's
// weight exact.
class TransitionTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::WriteEmptyGame(dir.path());
    // The surfaces are replaced after the launch because the probe needs the running form; a
    // failed launch stops here instead of going on to use it.
    ASSERT_NO_FATAL_FAILURE(Launch());
    testing::Probe(*form).Surfaces().ScreenBmp =
        PatternPicture(640, 480, 1);  // old screen, with a message window
    testing::Probe(*form).Surfaces().UnderStripBmp = PatternPicture(640, 120, 2);
    testing::Probe(*form).Surfaces().CompBmp = PatternPicture(640, 480, 3);  // the new scene
    form->Records().SystemState.EffectOn = 1;
    form->Records().GameState.FxSkippable = 1;
    // 0xEE marks the output as untouched, so a tick that draws nothing can be told from one that
    // draws.
    host.MainImage.Fill(0xEE);
  }

  // The frame for weight a: each byte is (new * a + old * (256 - a)) / 256,
  // rounded down.
  Surface Expected(unsigned a) {
    // The old picture is built anew rather than read from ScreenBmp, which takes over each drawn
    // frame. Every weight therefore mixes with the original screen, not with the previous frame.
    Surface old = PatternPicture(640, 480, 1);
    // The strip replaces the bottom 120 rows (360 to 479), each 640 * 3 = 1920 bytes, so the
    // message window is absent from the fade's starting picture.
    std::memcpy(old.Row(360), testing::Probe(*form).Surfaces().UnderStripBmp.Data(), 120 * 1920);
    Surface out(640, 480, PixelFormat::Bgr24);
    // With a = 128, new 200 and old 100 give (25600 + 12800) >> 8 = 150.
    for (size_t i = 0; i < out.ByteSize(); ++i) {
      out.Data()[i] = static_cast<uint8_t>(
          (testing::Probe(*form).Surfaces().CompBmp.Data()[i] * a + old.Data()[i] * (256 - a)) >>
          8);
    }
    return out;
  }

  bool Shows(const Surface& s) {
    return std::memcmp(host.MainImage.Data(), s.Data(), s.ByteSize()) == 0;
  }
};

TEST_F(TransitionTest, RunsOnTheClockAndEndsOnTheSceneExactly) {
  const uint32_t start = host.Now;
  form->Transition().StartTransition(1000, state::kHalt);
  EXPECT_EQ(form->RunState().State(), state::kDispEffect);

  host.Now = start + 700;  // the first tick ignores the time
  form->Transition().DispEffect_01();
  EXPECT_EQ(form->Transition().FxFrame, 1);
  EXPECT_EQ(host.MainImage.Row(0)[0], 0xEE);  // nothing drawn
  EXPECT_EQ(host.MainImage.Row(479)[1919], 0xEE);

  // The clock is set back from 700 to 500 on purpose: weight 128 is half of 1000 counted from
  // StartTransition, so the first tick must not have moved the starting time.
  host.Now = start + 500;
  form->Transition().DispEffect_01();
  EXPECT_TRUE(Shows(Expected(128)));
  EXPECT_EQ(std::memcmp(testing::Probe(*form).Surfaces().ScreenBmp.Data(), host.MainImage.Data(),
                        640 * 480 * 3),
            0);

  host.Now = start + 1000;  // exactly at the end: still a frame, weight 255
  form->Transition().DispEffect_01();
  EXPECT_TRUE(Shows(Expected(255)));
  EXPECT_EQ(form->RunState().State(), state::kDispEffect);
  EXPECT_EQ(form->Transition().FxFrame, 3);

  // One past the duration ends the fade with the exact scene, which weight 255 can't reach. The
  // finishing tick isn't counted, so FxFrame stays at 3.
  host.Now = start + 1001;
  form->Transition().DispEffect_01();
  EXPECT_TRUE(Shows(testing::Probe(*form).Surfaces().CompBmp));
  EXPECT_EQ(std::memcmp(testing::Probe(*form).Surfaces().ScreenBmp.Data(),
                        testing::Probe(*form).Surfaces().CompBmp.Data(), 640 * 480 * 3),
            0);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
  EXPECT_EQ(form->Transition().FxFrame, 3);
}

// A skip needs FxSkippable to be exactly 1 and at least one of effects off, Ctrl or SkipActive.
// The clock stands still during the table, so no case can finish by running out of time.
TEST_F(TransitionTest, SkipRules) {
  struct Case {
    const char* name;
    uint8_t skippable, effectOn, ctrl, skip;
    bool finishesAtOnce;
  } cases[] = {
      {"effects off", 1, 0, 0, 0, true},
      {"ctrl held", 1, 1, 1, 0, true},
      {"message skip", 1, 1, 0, 1, true},
      {"nothing asks", 1, 1, 0, 0, false},
      {"not skippable, effects off and ctrl", 0, 0, 1, 1, false},
      {"skippable is only 1", 2, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    // Without this refill, the scene left by a case that finished would make a later unfinished
    // case look as if it had shown it.
    host.MainImage.Fill(0xEE);
    form->Records().GameState.FxSkippable = c.skippable;
    form->Records().SystemState.EffectOn = c.effectOn;
    testing::Probe(*form).InputState().CtrlKey = c.ctrl;
    form->RunState().SkipActive = c.skip;
    form->Transition().StartTransition(2000, state::kHalt);
    form->Transition().DispEffect_01();
    EXPECT_EQ(form->RunState().State(), c.finishesAtOnce ? state::kHalt : state::kDispEffect)
        << c.name;
    EXPECT_EQ(Shows(testing::Probe(*form).Surfaces().CompBmp), c.finishesAtOnce) << c.name;
  }
  // Ctrl in the middle of a skippable fade ends it on the next tick.
  form->Records().GameState.FxSkippable = 1;
  form->Records().SystemState.EffectOn = 1;
  testing::Probe(*form).InputState().CtrlKey = form->RunState().SkipActive = 0;
  form->Transition().StartTransition(2000, state::kHalt);
  form->Transition().DispEffect_01();
  host.Now += 100;
  form->Transition().DispEffect_01();
  EXPECT_EQ(form->RunState().State(), state::kDispEffect);
  // Only 100 of 2000 has passed and the clock doesn't move again, so the key alone ends the fade.
  testing::Probe(*form).InputState().CtrlKey = 1;
  form->Transition().DispEffect_01();
  EXPECT_EQ(form->RunState().State(), state::kHalt);
  EXPECT_TRUE(Shows(testing::Probe(*form).Surfaces().CompBmp));
}

TEST_F(TransitionTest, TicksAfterAPauseFinishAndTheFrameLoopDispatchesTheFade) {
  form->Transition().StartTransition(1000, state::kHalt);
  form->DXTimer1Timer();  // first tick
  EXPECT_EQ(form->Transition().FxFrame, 1);
  // 60000 is far beyond the duration of 1000, so a single late tick goes straight to the scene and
  // the next state.
  host.Now += 60000;  // the application was inactive
  form->DXTimer1Timer();
  EXPECT_EQ(form->RunState().State(), state::kHalt);
  EXPECT_TRUE(Shows(testing::Probe(*form).Surfaces().CompBmp));
}

TEST(DrawAlpha, EdgesAndClipping) {
  TABitmap src(Surface(PatternPicture(8, 4, 1)));
  EXPECT_EQ(src.Format(), PixelFormat::Bgra32);
  const TABitmap base(Surface(PatternPicture(8, 4, 2)));

  TABitmap dest = base;
  src.DrawAlpha(0, 0, 8, 4, dest, 0);
  EXPECT_EQ(std::memcmp(dest.Data(), base.Data(), base.ByteSize()), 0);
  src.DrawAlpha(0, 0, 8, 4, dest, 256);
  EXPECT_EQ(std::memcmp(dest.Data(), src.Data(), src.ByteSize()), 0);
  dest = base;
  src.DrawAlpha(8, 0, 8, 4, dest, 200);  // x at the width of dest: nothing
  EXPECT_EQ(std::memcmp(dest.Data(), base.Data(), base.ByteSize()), 0);

  // A rectangle larger than both is cut to them; the source starts at its origin.
  src.DrawAlpha(5, 2, 100, 100, dest, 256);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 5 && y >= 2;
      const uint8_t* want = inside ? src.Row(y - 2) + (x - 5) * 4 : base.Row(y) + x * 4;
      ASSERT_EQ(std::memcmp(dest.Row(y) + x * 4, want, 4), 0) << x << "," << y;
    }
  }
  // Negative positions start inside the source instead of before the row.
  dest = base;
  src.DrawAlpha(-3, -1, 8, 4, dest, 256);
  // Dest (0, 0) takes source (3, 1), which starts 3 * 4 = 12 bytes into its row. Five source
  // pixels remain, so the last three of the row, from byte 20, keep the base. Row 3 would need
  // source row 4, which doesn't exist, and stays whole.
  EXPECT_EQ(std::memcmp(dest.Row(0), src.Row(1) + 12, 5 * 4), 0);
  EXPECT_EQ(std::memcmp(dest.Row(0) + 20, base.Row(0) + 20, 12), 0);
  EXPECT_EQ(std::memcmp(dest.Row(3), base.Row(3), 32), 0);

  // A 24-bit destination is given the 32-bit format first.
  Surface plain = PatternPicture(8, 4, 3);
  src.DrawAlpha(0, 0, 8, 4, plain, 256);
  EXPECT_EQ(plain.Format(), PixelFormat::Bgra32);
  EXPECT_EQ(std::memcmp(plain.Data(), src.Data(), src.ByteSize()), 0);
}

}  // namespace
}  // namespace torvane
