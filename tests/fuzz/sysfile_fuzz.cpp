// Any bytes as the system file Save00.dat: the start-up reads it, its
// settings, variables and read marks steer the example's script through a
// round of clicks, keys and the skip and auto menu items, and the close
// writes it back. The kit lists it too.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "dump.h"
#include "fuzz/fuzz_game.h"

using namespace torvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  game.WriteFile("Save00.dat", {data, size});

  fuzz::EngineRun run(game.GameDir());
  if (run.Start()) {
    run.Play(40);
    run.Form().FormClose();
  }

  std::ostringstream listing;
  std::string error;
  kit::DumpFile(game.GameDir() / "Save00.dat", listing, error);
  return 0;
}
