// Any text as a script source: what assembles must list and assemble again to
// the same records, and go through the archive unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assembler.h"
#include "core/formats/script_archive.h"
#include "fuzz/fuzz_game.h"

using namespace torvane;

// Takes the text through two round trips, one by way of its listing and one by way of an archive;
// rejected text is an ordinary outcome and ends the input early.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const kit::AssembledScript script = kit::AssembleScript(text, "fuzz.tvs");
  if (!script.ok()) return 0;

  const std::string listing = kit::DisassembleScript(script.Records);
  const kit::AssembledScript again = kit::AssembleScript(listing, "listing.tvs");
  // The message is built even when the check holds, so the conditional keeps front() away from an
  // empty error list.
  fuzz::Require(again.ok(), "the listing does not assemble: " +
                                (again.ok() ? "" : again.Errors.front().Text()) + "\n" + listing);
  fuzz::Require(fuzz::SameRecords(again.Records, script.Records),
                "the listing assembles to other records:\n" + listing);

  // Written and read back under the same number, 1.
  const std::vector<uint8_t> archive = WriteScriptArchive({{1, script.Records}});
  std::vector<ScriptInstr> body;
  fuzz::Require(ReadScriptBody(archive, 1, body) && fuzz::SameRecords(body, script.Records),
                "the archive does not give back the script");
  return 0;
}
