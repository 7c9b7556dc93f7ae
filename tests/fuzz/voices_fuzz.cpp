// Any text as voices.txt: what parses must come back, name by name, from the
// voice table built from it, which holds at least the records asked for and
// no other names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/formats/voice_table.h"
#include "fuzz/fuzz_game.h"
#include "project.h"

using namespace torvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::map<int, std::string> voices;
  int records = 0;
  std::vector<kit::SourceError> errors;
  kit::ParseVoices({reinterpret_cast<const char*>(data), size}, "voices.txt", voices, records,
                   errors);
  if (!errors.empty()) return 0;

  const std::vector<uint8_t> table = WriteVoiceTable(voices, records);
  fuzz::Require(table.size() >= static_cast<size_t>(records) * kVoiceRecordSize,
                "the table is shorter than the records asked for");
  const int stored = static_cast<int>(table.size() / kVoiceRecordSize);
  for (int n = 1; n <= stored; ++n) {
    const auto named = voices.find(n);
    fuzz::Require(GetVoiceName(table, n) == (named == voices.end() ? "" : named->second),
                  "voice " + std::to_string(n) + " does not come back from the table");
  }
  return 0;
}
