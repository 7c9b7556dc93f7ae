// Any bytes as VFN.dat: every record's voice name and the file it names,
// which must lie inside the game directory, whatever the record holds. The
// kit lists the table and checks the fuzz game with it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "check.h"
#include "core/file_io.h"
#include "core/formats/voice_table.h"
#include "core/game_files.h"
#include "dump.h"
#include "fuzz/fuzz_game.h"

namespace fs = std::filesystem;
using namespace torvane;

namespace {

bool Inside(const fs::path& dir, const fs::path& path) {
  const fs::path rel = path.lexically_normal().lexically_relative(dir.lexically_normal());
  return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const fuzz::FuzzGame& game = fuzz::FuzzGame::Get();
  const std::span<const uint8_t> table(data, size);
  const int records = static_cast<int>(size / kVoiceRecordSize);
  for (int n = -1; n <= records + 1; ++n) {
    const std::string name = GetVoiceName(table, n);
    fuzz::Require(name.size() <= kVoiceRecordSize && name.find('\0') == std::string::npos,
                  "voice " + std::to_string(n) + ": a name of " + std::to_string(name.size()) +
                      " bytes or with a zero byte");
    const std::string file = GetVoiceFileName(table, n);
    fuzz::Require(file == (name.empty() ? "NoData" : name) + ".wav",
                  "voice " + std::to_string(n) + ": file name '" + file + "'");
    const fs::path path = ResolveGamePath(game.GameDir(), "VOICE/" + file);
    fuzz::Require(
        path.empty() || Inside(game.GameDir(), path),
        "voice " + std::to_string(n) + " names " + path.string() + ", outside the game directory");
  }

  game.WriteFile(kVoiceTableName, table);
  std::ostringstream listing;
  std::string error;
  kit::DumpFile(game.GameDir() / kVoiceTableName, listing, error);
  kit::CheckGame(game.GameDir());
  return 0;
}
