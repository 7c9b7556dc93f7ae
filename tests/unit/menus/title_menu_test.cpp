// The title menu: its screen, the buttons under the pointer, what each does,
// and the way back to it from a game.
#include "menus/title_menu.h"

#include <gtest/gtest.h>

#include "core/formats/archive_format.h"
#include "support/engine_probe.h"
#include "support/menu_game.h"

namespace torvane {
namespace {

using testing::PatternPicture;

// Compares row by row, since only the bytes under r matter. A pixel takes three bytes, so r.Left *
// 3 is the offset into a row and r.Width * 3 the length compared. Both pictures are read at the
// same coordinates, so r must lie inside each of them; a rectangle of height 0 counts as equal.
bool SameRect(const Surface& a, const Surface& b, Rect r) {
  for (int y = r.Top; y < r.Top + r.Height; ++y) {
    if (std::memcmp(a.Row(y) + r.Left * 3, b.Row(y) + r.Left * 3, r.Width * 3) != 0) return false;
  }
  return true;
}

class TitleMenuTest : public testing::MenuGame {
 protected:
  // The title waiting, with a scene and a parts sheet whose every byte
  // differs, so a highlight in the wrong place shows.
  void StartAtTitle() {
    // A fatal assertion inside a called function returns from that function only, so each helper
    // call is wrapped to stop the caller as well. Tests wrap StartAtTitle for the same reason.
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ToTitle());
    // The patterns go in only once the title is up, because showing the title loads its own
    // graphics into these two surfaces and would overwrite them.
    testing::Probe(*form).Surfaces().CompBmp = PatternPicture(640, 480, 3);
    testing::Probe(*form).Surfaces().PartsBmp = PatternPicture(640, 480, 4);
    // Pictures changed behind the title's back: it draws itself whole again.
    form->TitleMenu().InvalidateTitle();
  }
};

TEST_F(TitleMenuTest, TitleScreenFadesInWithItsPicturesAndMusic) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // A message is put into the log beforehand, so the 0 read from entry 1 below shows that the log
  // was emptied on the way to the title.
  testing::Probe(*form).MessageLog().SetMsgLog(5);
  ASSERT_GT(TickUntil(state::kDispTitleMenu), 0);
  Tick();
  // The tick that shows the title does not wait by itself: it leaves the engine in the effect
  // state with the waiting state stored in NextState. Both are checked here, before the fade has
  // run.
  EXPECT_EQ(form->RunState().State(), state::kDispEffect);
  EXPECT_EQ(form->RunState().NextState, state::kWaitTitleMenu);
  EXPECT_EQ(form->Transition().FxDuration, 500);
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogEntry(1), 0);
  // Graphic 21 on the background, the light sheet 22 as parts.
  EXPECT_EQ(testing::Probe(*form).Surfaces().CompBmp.Row(100)[100 * 3], 0x40);
  EXPECT_EQ(testing::Probe(*form).Surfaces().PartsBmp.Row(0)[0], 0xE0);
  EXPECT_EQ(form->Records().GameState.BgmNo, 1);
  EXPECT_EQ(form->Records().GameState.BgmLoop, 1);
  EXPECT_EQ(form->Records().GameState.BgmOn, 1);
  ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
}

TEST_F(TitleMenuTest, ButtonUnderThePointerIsHighlightedFromThePartsSheet) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // The points lie on both sides of the button edges. In x, 484 and 623 hit while 483 and 624
  // miss. In y, button 1 still answers at 243 and button 2 at 244, so these two touch, whereas 272
  // to 291 is a gap before button 3.
  const struct {
    Point at;
    int button;
  } cases[] = {
      {{484, 216}, 1}, {{623, 243}, 1}, {{483, 216}, 0}, {{624, 216}, 0}, {{500, 280}, 0},
      {{550, 244}, 2}, {{550, 271}, 2}, {{550, 272}, 0}, {{550, 291}, 0}, {{550, 292}, 3},
      {{550, 347}, 4}, {{550, 375}, 5}, {{550, 376}, 0}, {{550, 395}, 0}, {{550, 396}, 6},
      {{623, 423}, 6}, {{550, 424}, 0}, {{100, 230}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.at.X << ", " << c.at.Y << ")");
    host.CursorMain = c.at;
    Tick();
    EXPECT_EQ(TitleMenu::FindTitleButton(c.at), c.button);
    // All six buttons are compared for each point, so a highlight left over from the point before
    // fails too. Buttons count from 1 and the layout table from 0, hence b - 1. When c.button is 0
    // no b matches, and each button must show the plain scene.
    for (int b = 1; b <= 6; ++b) {
      const Rect r = layout::kTitleButtons[b - 1];
      const Surface& expected = b == c.button ? testing::Probe(*form).Surfaces().PartsBmp
                                              : testing::Probe(*form).Surfaces().CompBmp;
      EXPECT_TRUE(SameRect(host.MainImage, expected, r)) << "button " << b;
    }
    // Nothing outside the buttons is touched.
    EXPECT_TRUE(
        SameRect(host.MainImage, testing::Probe(*form).Surfaces().CompBmp, Rect{0, 0, 484, 480}));
    EXPECT_EQ(form->RunState().State(), state::kWaitTitleMenu);
  }
}

// While the pointer stays, the title sends the window nothing; moving it
// sends the button put out and the one lit, and nothing else.
TEST_F(TitleMenuTest, OnlyTheButtonsThatChangeAreSent) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  using Draw = testing::TestHost::DrawCall;
  const auto button = [](int b) { return Draw{HostWindow::Main, layout::kTitleButtons[b - 1]}; };
  // The order of the steps matters, because what is sent is the difference from the picture of the
  // step before. Going from button 1 to button 2 sends both, leaving button 2 for the gap sends
  // that one alone, and moving within a button sends nothing.
  const struct {
    Point at;
    std::vector<Draw> sent;
  } steps[] = {
      {{100, 100}, {Draw{HostWindow::Main, layout::kScreen}}},  // drawn whole once
      {{101, 102}, {}},
      {{500, 220}, {button(1)}},
      {{600, 230}, {}},
      {{550, 250}, {button(1), button(2)}},
      {{550, 280}, {button(2)}},
      {{550, 285}, {}},
  };
  host.CursorMain = {100, 100};
  form->TitleMenu().InvalidateTitle();
  for (const auto& step : steps) {
    SCOPED_TRACE(::testing::Message() << "(" << step.at.X << ", " << step.at.Y << ")");
    host.Draws.clear();
    host.CursorMain = step.at;
    Tick();
    // The lists are compared in order, so the button put out has to be sent before the one lit.
    EXPECT_EQ(host.Draws, step.sent);
    EXPECT_TRUE(
        SameRect(host.MainImage, testing::Probe(*form).Surfaces().ScreenBmp, layout::kScreen));
  }
  // A lost picture is drawn whole at the next tick.
  form->FormPaint();
  // Cleared after FormPaint, so only what the next tick sends is counted.
  host.Draws.clear();
  Tick();
  EXPECT_EQ(host.Draws, (std::vector<Draw>{Draw{HostWindow::Main, layout::kScreen}}));
}

TEST_F(TitleMenuTest, ClickOrReturnOffTheButtonsDoesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // Set beforehand so that the 0 checked below shows skipping was ended even though no button was
  // hit.
  form->RunState().SkipActive = 1;
  host.CursorMain = {500, 280};
  Click();
  Tick();
  host.HeldKeys.insert(HostKey::Return);
  Tick(3);
  // No tick follows the release, so the ReturnKey of 0 below was left by the ticks in which the
  // key was still down.
  host.HeldKeys.clear();
  EXPECT_EQ(form->RunState().State(), state::kWaitTitleMenu);
  EXPECT_TRUE(host.Popups.empty());
  EXPECT_EQ(host.CloseRequests, 0);
  EXPECT_EQ(form->RunState().SkipActive, 0);
  EXPECT_EQ(form->Records().GameState.FrontEndFlag, 1);
  EXPECT_EQ(testing::Probe(*form).InputState().ReturnKey, 0);
}

TEST_F(TitleMenuTest, NewGameHandsOverSilentlyWithTheGamePartsSheet) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // Both items are switched off by hand, so finding them on afterwards shows that starting a game
  // enables them.
  host.MenuEnabled[MenuItem::Save] = false;
  host.MenuEnabled[MenuItem::Load] = false;
  host.CursorMain = {484, 216};
  Click();
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  EXPECT_EQ(form->RunState().InGame, 1);
  EXPECT_EQ(testing::Probe(*form).Surfaces().PartsBmp.Row(0)[0], 0x10);  // graphic 10
  EXPECT_TRUE(host.MenuEnabled[MenuItem::Save]);
  EXPECT_TRUE(host.MenuEnabled[MenuItem::Load]);
  EXPECT_FALSE(host.FloatVisible);
  EXPECT_EQ(form->Records().GameState.BgmNo, 0);
  EXPECT_EQ(form->Records().GameState.BgmOn, 0);
  // The script goes on after the title instruction.
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  EXPECT_EQ(form->Records().GameState.BgNo, 100);
}

TEST_F(TitleMenuTest, HeldReturnActsOnTheButtonUnderThePointer) {
  const struct {
    Point at;
    EngineState state;
    int32_t albumPage;  // 7: left as it was
  } cases[] = {
      {{550, 300}, state::kDispCgAlbum, 1},
      {{550, 330}, state::kDispSceneAlbum, 1},
      {{550, 360}, state::kDispMusicAlbum, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    // A fresh host for each case keeps the pointer, keys and popups of the one before from
    // carrying over into the next start.
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    // 7 differs from the 1 that the first two albums set, so a page left alone can be told from
    // one that was reset.
    form->RunState().AlbumPage = 7;
    host.CursorMain = c.at;
    Press(HostKey::Return);
    EXPECT_EQ(form->RunState().State(), c.state);
    EXPECT_EQ(form->RunState().AlbumPage, c.albumPage);
  }
}

TEST_F(TitleMenuTest, QuitAsksTheMainWindowToClose) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  host.CursorMain = {550, 410};
  Click();
  Tick();
  EXPECT_EQ(host.CloseRequests, 1);
  // The title only asks. The request is counted by the host and the engine goes on waiting, so a
  // close that is not carried out leaves the title usable.
  EXPECT_EQ(form->RunState().State(), state::kWaitTitleMenu);
}

TEST_F(TitleMenuTest, LoadButtonPopsUpTheLoadMenuAndDismissingItKeepsWaiting) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  host.CursorMain = {600, 250};
  Click();
  Tick();
  ASSERT_EQ(host.Popups.size(), 1u);
  EXPECT_EQ(host.Popups[0].Menu, PopupMenu::TitleLoad);
  EXPECT_EQ(host.Popups[0].At.X, 320);
  EXPECT_EQ(host.Popups[0].At.Y, 120);
  // The popup recorded which menu was attached while it was open, TitleLoad; the check after it
  // reads the present value, None. The load menu is thus attached just for as long as it is popped
  // up.
  EXPECT_EQ(host.Popups[0].Attached, PopupMenu::TitleLoad);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  // Opening it built its list.
  EXPECT_EQ(host.SlotItems.count({SlotList::TitleLoad, 30}), 1u);
  Tick(3);
  EXPECT_EQ(form->RunState().State(), state::kWaitTitleMenu);
  // Still one popup after three more ticks: the click was used up and does not open the menu
  // again.
  EXPECT_EQ(host.Popups.size(), 1u);
}

TEST_F(TitleMenuTest, ReturnToTitleAsksOnTheMainWindowAndCancelChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  // The whole record is copied and compared byte by byte below, so a change to any of its fields
  // fails. No answer is queued for the query, which the host takes as a cancel.
  const GameStateRecord before = form->Records().GameState;
  form->MenuPicked(MenuItem::ReturnToTitle);
  ASSERT_EQ(host.Queries.size(), 1u);
  EXPECT_EQ(host.Queries[0], "タイトルに戻りますか？");
  EXPECT_TRUE(testing::Probe(*form).QueryForm().CentreOnMainWindow);
  EXPECT_EQ(std::memcmp(&before, &form->Records().GameState, sizeof before), 0);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::Game);
}

TEST_F(TitleMenuTest, ReturnToTitleConfirmedRunsScript1FromTitleInSilence) {
  // TITLE lies behind other instructions, so its place is not the start.
  ASSERT_NO_FATAL_FAILURE(Start(std::string("  jump TITLE\n  halt\n") + testing::kStoryScript));
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  host.QueryAnswers = {true};
  form->MenuPicked(MenuItem::ReturnToTitle);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  EXPECT_EQ(form->Records().CurScript(), 1);
  const LabelName title = EncodeLabel("TITLE");
  EXPECT_EQ(form->Records().ScriptPos(), form->ScriptRunner().GetLabelAddr(title.C, title.D));
  // The jump and the halt put in front take positions 0 and 1, so TITLE stands at 2. The fixed
  // number backs up the label lookup above, which would agree with itself even if it were wrong.
  EXPECT_EQ(form->Records().ScriptPos(), 2);
  EXPECT_EQ(form->Records().GameState.BgmNo, 0);
  EXPECT_EQ(form->Records().GameState.BgmOn, 0);
  ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0);
  EXPECT_EQ(form->RunState().InGame, 0);
}

TEST_F(TitleMenuTest, ReturnToTitleWithoutAScript1ShowsTheErrorFallsSilentAndStops) {
  // The two cases fail at different steps. With the archive gone there is no file to open; with it
  // cut to 8 bytes the file is there but script 1 lies beyond its end. Each has its own message.
  const struct {
    const char* what;
    bool removeArchive;
    const char* error;
  } cases[] = {
      {"archive gone", true, "ファイルが見つかりません"},
      {"entry past the end of the archive", false, "Script Read Error No.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ToFirstPage());
    // The music has to be on beforehand, or the silence checked below would prove nothing.
    ASSERT_EQ(form->Records().GameState.BgmOn, 1);
    const std::filesystem::path archive = game / "SCR.ifx";
    if (c.removeArchive) {
      std::filesystem::remove(archive);
    } else {
      // The index read at start-up now names bytes the file no longer has.
      std::filesystem::resize_file(archive, 8);
    }
    host.Errors.clear();
    host.QueryAnswers = {true};
    form->MenuPicked(MenuItem::ReturnToTitle);
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_EQ(host.Errors[0], c.error);
    EXPECT_EQ(form->Records().GameState.BgmOn, 0);
    EXPECT_FALSE(testing::Probe(*form).Sound().BgmStream().IsPlaying());
    EXPECT_EQ(form->RunState().State(), state::kHalt);
    // The game does not go on behind the box.
    const int16_t pos = form->Records().ScriptPos();
    Tick(5);
    EXPECT_EQ(form->RunState().State(), state::kHalt);
    EXPECT_EQ(form->Records().ScriptPos(), pos);
  }
}

}  // namespace
}  // namespace torvane
