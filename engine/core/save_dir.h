// Where the files that the engine writes live: the system file, the slot
// files and whatever is kept beside them. The game's data files are always
// read beside the engine; its saves lie there too when the player may write
// there, and otherwise (a game installed for the whole system) in a folder of
// the player's own, one per installed game.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace torvane {

// What the choice looks at, so that a test can decide it without a real
// read-only folder: whether the player may create files in a folder, whether
// the player may write an existing file, and the environment.
struct SaveDirProbe {
  std::function<bool(const std::filesystem::path&)> CanCreateIn;
  std::function<bool(const std::filesystem::path&)> CanWrite;
  std::function<std::string(const char*)> Env;  // empty when unset
  // Where ~ is when HOME is unset.
  std::function<std::string()> HomeFallback;
};
// The running process's view: access(2), getenv and the password database.
const SaveDirProbe& SystemSaveDirProbe();

// The player's own folder for the game in `programDir`:
// $XDG_DATA_HOME/torvane/NAME (~/.local/share without XDG_DATA_HOME), where
// NAME is the game folder's full path, readable and distinct for every folder.
std::filesystem::path UserSaveDir(const std::filesystem::path& programDir,
                                  const SaveDirProbe& probe = SystemSaveDirProbe());

// Beside the engine when the player may create files in `programDir`, or
// when a system file there is one the player may write (a packaged game
// whose save files were made writable in place); otherwise UserSaveDir.
std::filesystem::path ChooseSaveDir(const std::filesystem::path& programDir,
                                    const SaveDirProbe& probe = SystemSaveDirProbe());

// Creates `dir` and any missing parent, each new folder readable by the
// player alone. Failures are left to the first write, which reports them.
void MakeSaveDir(const std::filesystem::path& dir);

}  // namespace torvane
