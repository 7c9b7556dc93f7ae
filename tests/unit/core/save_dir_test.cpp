// Where the saves live: beside the engine when the player may write there,
// else in a folder of the player's own, one per game folder.
#include "core/save_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFileBytes;

// A probe with a fixed environment and fixed answers.
struct FakeMachine {
  // The field order matters: tests fill this struct by position with the two answers and then the
  // environment.
  bool folderWritable = true;
  bool systemFileWritable = true;
  std::map<std::string, std::string> env;
  std::string passwdHome = "/home/from-passwd";

  // The lambdas hold a pointer to this object, so it must outlive the probe. They read the fields
  // at call time and ignore the path they are given.
  SaveDirProbe Probe() const {
    return {[this](const fs::path&) { return folderWritable; },
            [this](const fs::path&) { return systemFileWritable; },
            [this](const char* name) {
              auto it = env.find(name);
              // An unset variable and one set to nothing both read as an empty string.
              return it == env.end() ? std::string() : it->second;
            },
            [this] { return passwdHome; }};
  }
};

TEST(ChooseSaveDir, BesideTheEngineOnlyWhereThePlayerMayWriteThere) {
  struct Case {
    const char* name;
    bool folderWritable;
    bool systemFilePresent;
    bool systemFileWritable;
    // The rows amount to one rule: the engine's folder is used if it is writable, or if a system
    // file is already there and can itself be written.
    bool besideEngine;
  };
  for (const Case& c : {
           Case{"writable folder", true, false, false, true},
           Case{"writable folder, its system file read-only", true, true, false, true},
           Case{"system install", false, false, false, false},
           Case{"system install played once by root", false, true, false, false},
           Case{"packaged game, its saves writable in place", false, true, true, true},
       }) {
    SCOPED_TRACE(c.name);
    TempDir game;
    // The file is really created, because the probe only answers whether it is writable, not
    // whether it exists.
    if (c.systemFilePresent) WriteFileBytes(game / "SAVE00.DAT", {0});
    FakeMachine machine{c.folderWritable, c.systemFileWritable, {{"HOME", "/home/pat"}}};
    const fs::path chosen = ChooseSaveDir(game.path(), machine.Probe());
    if (c.besideEngine) {
      EXPECT_EQ(chosen, game.path());
    } else {
      // The folder's last part depends on the temporary path, so it is compared with what
      // UserSaveDir gives, and only the parent is spelled out.
      EXPECT_EQ(chosen, UserSaveDir(game.path(), machine.Probe()));
      EXPECT_EQ(chosen.parent_path(), fs::path("/home/pat/.local/share/torvane"));
    }
  }
}

TEST(UserSaveDir, FollowsXdgDataHomeThenHomeThenThePasswordFile) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* base;
  };
  for (const Case& c : {
           Case{{{"XDG_DATA_HOME", "/data/pat"}, {"HOME", "/home/pat"}}, "/data/pat"},
           Case{{{"XDG_DATA_HOME", ""}, {"HOME", "/home/pat"}}, "/home/pat/.local/share"},
           // A relative base folder is no base folder.
           Case{{{"XDG_DATA_HOME", "data"}, {"HOME", "/home/pat"}}, "/home/pat/.local/share"},
           Case{{}, "/home/from-passwd/.local/share"},
       }) {
    FakeMachine machine;
    // Replaces the whole environment, so the last row has neither variable and falls through to
    // passwdHome.
    machine.env = c.env;
    // The leading slash is dropped and the other slashes become dashes, which gives
    // usr-lib-torvane.
    EXPECT_EQ(UserSaveDir("/usr/lib/torvane", machine.Probe()),
              fs::path(c.base) / "torvane" / "usr-lib-torvane");
  }
}

TEST(UserSaveDir, EveryGameFolderGetsAFolderOfItsOwn) {
  FakeMachine machine{false, false, {{"XDG_DATA_HOME", "/d"}}};
  const std::string longName(300, 'x');
  const std::string longer = longName + "y";
  std::set<fs::path> seen;
  // These folders are picked to collide under a careless encoding: /opt/a-b and /opt/a/b would
  // both become opt-a-b if a dash in a name were not escaped, and /opt/a%2Db would clash if the
  // percent sign were left alone.
  for (const char* dir : {"/opt/a-b", "/opt/a/b", "/opt/a%2Db", "/opt/a_b", "/opt/a b",
                          "/opt/ゲーム", "/", "/opt/a.", "/opt/a~"}) {
    const fs::path saves = UserSaveDir(dir, machine.Probe());
    EXPECT_EQ(saves.parent_path(), fs::path("/d/torvane")) << dir;
    // insert reports false for a path already in the set, which would mean two games sharing their
    // saves.
    EXPECT_TRUE(seen.insert(saves).second) << dir << " shares " << saves;
  }
  // The trailing slash adds nothing to the name, and the dash inside my-game is written as %2D to
  // keep it apart from a separator.
  EXPECT_EQ(UserSaveDir("/opt/my-game/", machine.Probe()).filename(), "opt-my%2Dgame");
  // Names longer than a folder name may be are cut, and stay apart.
  for (const std::string& dir : {"/" + longName, "/" + longer, "/" + longName + "/z"}) {
    // The names agree in their first 300 characters, so cutting alone would make them equal; the
    // result must still depend on the part cut off.
    const fs::path saves = UserSaveDir(dir, machine.Probe());
    // The limit is in bytes, which is what size() counts here. The set is shared with the loop
    // above, so these names must differ from the short ones as well.
    EXPECT_LE(saves.filename().string().size(), 255u);
    EXPECT_TRUE(seen.insert(saves).second) << saves;
  }
}

TEST(MakeSaveDir, MakesEveryMissingFolderForThePlayerAlone) {
  TempDir home;
  // None of the three folders below home exists yet.
  const fs::path saves = home / "share/torvane/usr-lib-torvane";
  MakeSaveDir(saves);
  ASSERT_TRUE(fs::is_directory(saves));
  for (const fs::path& dir : {saves, saves.parent_path(), saves.parent_path().parent_path()}) {
    // The mask keeps only the read, write and execute bits, which must come to 0700 on the parents
    // as well as on the last folder.
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << dir;
  }
  MakeSaveDir(saves);  // already there
  EXPECT_TRUE(fs::is_directory(saves));
}

}  // namespace
}  // namespace torvane
