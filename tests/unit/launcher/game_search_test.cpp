#include "launcher/game_search.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace torvane::launcher {
namespace {

using testing::TempDir;
using testing::WriteText;

TEST(ModeLetter, OnlyModeNIsGuarded) {
  struct Case {
    const char* name;
    std::optional<std::string_view> parameter;
    char letter;
    bool guarded;
  };
  const Case cases[] = {
      {"NoParameter", std::nullopt, 'N', true},
      {"UpperN", "/N", 'N', true},
      {"LowerN", "/n", 'N', true},
      {"OtherLetter", "/x", 'X', false},
      {"OneCharacterHasNoLetter", "N", '\0', false},
      {"EmptyHasNoLetter", "", '\0', false},
      // Only the second character counts, whatever stands before or after it.
      {"AnySwitchSign", "-n", 'N', true},
      {"LongerParameter", "/nx", 'N', true},
      {"LetterFirstIsNotTheMode", "n/", '/', false},
      // The second byte of a multi-byte character is no letter.
      {"MultiByteCharacter", "\xc3\xb1", '\xb1', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModeLetter(c.parameter), c.letter);
    EXPECT_EQ(IsGuarded(ModeLetter(c.parameter)), c.guarded);
  }
}

enum class Place { None, Current, Install };

TEST(FindGame, StartsFromTheInstalledDirectoryFirstThenTheCurrentOne) {
  struct Case {
    const char* name;
    bool currentHoldsEngine;
    const char* installPath;  // relative to the temporary directory; nullptr: empty
    Place start;
  };
  // In the temporary directory: game/ holds the engine, empty/ holds nothing,
  // file is a plain file, and dir/ holds a directory named like the engine.
  const Case cases[] = {
      {"NothingAnywhere", false, nullptr, Place::None},
      {"SettingNamesDirectoryWithoutEngine", false, "empty", Place::None},
      {"SettingNamesMissingDirectory", false, "gone", Place::None},
      {"DirectoryNamedLikeEngineIsNoEngine", false, "dir", Place::None},
      {"InstalledOnly", false, "game", Place::Install},
      {"InstalledWithTrailingSlash", false, "game/", Place::Install},
      {"InstalledWinsOverCurrent", true, "game", Place::Install},
      {"CurrentWhenNoSetting", true, nullptr, Place::Current},
      {"CurrentWhenSettingNamesMissingDirectory", true, "gone", Place::Current},
      {"CurrentWhenSettingNamesAFile", true, "file", Place::Current},
      // The engine is where it is: never started from a directory without it.
      {"CurrentWhenSettingNamesDirectoryWithoutEngine", true, "empty", Place::Current},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    WriteText(root / "game" / kEngineName, "engine");
    std::filesystem::create_directories(root / "empty");
    std::filesystem::create_directories(root / "dir" / kEngineName);
    WriteText(root / "file", "not a directory");
    const std::filesystem::path current = root / "current";
    std::filesystem::create_directories(current);
    if (c.currentHoldsEngine) WriteText(current / kEngineName, "engine");
    const std::string installPath = c.installPath ? (root / c.installPath).string() : "";

    const GameSearch game = FindGame(current, installPath);

    const std::filesystem::path expected = c.start == Place::Install
                                               ? std::filesystem::path(installPath)
                                           : c.start == Place::Current ? current
                                                                       : std::filesystem::path();
    EXPECT_EQ(game.Found, c.start != Place::None);
    EXPECT_EQ(game.StartDir, expected);
  }
}

TEST(FindGame, AnEmptySettingIsNotTheCurrentDirectory) {
  // The process's own current directory holds the engine, but the directory
  // the launcher was started in does not: an empty setting must not be read
  // as ".", which would find it there.
  TempDir root;
  WriteText(root / "cwd" / kEngineName, "engine");
  std::filesystem::create_directories(root / "started-in");
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(root / "cwd");
  const GameSearch game = FindGame(root / "started-in", "");
  std::filesystem::current_path(saved);
  EXPECT_FALSE(game.Found);
}

}  // namespace
}  // namespace torvane::launcher
