// The launcher's decisions, free of widgets: whether this start is guarded
// against a second one, and where the engine is started from.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::launcher {

// The engine's executable, looked for beside the game's data files.
inline constexpr const char* kEngineName = "Torvane";
// The single-instance guard of the launcher; the engine has its own.
inline constexpr const char* kInstanceGuard = "ZENNO_Setup";

// The upper-cased second character of the first parameter (the letter after
// a switch sign, as in /N), 'N' with no parameter. A parameter shorter than
// two characters has no letter and yields '\0'.
char ModeLetter(std::optional<std::string_view> firstParameter);

// Only mode N checks for, and takes, the single-instance guard.
inline bool IsGuarded(char modeLetter) {
  return modeLetter == 'N';
}

struct GameSearch {
  bool Found = false;
  // Where the engine is started from, the current directory of its start.
  std::filesystem::path StartDir;
};

// The game is found when the current directory or `installPath` holds the
// engine. It starts from `installPath` whenever that holds the engine, even
// when the current directory holds one too; otherwise from the current
// directory, the only place that has it.
GameSearch FindGame(const std::filesystem::path& currentDir, const std::string& installPath);
// The same with several settings, in order: the first one that holds the
// engine is where it starts; the current directory only when none does.
GameSearch FindGame(const std::filesystem::path& currentDir,
                    const std::vector<std::string>& installPaths);

// Where an install of Start at `startProgram` (PREFIX/bin/Start) keeps the
// setting that names its game: PREFIX/etc/xdg/QUELLAN/Torvane.conf, so that
// an install under any prefix finds its game without a system file. (The
// /usr install keeps it in /etc/xdg, read as the system settings.)
std::filesystem::path SettingsBesideInstall(const std::filesystem::path& startProgram);

}  // namespace torvane::launcher
