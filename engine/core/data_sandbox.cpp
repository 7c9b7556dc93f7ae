/*
 * Builds a temporary folder that stands in for the game folder, linking the writable data files,
 * copying the others and removing the folder on failure.
 */
#include "core/data_sandbox.h"

#include <stdlib.h>
#include <unistd.h>

#include "core/file_io.h"
#include "core/game_files.h"

namespace torvane {

std::filesystem::path MakeDataSandbox(const std::filesystem::path& gameDir, const char* prefix,
                                      std::string& error) {
  namespace fs = std::filesystem;
  // mkdtemp replaces the six X characters in place, so pattern then holds the real name.
  std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    error = "cannot make a temporary directory";
    return {};
  }
  const fs::path dir = pattern;
  std::error_code ec;
  for (const char* name :
       {kScriptArchiveName, kGraphicsArchiveName, kMessageFileName, kVoiceTableName}) {
    const fs::path source = ResolveGamePath(gameDir, name);
    if (!FileExists(source)) continue;  // the engine's start-up reports what it misses
    if (::access(source.c_str(), W_OK) == 0) {
      // A relative target would resolve against the temporary folder.
      fs::create_symlink(fs::absolute(source), dir / name, ec);
    } else {
      fs::copy_file(source, dir / name, ec);
    }
    if (ec) {
      // The message is built first, because remove_all overwrites ec.
      error = source.string() + ": " + ec.message();
      fs::remove_all(dir, ec);
      return {};
    }
  }
  return dir;
}

}  // namespace torvane
