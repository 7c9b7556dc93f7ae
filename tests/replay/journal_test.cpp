// A session recorded at the door and the ports plays again exactly: window
// events nested inside a tick, a menu pick with its dialog answer, the sound
// card's progress and the close all land where they did.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>

#include "journal/recorder.h"
#include "journal/replayer.h"
#include "support/menu_game.h"

namespace torvane::testing {
namespace {

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The recorded journal played in a directory of its own, from the recorded
// save files, to an output host of its own; Start puts an engine behind it.
struct Replay {
  Replay(const std::filesystem::path& journalPath, const std::filesystem::path& game)
      : reader(journalPath), dir(game, reader.Head()), replayer(reader, output, {}) {}

  TForm1& Start(EngineLimits limits = {}) {
    form = std::make_unique<TForm1>(replayer, dir.Path(), limits);
    replayer.SetEngine(*form);
    return *form;
  }
  // Plays to the end of the journal.
  void Run() {
    while (replayer.Step()) {
    }
  }

  journal::Reader reader;
  journal::ReplayDir dir;
  TestHost output;
  journal::Replayer replayer;
  std::unique_ptr<TForm1> form;
};

class JournalTest : public MenuGame {
 protected:
  // The story game built and started behind a recording door, its windows made.
  void StartRecording() {
    ASSERT_NO_FATAL_FAILURE(Build());
    std::string error;
    door_ = journal::RecordingDoor::Make(
        host, game, journalPath, [this](Host& h) { return std::make_unique<TForm1>(h, game); },
        error);
    ASSERT_TRUE(door_) << error;
    door_->Created(HostWindow::Main);
    door_->Created(HostWindow::Float);
  }

  // Records a session: the title, a new game, a page turned by a click that
  // arrives during a tick, a save into slot 3 with a comment, the close.
  void Record() {
    ASSERT_NO_FATAL_FAILURE(StartRecording());
    WindowEvents& door = *door_;
    const auto ticks = [&](int n) {
      for (int i = 0; i < n; ++i) {
        door.TimerFired(EngineTimer::Frame);
        if (i % 10 == 0) door.TimerFired(EngineTimer::Sound);
      }
    };
    ticks(60);
    host.CursorMain = {550, 230};  // the new-game button
    host.PendingEvents.push_back([&] {
      door.MouseDown(HostWindow::Main, MouseButton::Left, {550, 230});
    });
    ticks(60);
    host.PendingEvents.push_back([&] {
      door.MouseDown(HostWindow::Main, MouseButton::Left, {10, 10});
    });
    ticks(60);
    host.CommentAnswers.push_back(u"録画のセーブ");
    door.MenuOpening(PopupMenu::Game);
    door.SlotListOpening(SlotList::Save);
    door.SlotPicked(SlotList::Save, 3);
    ticks(20);
    host.QueryAnswers.push_back(true);
    ASSERT_TRUE(door.CloseRequested());
    door.Close();
    door_.reset();  // the end of the session is written
  }

  std::filesystem::path journalPath = dir / "session.journal";
  std::unique_ptr<WindowEvents> door_;
};

TEST_F(JournalTest, ARecordedSessionReplaysToTheSameSaveFiles) {
  ASSERT_NO_FATAL_FAILURE(Record());
  // The save went through: the slot holds the comment typed in the dialog.
  const std::vector<uint8_t> slot = ReadAll(game / "Save03.dat");
  const std::u16string comment = u"録画のセーブ";
  const auto* units = reinterpret_cast<const uint8_t*>(comment.data());
  ASSERT_NE(std::search(slot.begin(), slot.end(), units, units + comment.size() * 2), slot.end());

  Replay replay(journalPath, game);
  EXPECT_TRUE(
      journal::CompareData(replay.reader.Head().Data, journal::DigestGameData(game)).empty());
  ASSERT_EQ(replay.dir.Error(), "");
  replay.Start();
  replay.Run();
  EXPECT_TRUE(replay.replayer.Ended());
  EXPECT_EQ(ReadAll(replay.dir.Path() / "Save03.dat"), slot);
  EXPECT_EQ(ReadAll(replay.dir.Path() / "Save00.dat"), ReadAll(game / "Save00.dat"));
  EXPECT_TRUE(journal::CompareData(replay.replayer.FinalSaves(),
                                   journal::DigestSaveFiles(replay.dir.Path()))
                  .empty());
  // What the replay drew is what the session drew.
  EXPECT_EQ(std::memcmp(replay.output.MainImage.View().Row(0), host.MainImage.View().Row(0),
                        static_cast<size_t>(640) * 480 * 3),
            0);
}

// The settings dialog's controls and the developer's window's buttons are
// events like any other: whether the dialog runs inside the menu's pick or
// opens once the tick that picked it is over (as a window system may have
// it), with ticks going on behind it, the replay ends with the same settings
// and the same system file.
class JournalSettingsTest : public JournalTest, public ::testing::WithParamInterface<bool> {};

TEST_P(JournalSettingsTest, TheSettingsDialogAndTheDebugButtonsReplayAsThePlayerLeftThem) {
  const bool insidePick = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartRecording());
  WindowEvents& door = *door_;
  for (int i = 0; i < 60; ++i) door.TimerFired(EngineTimer::Frame);
  const auto playerChanges = [&door] {
    door.SettingChanged(Setting::EffectsOff);
    door.SettingChanged(Setting::SpeedFast);
    door.SettingChanged(Setting::BgmVolume, 2);
    door.TimerFired(EngineTimer::Frame);
    door.SettingChanged(Setting::BgmVolume, 3);
    door.SettingChanged(Setting::SeVolume, 9);
    door.TimerFired(EngineTimer::Sound);
    door.SettingChanged(Setting::AutoWait, 8);
    door.SettingChanged(Setting::Back);
  };
  if (insidePick) host.ConfigSessions.push_back([&](TConfigForm&) { playerChanges(); });
  door.MenuPicked(MenuItem::Options);
  ASSERT_EQ(host.ConfigShown, 1);
  if (!insidePick) playerChanges();
  door.DebugAction(DebugButton::SysVars);
  door.DebugAction(DebugButton::SetVariable, "7", "1234");
  door.DebugAction(DebugButton::MarkOdd);
  for (int i = 0; i < 10; ++i) door.TimerFired(EngineTimer::Frame);
  host.QueryAnswers.push_back(true);
  ASSERT_TRUE(door.CloseRequested());
  door.Close();
  door_.reset();
  const std::vector<uint8_t> recorded = ReadAll(game / "Save00.dat");

  Replay replay(journalPath, game);
  ASSERT_EQ(replay.dir.Error(), "");
  TForm1& form = replay.Start();
  replay.Run();
  EXPECT_TRUE(replay.replayer.Ended());
  // The system file keeps every setting the dialog changed, and the
  // variable the debug window set.
  const SystemStateRecord& settings = form.Records().SystemState;
  EXPECT_EQ(settings.BgmVolume, 3);
  EXPECT_EQ(settings.SeVolume, 9);
  EXPECT_EQ(settings.AutoWaitSec, 8);
  EXPECT_EQ(settings.EffectOn, 0);
  EXPECT_EQ(settings.SysVar[6], 1234);
  EXPECT_EQ(ReadAll(replay.dir.Path() / "Save00.dat"), recorded);
}

INSTANTIATE_TEST_SUITE_P(DialogPlace, JournalSettingsTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "InsideThePick" : "AfterTheTick";
                         });

// A click the tick's message step takes, then the menu that tick opens for
// it, which takes calls of its own: two pump points of one tick with no
// answer of a port between them. Each call replays at its own point.
TEST_F(JournalTest, AClickInATickAndTheMenuItOpensReplayEachAtItsPumpPoint) {
  ASSERT_NO_FATAL_FAILURE(StartRecording());
  WindowEvents& door = *door_;
  for (int i = 0; i < 60; ++i) door.TimerFired(EngineTimer::Frame);
  host.CursorMain = {550, 258};  // "つづきから"
  host.PendingEvents.push_back([&] {
    door.MouseDown(HostWindow::Main, MouseButton::Left, {550, 258});
  });
  // The player opens the load menu and leaves it without a pick.
  host.MenuChoices.push_back([&] { door.MenuOpening(PopupMenu::TitleLoad); });
  for (int i = 0; i < 20; ++i) door.TimerFired(EngineTimer::Frame);
  ASSERT_EQ(host.Popups.size(), 1u);
  ASSERT_EQ(host.Popups[0].Menu, PopupMenu::TitleLoad);
  host.QueryAnswers.push_back(true);
  ASSERT_TRUE(door.CloseRequested());
  door.Close();
  door_.reset();

  Replay replay(journalPath, game);
  replay.Start();
  replay.Run();
  EXPECT_TRUE(replay.replayer.Ended());
  EXPECT_EQ(ReadAll(replay.dir.Path() / "Save00.dat"), ReadAll(game / "Save00.dat"));
}

TEST_F(JournalTest, AReplayThatGoesAnotherWayStopsWithTheTick) {
  ASSERT_NO_FATAL_FAILURE(Record());
  Replay replay(journalPath, game);
  // Another game behind the door: its first tick asks the ports other
  // questions than the recorded one did.
  replay.Start(EngineLimits{.MaxInstrPerTick = 1});
  try {
    replay.Run();
    FAIL() << "the replay ran to its end";
  } catch (const journal::Divergence& e) {
    EXPECT_GT(e.Tick, 0);
    EXPECT_EQ(std::string(e.what()).rfind("tick " + std::to_string(e.Tick) + ": ", 0), 0u)
        << e.what();
  }
}

TEST_F(JournalTest, APickOfAnItemTheEngineDoesNotOfferIsADivergence) {
  ASSERT_NO_FATAL_FAILURE(StartRecording());
  for (int i = 0; i < 60; ++i) door_->TimerFired(EngineTimer::Frame);
  // The title's load menu greys out the empty slots; a window system would
  // never report one picked, but the journal says it was.
  door_->MenuOpening(PopupMenu::TitleLoad);
  ASSERT_FALSE((host.SlotItems[{SlotList::TitleLoad, 5}].Enabled));
  door_->SlotPicked(SlotList::TitleLoad, 5);
  door_.reset();

  Replay replay(journalPath, game);
  replay.Start();
  try {
    replay.Run();
    FAIL() << "the replay took the pick";
  } catch (const journal::Divergence& e) {
    EXPECT_NE(
        std::string(e.what()).find("slot 5 of list 3 was picked but the engine does not offer it"),
        std::string::npos)
        << e.what();
  }
}

TEST_F(JournalTest, TheReplayDirectoryHoldsTheRecordedSavesAndGoesAway) {
  ASSERT_NO_FATAL_FAILURE(Record());
  journal::Reader reader(journalPath);
  std::filesystem::path made;
  {
    journal::ReplayDir replayDir(game, reader.Head());
    made = replayDir.Path();
    for (const journal::SaveFile& save : reader.Head().Saves) {
      EXPECT_EQ(ReadAll(made / save.Name), save.Bytes) << save.Name;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(made));
}

}  // namespace
}  // namespace torvane::testing
