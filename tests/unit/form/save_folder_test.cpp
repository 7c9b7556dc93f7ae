// A game folder the player may not write (a game installed for the whole
// system): the data files are read there, the saves live in the player's own
// folder and are found there again at the next start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <set>
#include <string>

#include "core/save_dir.h"
#include "form/form1.h"
#include "support/child_process.h"
#include "support/engine_probe.h"
#include "support/save_files.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestHost;

std::set<std::string> FileNames(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

std::set<std::string> SaveFileNames() {
  std::set<std::string> names{"Save00.dat"};
  for (int slot = 1; slot <= kSlotCount; ++slot) names.insert(SlotFiles::SlotFileName(slot));
  return names;
}

class SaveFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteEmptyGame(game.path()); }

  // The machine as a system install shows it to a player: the game folder
  // takes no new file, and the player's data folder is `data`.
  SaveDirProbe SystemInstall() const {
    SaveDirProbe probe = SystemSaveDirProbe();
    probe.CanCreateIn = [this](const fs::path& dir) { return dir != game.path(); };
    probe.Env = [this](const char* name) {
      return std::string(name) == "XDG_DATA_HOME" ? data.path().string() : std::string();
    };
    return probe;
  }

  // Starts the engine as main does: the save folder chosen and made first.
  std::unique_ptr<TForm1> Start(TestHost& host, const SaveDirProbe& probe) {
    const fs::path saveDir = ChooseSaveDir(game.path(), probe);
    MakeSaveDir(saveDir);
    auto form = std::make_unique<TForm1>(host, GameDirs{game.path(), saveDir});
    form->FormCreate();
    return form;
  }

  TempDir game, data;
};

TEST_F(SaveFolderTest, SavesGoToThePlayersFolderAndAreReadBackAtTheNextStart) {
  const std::set<std::string> gameFiles = FileNames(game.path());
  const fs::path saves = UserSaveDir(game.path(), SystemInstall());
  {
    TestHost host;
    auto form = Start(host, SystemInstall());
    ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
    EXPECT_TRUE(form->DXTimer1Enabled());
    EXPECT_EQ(form->GameFiles().SaveDir, saves);
    EXPECT_EQ(FileNames(saves), SaveFileNames());
    EXPECT_EQ(ReadFileBytes(saves / "Save00.dat"), testing::NewSystemFileBytes());
    EXPECT_EQ(ReadFileBytes(saves / "Save17.dat"), testing::BlankSlotBytes());

    form->Records().SystemState.BgmVolume = 3;
    form->Records().SetGameVar(5, 1234);
    form->Records().GameState.SlotUsed = 1;
    ASSERT_TRUE(testing::Probe(*form).SlotFiles().Save(4, form->Records().GameState).ok());
    form->FormClose();
    ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
  }
  EXPECT_EQ(FileNames(game.path()), gameFiles);

  TestHost host;
  auto form = Start(host, SystemInstall());
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
  EXPECT_EQ(form->Records().SystemState.BgmVolume, 3);
  ASSERT_TRUE(testing::Probe(*form).SlotFiles().Load(4, form->Records().GameState).ok());
  EXPECT_EQ(form->Records().GameVar(5), 1234);
  EXPECT_EQ(FileNames(saves), SaveFileNames());
  EXPECT_EQ(FileNames(game.path()), gameFiles);
}

TEST_F(SaveFolderTest, TheSaveFoldersFilesAreCheckedAndReportedAsBesideTheEngine) {
  const fs::path saves = UserSaveDir(game.path(), SystemInstall());
  {
    TestHost host;
    Start(host, SystemInstall())->FormClose();
  }
  // A read-only system file in the player's folder fails as it would beside
  // the engine, with the same box, and nothing is written anywhere else.
  ::chmod((saves / "Save00.dat").c_str(), 0444);
  const std::set<std::string> gameFiles = FileNames(game.path());
  TestHost host;
  auto form = Start(host, SystemInstall());
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "ファイルへのアクセスが拒否されました");
  EXPECT_FALSE(form->DXTimer1Enabled());
  EXPECT_EQ(FileNames(game.path()), gameFiles);
}

TEST_F(SaveFolderTest, AGameFolderThePlayerMayWriteKeepsItsSavesBesideTheEngine) {
  TestHost host;
  auto form = Start(host, SystemSaveDirProbe());
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
  EXPECT_EQ(form->GameFiles().SaveDir, game.path());
  for (const std::string& name : SaveFileNames()) {
    EXPECT_TRUE(fs::exists(game / name)) << name;
  }
  EXPECT_TRUE(fs::is_empty(data.path()));
}

// The real thing: root's game folder, 0755, played by another user.
TEST_F(SaveFolderTest, ARootOwnedGameFolderPlayedByAnotherUserKeepsTheSavesInTheirFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to play as another user";
  constexpr uid_t kNobody = 65534;
  for (const fs::path& dir : {game.path(), data.path()}) ::chmod(dir.c_str(), 0755);
  ASSERT_EQ(::chown(data.path().c_str(), kNobody, kNobody), 0);
  const std::set<std::string> gameFiles = FileNames(game.path());

  const testing::ChildResult child = testing::RunInChild([&]() -> std::string {
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) return "setuid failed";
    ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    std::string seen;
    for (int16_t volume : {4, 0}) {
      TestHost host;
      auto form = Start(host, SystemSaveDirProbe());
      for (const std::string& e : host.Errors) seen += "error: " + e + "\n";
      seen += "saves in " + form->GameFiles().SaveDir.string() + "\n";
      seen += "volume " + std::to_string(form->Records().SystemState.BgmVolume) + "\n";
      if (volume) form->Records().SystemState.BgmVolume = volume;
      form->FormClose();
    }
    return seen;
  });
  const fs::path saves = data / ("torvane/" + UserSaveDir(game.path()).filename().string());
  EXPECT_EQ(child.ExitCode, 0);
  EXPECT_EQ(child.Output, "saves in " + saves.string() + "\nvolume 7\n" + "saves in " +
                              saves.string() + "\nvolume 4\n");
  EXPECT_EQ(FileNames(saves), SaveFileNames());
  struct stat st;
  ASSERT_EQ(::stat((saves / "Save00.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(FileNames(game.path()), gameFiles);
}

}  // namespace
}  // namespace torvane
