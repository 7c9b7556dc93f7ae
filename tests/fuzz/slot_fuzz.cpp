// Any bytes as a slot file, Save01.dat: read for the load preview and its
// time, then into the running game as a load does: the script it names, the
// pictures of its scene, and a round of ticks from its position. The kit
// lists it too.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "core/engine_state.h"
#include "core/errors.h"
#include "dump.h"
#include "fuzz/fuzz_game.h"
#include "support/engine_probe.h"

using namespace torvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  const std::string name = SlotFiles::SlotFileName(1);
  game.WriteFile(name, {data, size});

  fuzz::EngineRun run(game.GameDir());
  if (run.Start()) {
    TForm1& form = run.Form();
    testing::Probe(form).SlotFiles().Load(1, form.Records().PreviewState);
    testing::Probe(form).SlotFiles().GetSaveFileTime(1);
    if (testing::Probe(form).SlotFiles().Load(1, form.Records().GameState).ok()) {
      form.ScriptRunner().ReadScript(form.Records().CurScript());
      bool restored = true;
      try {
        testing::Probe(form).Layers().RestoreGraphic();
      } catch (const EngineFault&) {
        restored = false;  // as in a tick: the game stops here
      }
      if (restored) {
        form.RunState().Enter(state::kTaskScript);
        run.Play(24);
      }
    }
  }

  std::ostringstream listing;
  std::string error;
  kit::DumpFile(game.GameDir() / name, listing, error);
  return 0;
}
