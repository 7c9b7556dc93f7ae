// Two installs, each with its own setting: the launcher of an install finds
// the game installed with it first, then the system's, then the current one.
#include <gtest/gtest.h>

#include "launcher/game_search.h"
#include "support/temp_dir.h"

namespace torvane::launcher {
namespace {

using testing::TempDir;
using testing::WriteText;

TEST(FindGame, TheFirstSettingThatHoldsTheEngineWins) {
  TempDir root;
  // All three directories hold the engine, so Found is true in every case below and only StartDir
  // tells which one was chosen.
  for (const char* game : {"own", "system", "current"}) {
    WriteText(root / game / kEngineName, "engine");
  }
  std::filesystem::create_directories(root / "empty");
  const std::string own = (root / "own").string(), system = (root / "system").string(),
                    empty = (root / "empty").string();
  struct Case {
    std::vector<std::string> settings;
    std::filesystem::path start;
  };
  // Position in the list decides, not the directory: {own, system} starts in own, {system, own} in
  // system. A setting that is empty or names a directory without the engine is passed over, and
  // current is reached only when no setting is left.
  for (const Case& c : {
           Case{{own, system}, own},
           Case{{empty, system}, system},
           Case{{"", system}, system},
           Case{{system, own}, system},
           Case{{empty, ""}, root / "current"},
           Case{{}, root / "current"},
       }) {
    const GameSearch game = FindGame(root / "current", c.settings);
    EXPECT_TRUE(game.Found);
    EXPECT_EQ(game.StartDir, c.start);
  }
  // Here the current directory lacks the engine too, so the search ends with nothing found.
  EXPECT_FALSE(FindGame(root / "empty", {empty, ""}).Found);
}

TEST(SettingsBesideInstall, LiesInThePrefixsOwnConfigurationFolder) {
  // The prefix is two levels above the program: /opt/torvane/bin/Start gives /opt/torvane, and
  // etc/xdg goes below that.
  EXPECT_EQ(SettingsBesideInstall("/home/pat/.local/bin/Start"),
            "/home/pat/.local/etc/xdg/QUELLAN/Torvane.conf");
  EXPECT_EQ(SettingsBesideInstall("/opt/torvane/bin/Start"),
            "/opt/torvane/etc/xdg/QUELLAN/Torvane.conf");
}

}  // namespace
}  // namespace torvane::launcher
