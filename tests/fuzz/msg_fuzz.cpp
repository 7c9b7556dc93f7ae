// Any bytes as MSG.dat (index folded, see fuzz_game.h) beside the fuzz game's
// other files: the example's script shows its pages and choices through a
// round of clicks and keys, then every kept page and the numbers around the
// ends of the index are read and rendered as a page and as a choice list.
// The kit lists the file too.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "core/errors.h"
#include "core/formats/message_file.h"
#include "core/game_files.h"
#include "dump.h"
#include "fuzz/fuzz_game.h"

using namespace torvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  game.WriteFile(kMessageFileName, fuzz::Unfold({data, size}, fuzz::MessageFold()));

  fuzz::EngineRun run(game.GameDir());
  if (run.Start()) {
    run.Play(32);
    std::vector<int> numbers = {-1, 0, kMaxMessageNo, kMaxMessageNo + 1};
    for (int n : fuzz::MessageFold().Entries) numbers.push_back(n + 1);
    MessageWindow& window = run.Form().MessageWindow();
    for (int n : numbers) {
      try {
        window.CreateMessage(n);
      } catch (const EngineFault&) {
        // A bad page is reported by the tick; the next page goes on.
      }
      try {
        window.CreateSelect(n);
      } catch (const EngineFault&) {
      }
    }
  }

  std::ostringstream listing;
  std::string error;
  kit::DumpFile(game.GameDir() / kMessageFileName, listing, error);
  return 0;
}
