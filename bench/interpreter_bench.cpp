// The interpreter's instruction rate on an arithmetic-and-jump loop. The
// argument is how many records lie before the loop's label: the label search
// scans the buffer from record 0, so a far label costs more per jump.
#include <benchmark/benchmark.h>

#include <chrono>

#include "form/form1.h"
#include "support/script_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane {
namespace {

using namespace torvane::testing;

constexpr int kRounds = 10000;

// The program's clock is a real one, and reading it costs time; the scripted
// host's stands still, so the bench reads a real clock instead.
class SteadyClockHost : public TestHost {
 public:
  uint32_t TickCount() override {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  }
};

void BM_ArithmeticJumpLoop(benchmark::State& st) {
  const int padding = static_cast<int>(st.range(0));
  Script s = {Instr(0x501, 0x01, 1, 0), Instr(0x501, 0x01, 2, 0), ToLabel(0x601, "LOOP")};
  for (int i = 0; i < padding; ++i) s.push_back(Instr(0x7E01, 0, 0, 0, i, 0));
  s.push_back(Label("LOOP"));
  s.push_back(Instr(0x502, 0x01, 1, 1));                  // G1 += 1
  s.push_back(Instr(0x504, 0x01, 2, 3));                  // G2 *= 3
  s.push_back(Instr(0x502, 0x05, 2, 1));                  // G2 += G1
  s.push_back(ToLabel(0x613, "LOOP", 0x01, 1, kRounds));  // while G1 < kRounds
  s.push_back(End());
  const int64_t perPass = 4 + 4 * static_cast<int64_t>(kRounds);

  TempDir dir;
  SteadyClockHost host;
  TForm1 form(host, dir.path());
  WriteScriptGame(dir.path(), {{1, s}});
  form.FormCreate();
  if (!host.Errors.empty()) {
    st.SkipWithError("start-up failed");
    return;
  }
  form.RunState().Enter(state::kTaskScript);
  form.Records().ScriptPos() = -1;

  for (auto _ : st) {
    // One pass of the loop, up to the end instruction; a pass the tick's time
    // budget cut goes on in the next call, as in the next tick.
    do {
      form.ScriptRunner().TaskScript();
    } while (form.Records().ScriptPos() != -1);
    benchmark::DoNotOptimize(form.Records().GameState.GameVar[1]);
  }
  if (form.Records().GameVar(1) != kRounds) st.SkipWithError("the loop did not run to its end");
  st.SetItemsProcessed(st.iterations() * perPass);
}
BENCHMARK(BM_ArithmeticJumpLoop)->Arg(0)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace torvane
