// Any bytes as SCR.ifx (index folded, see fuzz_game.h) beside the fuzz
// game's other files: the start-up loads script 1, the interpreter runs it
// with a small instruction cap through a round of clicks and keys. The kit
// lists the same archive, and the listing of every body it reads must
// assemble to that body again.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "assembler.h"
#include "core/formats/script_archive.h"
#include "core/game_files.h"
#include "dump.h"
#include "fuzz/fuzz_game.h"

namespace {

using namespace torvane;

void CheckListing(const std::vector<uint8_t>& file) {
  for (const ScriptArchiveReport& report : CheckScriptArchive(file)) {
    std::vector<ScriptInstr> body;
    if (!ReadScriptBody(file, report.Number, body)) continue;
    const std::string listing = kit::DisassembleScript(body);
    const kit::AssembledScript again = kit::AssembleScript(listing, "listing");
    fuzz::Require(again.ok(), "the listing of a script does not assemble:\n" +
                                  (again.ok() ? "" : again.Errors.front().Text()));
    fuzz::Require(fuzz::SameRecords(again.Records, body),
                  "the listing of a script assembles to other records");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  const std::vector<uint8_t> file = fuzz::Unfold({data, size}, fuzz::ScriptFold());
  game.WriteFile(kScriptArchiveName, file);

  fuzz::EngineRun run(game.GameDir(), 200);
  if (run.Start()) run.Play(48);

  std::ostringstream listing;
  std::string error;
  kit::DumpFile(game.GameDir() / kScriptArchiveName, listing, error);
  CheckListing(file);
  return 0;
}
