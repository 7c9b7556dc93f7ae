// Going back one page beside loading a slot file, and what the kept pages take
// in memory. Each page of the game below shows another background, so that
// every step back decodes a picture, as a load does.
#include <benchmark/benchmark.h>

#include <string>

#include "form/form1.h"
#include "project.h"
#include "support/engine_probe.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane {
namespace {

using namespace torvane::testing;

constexpr const char* kScript =
    "label TITLE\n"
    "  title\n"
    "  bgm 1 1 0\n"
    "  chara1 200 1\n"
    "label LOOP\n"
    "  add g2 1\n"
    "  bg 100\n"
    "  update 0 0\n"
    "  msg \"青い背景のページです。\" \"二行目もあります。\"\n"
    "  bg 101\n"
    "  update 0 0\n"
    "  msg \"茶色い背景のページです。\" \"二行目もあります。\"\n"
    "  jump LOOP\n";

// A game at its first page, typed out at once.
class Game {
 public:
  Game() {
    const std::filesystem::path project = dir / "p";
    WriteMinimalProject(project);
    WriteText(project / "graphics.txt",
              "100 solid:6080B0:640x480 jpeg\n"
              "101 solid:C09060:640x480 jpeg\n"
              "200 solid:30C030:200x300 mask=solid:FFFFFF:200x300\n");
    WriteText(project / "scripts" / "0001.tvs", kScript);
    WriteFileBytes(project / "sound" / "M01.wav", SilentWav(4000));
    ok = kit::BuildGame(project, dir / "g").empty();
    if (!ok) return;
    form = std::make_unique<TForm1>(host, dir / "g");
    form->FormCreate();
    ok = host.Errors.empty() && TickUntil(state::kWaitTitleMenu);
    form->Records().SystemState.MsgSpeedNormal = 0;
    host.CursorMain = {550, 230};  // the new-game button
    form->FormMouseDown(true);
    ok = ok && TickUntil(state::kWaitMessage);
    form->DXTimer1Timer();
  }
  bool TickUntil(EngineState engineState) {
    for (int i = 0; i < 2000; ++i) {
      form->DXTimer1Timer();
      if (form->RunState().State() == engineState) return true;
    }
    return false;
  }
  // Clicks on to the next page and lets it wait for a tick.
  bool NextPage() {
    for (int i = 0; i < 40 && form->RunState().State() == state::kWaitMessage; ++i) {
      form->FormMouseDown(true);
      form->DXTimer1Timer();
    }
    const bool waits = TickUntil(state::kWaitMessage);
    form->DXTimer1Timer();
    return waits;
  }

  TempDir dir;
  TestHost host;
  std::unique_ptr<TForm1> form;
  bool ok = false;
};

void BM_RollBackOnePage(benchmark::State& st) {
  Game g;
  if (!g.ok || !g.NextPage()) {
    st.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : st) {
    if (!testing::Probe(*g.form).RollBack().StepBack()) {
      st.SkipWithError("refused");
      return;
    }
    st.PauseTiming();
    const bool on = g.NextPage();
    st.ResumeTiming();
    if (!on) {
      st.SkipWithError("the game did not go on");
      return;
    }
  }
}
BENCHMARK(BM_RollBackOnePage)->Unit(benchmark::kMillisecond);

// What a load from the menu does before its fade: the slot file read, and the
// layers, the music and the script restored.
void BM_LoadSlotFile(benchmark::State& st) {
  Game g;
  if (!g.ok) {
    st.SkipWithError("the game did not start");
    return;
  }
  g.host.CommentAnswers = {u"比べる"};
  g.form->SlotPicked(SlotList::Save, 1);
  if (!g.NextPage()) {
    st.SkipWithError("the game did not go on");
    return;
  }
  for (auto _ : st) {
    testing::Probe(*g.form).SaveLoadMenus().Load(1);
    testing::Probe(*g.form).SaveLoadMenus().RestoreGame();
    st.PauseTiming();
    g.form->RunState().Enter(state::kWaitMessage);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_LoadSlotFile)->Unit(benchmark::kMillisecond);

// The memory of 100 kept pages, in bytes, as a counter.
void BM_HundredPagesKept(benchmark::State& st) {
  Game g;
  if (!g.ok) {
    st.SkipWithError("the game did not start");
    return;
  }
  for (auto _ : st) {
    st.PauseTiming();
    testing::Probe(*g.form).RollBack().Forget();
    st.ResumeTiming();
    for (int page = 0; page < 100; ++page) {
      if (!g.NextPage()) {
        st.SkipWithError("the game did not go on");
        return;
      }
    }
  }
  st.counters["pages"] = static_cast<double>(testing::Probe(*g.form).RollBack().Pages());
  st.counters["bytes"] = static_cast<double>(testing::Probe(*g.form).RollBack().MemoryBytes());
}
BENCHMARK(BM_HundredPagesKept)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace torvane

BENCHMARK_MAIN();
