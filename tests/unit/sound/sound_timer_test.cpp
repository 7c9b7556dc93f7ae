// The sound timer's counts over a run of any length.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <limits>

#include "form/form1.h"
#include "project.h"
#include "support/engine_fixture.h"
#include "support/kit_fixture.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

class SoundTimerTest : public testing::EngineTest {
 protected:
  SoundTimerTest() { programDir = dir / "g"; }
};

TEST_F(SoundTimerTest, APageLeftWaitingForWeeksStillAutoAdvances) {
  const fs::path project = dir / "p";
  testing::WriteMinimalProject(project);
  std::ofstream(project / "scripts" / "0001.tvs") << "msg 1\nset g5 1\nhalt\n";
  std::ofstream(project / "messages.txt") << "@1\nまつ\n";
  const auto errors = kit::BuildGame(project, programDir);
  ASSERT_TRUE(errors.empty()) << errors[0].Text();
  Launch();
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);

  // Auto-advance off, the page has waited some 24.8 days of 100 ms beats; the
  // marker's frame count has run as long.
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  form->RunState().AutoTimer = kMax - 250;
  form->RunState().AnimTick = kMax - 2;
  for (int beat = 0; beat < 5; ++beat) form->SoundTimerTimer();
  EXPECT_EQ(form->RunState().AutoTimer, kMax);

  // Switched on now, the long-due page goes on at the next tick.
  form->MenuPicked(MenuItem::AutoAdvance);
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  Tick();
  EXPECT_EQ(form->Records().GameVar(5), 1);
}

}  // namespace
}  // namespace torvane
