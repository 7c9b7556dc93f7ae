// Any bytes as GRP.ifx (index folded, see fuzz_game.h) beside the fuzz
// game's other files: the start-up loads the message frame and the parts
// sheet, the example's script puts its pictures on the layers through a round
// of clicks and keys, then every kept graphic is loaded into every kind of
// layer and a saved scene is restored over them. The kit lists the archive
// too, decoding each picture with its own readers.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "core/engine_graphics.h"
#include "core/errors.h"
#include "core/game_files.h"
#include "dump.h"
#include "fuzz/fuzz_game.h"
#include "support/engine_probe.h"

using namespace torvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  game.WriteFile(kGraphicsArchiveName, fuzz::Unfold({data, size}, fuzz::GraphicsFold()));

  fuzz::EngineRun run(game.GameDir());
  if (run.Start()) {
    run.Play(24);
    Layers& layers = torvane::testing::Probe(run.Form()).Layers();
    const std::vector<int>& numbers = fuzz::GraphicsFold().Entries;
    for (int kind : {kBackgroundLayer, kChara1Layer, kChara2Layer, kMessageFrame, kPartsSheet}) {
      for (int n : numbers) {
        try {
          layers.ReadGraphic(kind, n);
        } catch (const EngineFault&) {
          // A bad picture is reported by the tick; the next load goes on.
        }
      }
    }
    GameStateRecord& scene = run.Form().Records().GameState;
    scene.BgNo = numbers[0];
    scene.Chara1No = numbers[1];
    scene.Chara2No = numbers[numbers.size() - 1];
    try {
      layers.RestoreGraphic();
    } catch (const EngineFault&) {
    }
    layers.CreateCompBmp();
    run.Play(8);
  }

  std::ostringstream listing;
  std::string error;
  kit::DumpFile(game.GameDir() / kGraphicsArchiveName, listing, error);
  return 0;
}
