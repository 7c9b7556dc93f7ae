// The game menu: its items, what opening it refreshes, hiding the message
// window, and when a right click can open it at all.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "support/engine_probe.h"
#include "support/menu_game.h"

namespace torvane {
namespace {

// Drives the game form through a test host and reads the results back from the host's menu maps
// and the form's own state. Start() brings the form up, and tests that need a waiting page go on
// with ToFirstPage(). Checks and the toggle's caption are refreshed by MenuOpening, while
// attachment and the enabled state are settled by a tick, so a test makes the matching call before
// it looks. State set by hand in the records or run state stands in for the play that would lead
// to it.
class ContextMenuTest : public testing::MenuGame {};

TEST_F(ContextMenuTest, ItemsInOrderWithTheirCaptionsAndKinds) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const struct {
    MenuItem item;
    const char* caption;  // "-": a separator
    bool checkable;
    SlotList slots;
  } expected[] = {
      {MenuItem::Skip, "メッセージスキップ", false, SlotList::None},
      {MenuItem::ReadSkip, "既読メッセージスキップ", false, SlotList::None},
      {MenuItem::AutoAdvance, "メッセージ自動進行", true, SlotList::None},
      {MenuItem::ToggleMessageWindow, "メッセージウィンドウの消去", false, SlotList::None},
      {MenuItem::FloatWindow, "メッセージウィンドウのフロート化", true, SlotList::None},
      {MenuItem::SeparatorModes, "-", false, SlotList::None},
      {MenuItem::Save, "ＳＡＶＥ", false, SlotList::Save},
      {MenuItem::Load, "ＬＯＡＤ", false, SlotList::Load},
      {MenuItem::SeparatorSlots, "-", false, SlotList::None},
      {MenuItem::FullScreen, "フルスクリーン", true, SlotList::None},
      {MenuItem::Options, "オプション", false, SlotList::None},
      {MenuItem::SeparatorOptions, "-", false, SlotList::None},
      {MenuItem::ReturnToTitle, "タイトルへ戻る", false, SlotList::None},
      {MenuItem::Quit, "終了", false, SlotList::None},
  };
  // Fatal on purpose, as the loop below indexes GameMenu by the table's size.
  ASSERT_EQ(host.GameMenu.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const MenuItemInfo& got = host.GameMenu[i];
    EXPECT_EQ(got.Item, expected[i].item);
    // A separator compares as "-" whatever its own Caption holds, so that text is not checked.
    EXPECT_EQ(got.Separator ? std::string("-") : got.Caption, expected[i].caption);
    EXPECT_EQ(got.Checkable, expected[i].checkable);
    EXPECT_EQ(got.Slots, expected[i].slots);
  }
  // Made at start-up, and not attached until a page waits.
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
}

TEST_F(ContextMenuTest, OpeningStopsAutoAdvanceAndRefreshesChecksAndCaption) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  const struct {
    uint8_t floatMode, fullScreen, msgWinVisible;
    const char* n1Caption;
  } cases[] = {
      {0, 0, 1, "メッセージウィンドウの消去"},
      {1, 0, 1, "メッセージウィンドウの消去"},
      {0, 1, 0, "メッセージウィンドウの表示"},
      {1, 1, 0, "メッセージウィンドウの表示"},
  };
  for (const auto& c : cases) {
    // The casts make the flags print as digits; a uint8_t would be streamed as a character.
    SCOPED_TRACE(::testing::Message() << int(c.floatMode) << int(c.fullScreen));
    // Switched on again for each case, because the opening in the case before cleared it; without
    // this the check for 0 would prove nothing from the second case on.
    form->MenuPicked(MenuItem::AutoAdvance);
    ASSERT_EQ(form->RunState().AutoMode, 1);
    ASSERT_TRUE(host.MenuChecked[MenuItem::AutoAdvance]);
    // Set in the records directly, with no tick before the checks, so it is MenuOpening that has
    // to bring the host's marks into line.
    form->Records().SystemState.FloatMode = c.floatMode;
    form->Records().SystemState.FullScreen = c.fullScreen;
    form->MessageWindow().MsgWinVisible = c.msgWinVisible;
    form->MenuOpening(PopupMenu::Game);
    EXPECT_EQ(form->RunState().AutoMode, 0);
    EXPECT_FALSE(host.MenuChecked[MenuItem::AutoAdvance]);
    EXPECT_EQ(host.MenuChecked[MenuItem::FloatWindow], c.floatMode != 0);
    EXPECT_EQ(host.MenuChecked[MenuItem::FullScreen], c.fullScreen != 0);
    // The caption names what a pick would do: with the window visible it offers to hide it,
    // otherwise to show it.
    EXPECT_EQ(host.MenuCaption[MenuItem::ToggleMessageWindow], c.n1Caption);
  }
  // Choosing auto-advance after opening always switches it on.
  form->MenuOpening(PopupMenu::Game);
  form->MenuPicked(MenuItem::AutoAdvance);
  EXPECT_EQ(form->RunState().AutoMode, 1);
}

TEST_F(ContextMenuTest, HidingShowsTheSceneAndShowingBringsTheWindowBackNextTick) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  const Surface& comp = testing::Probe(*form).Surfaces().CompBmp;
  // Compares the bottom 120 rows of the main window, from row 360, with the rows of `s` from `sy`
  // on, at 3 bytes a pixel. With sy = 360 both sides cover rows 360 to 479, so a match means the
  // bare scene shows where the message window would be.
  const auto mainStripIs = [&](const Surface& s, int sy) {
    for (int y = 0; y < 120; ++y) {
      if (std::memcmp(host.MainImage.Row(360 + y), s.Row(sy + y), 640 * 3) != 0) return false;
    }
    return true;
  };
  ASSERT_FALSE(mainStripIs(comp, 360));  // the window is up

  form->MenuPicked(MenuItem::ToggleMessageWindow);
  EXPECT_EQ(form->MessageWindow().MsgWinVisible, 0);
  EXPECT_TRUE(mainStripIs(comp, 360));
  EXPECT_EQ(testing::Probe(*form).InputState().KeyGuard, 0);  // unlike Space, no guard
  // A further tick must not draw the window back while the page goes on waiting.
  Tick();
  EXPECT_TRUE(mainStripIs(comp, 360));
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);

  form->MenuOpening(PopupMenu::Game);
  EXPECT_EQ(host.MenuCaption[MenuItem::ToggleMessageWindow], "メッセージウィンドウの表示");
  form->MenuPicked(MenuItem::ToggleMessageWindow);
  EXPECT_EQ(form->MessageWindow().MsgWinVisible, 1);
  EXPECT_EQ(testing::Probe(*form).InputState().KeyGuard, 0);
  Tick();
  EXPECT_FALSE(mainStripIs(comp, 360));
}

TEST_F(ContextMenuTest, AttachedOnlyWhileAPageOrChoiceWaits) {
  ASSERT_NO_FATAL_FAILURE(
      Start("label TITLE\n  title\n  bg 100\n  update 1 1\n  msg \"はい。\"\n"
            "  select \"一\" \"二\"\n  msg \"終わり。\"\n  halt\n"));
  // Title: its wait never attaches anything.
  ASSERT_NO_FATAL_FAILURE(ToTitle());
  // Planted by hand, so that None after the tick shows the tick detached it.
  host.AttachedMenu = PopupMenu::Game;
  Tick();
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  host.CursorMain = {550, 230};
  Click();
  // Files what was attached after a tick under the state that tick began in, since the tick itself
  // may change the state.
  std::map<EngineState, std::set<PopupMenu>> seen;
  // The limit of 400 ticks turns a script that gets stuck into a failed assertion below instead of
  // an endless loop.
  for (int i = 0; i < 400 && form->RunState().State() != state::kHalt; ++i) {
    const EngineState before = form->RunState().State();
    Tick();
    seen[before].insert(host.AttachedMenu);
    if (form->RunState().State() == state::kWaitSelect) {
      host.CursorMain = {100, 360 + 10 + 12};
    }
    // Clicking after a tick that began in the wait leaves the first tick of the wait without a
    // click, and that tick can show the menu attached.
    if (before == state::kWaitMessage || before == state::kWaitSelect) Click();
  }
  ASSERT_EQ(form->RunState().State(), state::kHalt);
  for (EngineState s : {state::kDispEffect, state::kDispMessage, state::kDispSelect}) {
    SCOPED_TRACE(s);
    // Proves the state was really passed through, since seen[s] alone would quietly create an
    // empty set.
    ASSERT_TRUE(seen.count(s));
    EXPECT_EQ(seen[s], std::set<PopupMenu>{PopupMenu::None});
  }
  // The tick that advances detaches again; the others leave it attached.
  EXPECT_TRUE(seen[state::kWaitMessage].count(PopupMenu::Game));
  EXPECT_TRUE(seen[state::kWaitSelect].count(PopupMenu::Game));
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
}

TEST_F(ContextMenuTest, SaveAndLoadAreGreyedOutDuringASceneReplay) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  EXPECT_TRUE(host.MenuEnabled[MenuItem::Save]);
  EXPECT_TRUE(host.MenuEnabled[MenuItem::Load]);
  // Save and Load were enabled just above, so the change comes from this flag and the tick after
  // it. The menu itself stays attached.
  form->RunState().SceneReplay = 1;
  Tick();
  EXPECT_FALSE(host.MenuEnabled[MenuItem::Save]);
  EXPECT_FALSE(host.MenuEnabled[MenuItem::Load]);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::Game);
}

TEST_F(ContextMenuTest, QuitItemAsksTheMainWindowToClose) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  form->MenuPicked(MenuItem::Quit);
  // The pick makes one request at once, with no tick needed.
  EXPECT_EQ(host.CloseRequests, 1);
}

}  // namespace
}  // namespace torvane
