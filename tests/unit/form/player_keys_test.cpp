// Keys and a game controller around the game: full screen, the game menu,
// the title's and the choices' highlight and the row keys, and the mark that
// shows skip and auto-advance. Each reaches the engine through its door.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/layout.h"
#include "support/engine_probe.h"
#include "support/menu_game.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;

// Compares the same rectangle in both pictures, row by row, at three bytes a pixel, so Left and
// Width are multiplied by 3 to get byte offsets. Nothing is clipped: r has to lie inside both
// surfaces. A rectangle with no height counts as the same.
bool SameRect(const Surface& a, const Surface& b, Rect r) {
  for (int y = r.Top; y < r.Top + r.Height; ++y) {
    if (std::memcmp(a.Row(y) + r.Left * 3, b.Row(y) + r.Left * 3, r.Width * 3) != 0) return false;
  }
  return true;
}

// Runs the menu game and judges the title by its pixels: a key goes in through the window's event
// interface, a tick lets the engine act and draw, and LitButtons reads the result off the host's
// main picture.
class PlayerKeysTest : public testing::MenuGame {
 protected:
  // The form seen as the WindowEvents interface, so the tests can send only what a host window
  // could send.
  WindowEvents& Door() { return *form; }

  void StartAtTitle() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(ToTitle());
    // A parts sheet unlike the scene, so that a lit button shows.
    testing::Probe(*form).Surfaces().PartsBmp = testing::PatternPicture(640, 480, 4);
    // The title has been drawn with the old sheet by now, so it is invalidated after the swap; the
    // tick at the end then draws it with the new pixels.
    form->TitleMenu().InvalidateTitle();
    host.CursorMain = {100, 100};  // over no button
    Tick();
  }

  // The title's buttons lit on the window, 1..6.
  std::vector<int> LitButtons() {
    // A button is lit when its rectangle on the window equals the same rectangle of the parts
    // sheet. All matches are returned, so a test comparing with a one-element list also fails if a
    // second button stays lit. Buttons count from 1, the layout table from 0, hence b - 1.
    std::vector<int> lit;
    for (int b = 1; b <= layout::kTitleButtonCount; ++b) {
      if (SameRect(host.MainImage, testing::Probe(*form).Surfaces().PartsBmp,
                   layout::kTitleButtons[b - 1])) {
        lit.push_back(b);
      }
    }
    return lit;
  }

  // Reports only the key going down. It leaves host.HeldKeys alone, so the engine never sees the
  // key as held; tests that need that use Press instead.
  void Key(PressedKey key) { Door().KeyPressed(HostWindow::Main, key); }
};

// ---------------------------------------------------------------- the title

TEST_F(PlayerKeysTest, TitleArrowsLightTheButtonsInTurnRoundTheEnds) {
  // With six buttons the highlight wraps both ways. For "down past the last", Up from no highlight
  // lights 6 and Down then goes on to 1; for "up past the first", Down lights 1 and Up goes back
  // to 6.
  const struct {
    const char* name;
    std::vector<PressedKey> keys;
    int lit;
  } cases[] = {
      {"down from none", {PressedKey::Down}, 1},
      {"up from none", {PressedKey::Up}, 6},
      {"down twice", {PressedKey::Down, PressedKey::Down}, 2},
      {"down past the last", {PressedKey::Up, PressedKey::Down}, 1},
      {"up past the first", {PressedKey::Down, PressedKey::Up}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops what the last case left in the host, such as the pointer and the drawn picture, before
    // the game is started again.
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(StartAtTitle());
    EXPECT_TRUE(LitButtons().empty());
    // The keys of a case all arrive before a single tick, so each press has to move the highlight
    // by itself; if presses were merged per tick, "down twice" would end on 1.
    for (PressedKey key : c.keys) Key(key);
    Tick();
    EXPECT_EQ(LitButtons(), std::vector<int>{c.lit});
    EXPECT_EQ(form->RunState().State(), state::kWaitTitleMenu);
  }
}

TEST_F(PlayerKeysTest, TitleArrowsStartFromTheButtonUnderThePointer) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  host.CursorMain = {550, 330};  // button 4
  Tick();
  // Counting starts at the pointer's button: 4 goes to 5. Starting from no highlight would have
  // given 1.
  Key(PressedKey::Down);
  Tick();
  EXPECT_EQ(LitButtons(), std::vector<int>{5});
}

TEST_F(PlayerKeysTest, ReturnPressesTheLitButtonHeldOrTapped) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // Three presses from no highlight light 1, 2 and then 3, the button that leads to the CG album.
  for (int i = 0; i < 3; ++i) Key(PressedKey::Down);
  Tick();
  Press(HostKey::Return);
  EXPECT_EQ(form->RunState().State(), state::kDispCgAlbum);

  // A tap between two ticks: only the key going down is seen.
  host = testing::TestHost();
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // Up from no highlight lands on 6, the quit button. Return follows with no tick between, so it
  // must act on the highlight as the key just left it, not on what was last drawn.
  Key(PressedKey::Up);
  Key(PressedKey::Return);
  Tick();
  EXPECT_EQ(host.CloseRequests, 1);  // the quit button asks the window to close
  // Without a lit button a tap presses nothing: Return acts over the
  // pointer's button only while held.
  host = testing::TestHost();
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  host.CursorMain = {550, 410};
  Tick();
  Key(PressedKey::Return);
  Tick();
  EXPECT_EQ(host.CloseRequests, 0);
}

TEST_F(PlayerKeysTest, PointerMovingOrClickingLeadsAgain) {
  // Moved onto button 5: that one lights, and Return presses it.
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  Key(PressedKey::Down);
  Key(PressedKey::Down);
  Tick();
  ASSERT_EQ(LitButtons(), std::vector<int>{2});
  host.CursorMain = {550, 360};
  Tick();
  EXPECT_EQ(LitButtons(), std::vector<int>{5});
  Press(HostKey::Return);
  EXPECT_EQ(form->RunState().State(), state::kDispMusicAlbum);

  // A click where the pointer stands, off the buttons, presses nothing.
  host = testing::TestHost();
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  Key(PressedKey::Down);
  Tick();
  ASSERT_EQ(LitButtons(), std::vector<int>{1});
  Click();
  Tick(3);
  EXPECT_EQ(form->RunState().State(), state::kWaitTitleMenu);
  // The click takes the highlight away from the keys, and as the pointer at (100, 100) is over no
  // button, nothing is lit afterwards.
  EXPECT_TRUE(LitButtons().empty());
}

TEST_F(PlayerKeysTest, ArrowsOffTheTitleKeepTheGamesMeaning) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  Key(PressedKey::Down);
  Key(PressedKey::Up);
  Tick(3);
  // An arrow pressed on a page must not be remembered as a title highlight either; the page and
  // its background also stay as they were.
  EXPECT_EQ(form->TitleMenu().KeyButton(), kNoTitleButton);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  EXPECT_EQ(form->Records().GameState.BgNo, 100);
}

// ---------------------------------------------------------------- full screen, the menu

TEST_F(PlayerKeysTest, F11AndAltReturnToggleFullScreenAsTheMenuItemDoes) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  for (PressedKey key : {PressedKey::F11, PressedKey::AltReturn}) {
    SCOPED_TRACE(static_cast<int>(key));
    // Each key is pressed twice, on and off, so the second key starts from a window again. The
    // host's mode, the menu's check mark and the stored setting have to change together, and
    // within the key event: no tick runs here.
    Key(key);
    EXPECT_TRUE(host.FullScreenOn);
    EXPECT_TRUE(host.MenuChecked[MenuItem::FullScreen]);
    EXPECT_EQ(form->Records().SystemState.FullScreen, 1);
    Key(key);
    EXPECT_FALSE(host.FullScreenOn);
    EXPECT_FALSE(host.MenuChecked[MenuItem::FullScreen]);
    EXPECT_EQ(form->Records().SystemState.FullScreen, 0);
  }
}

TEST_F(PlayerKeysTest, EscapeOpensTheMenuARightClickWouldAtThePointerOrTheMiddle) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToTitle());
  Key(PressedKey::Escape);  // the title has no menu
  EXPECT_TRUE(host.Popups.empty());

  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  ASSERT_EQ(host.AttachedMenu, PopupMenu::Game);
  // The main picture is 640 by 480, so (639, 479) is the last point inside and is used as it is.
  // One coordinate outside is enough for the middle: (640, 100), (-1, 100) and (100, 480) all give
  // (320, 240).
  const struct {
    Point pointer, at;
  } cases[] = {
      {{100, 200}, {100, 200}}, {{639, 479}, {639, 479}}, {{640, 100}, {320, 240}},
      {{-1, 100}, {320, 240}},  {{100, 480}, {320, 240}},
  };
  for (const auto& c : cases) {
    // The host keeps every popup it was asked for, so the list is emptied to let each case expect
    // exactly one.
    host.Popups.clear();
    host.CursorMain = c.pointer;
    Key(PressedKey::Escape);
    ASSERT_EQ(host.Popups.size(), 1u);
    EXPECT_EQ(host.Popups[0].Menu, PopupMenu::Game);
    EXPECT_EQ(host.Popups[0].At, c.at) << c.pointer.X << "," << c.pointer.Y;
  }
}

// ---------------------------------------------------------------- skip and auto shown

TEST_F(PlayerKeysTest, TheWindowIsToldWhenSkipOrAutoComesAndGoes) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  EXPECT_TRUE(host.ModeMarks.empty());  // nothing on: nothing said

  form->MenuPicked(MenuItem::AutoAdvance);
  Tick(3);
  // Three ticks but one entry: the host is told when the mode changes, not on every tick.
  EXPECT_EQ(host.ModeMarks, std::vector<ModeMark>{ModeMark::Auto});
  form->MenuPicked(MenuItem::AutoAdvance);
  Tick();
  EXPECT_EQ(host.ModeMarks.back(), ModeMark::None);

  host.ModeMarks.clear();
  form->MenuPicked(MenuItem::Skip);
  Tick(2);
  EXPECT_EQ(host.ModeMarks, std::vector<ModeMark>{ModeMark::Skip});
  Click();  // a click ends skipping
  Tick();
  EXPECT_EQ(host.ModeMarks, (std::vector<ModeMark>{ModeMark::Skip, ModeMark::None}));

  // Ctrl held skips too, and a controller's trigger as Ctrl.
  host.ModeMarks.clear();
  // Ctrl is down for one tick and up for the next, which gives the first Skip and None of the list
  // below; the trigger's press and release give the second pair.
  host.HeldKeys.insert(HostKey::Ctrl);
  Tick();
  host.HeldKeys.clear();
  Tick();
  Door().PadChanged(PadButton::Trigger, true);
  Tick();
  EXPECT_EQ(testing::Probe(*form).InputState().CtrlKey, 1);
  Door().PadChanged(PadButton::Trigger, false);
  Tick();
  EXPECT_EQ(testing::Probe(*form).InputState().CtrlKey, 0);
  EXPECT_EQ(host.ModeMarks, (std::vector<ModeMark>{ModeMark::Skip, ModeMark::None, ModeMark::Skip,
                                                   ModeMark::None}));
}

TEST_F(PlayerKeysTest, ControllerAAdvancesAndXHidesTheMessageWindow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  Door().PadChanged(PadButton::X, true);
  EXPECT_EQ(form->MessageWindow().MsgWinVisible, 0);
  // A second press with no release between them toggles again, so X acts on each press reported
  // and does not track whether the button is already down.
  Door().PadChanged(PadButton::X, true);
  EXPECT_EQ(form->MessageWindow().MsgWinVisible, 1);
  // Taken once the message window is visible again, so the change of position checked below comes
  // from A and not from X.
  const int16_t page = form->Records().ScriptPos();
  Door().PadChanged(PadButton::A, true);
  Door().PadChanged(PadButton::A, false);
  ASSERT_GT(TickUntil(state::kDispMessage, 20), 0);
  EXPECT_NE(form->Records().ScriptPos(), page);
}

TEST_F(PlayerKeysTest, ControllerStickLightsTitleButtonsAndAPressesTheLitOne) {
  ASSERT_NO_FATAL_FAILURE(StartAtTitle());
  // Three Downs and one Up leave button 2 (1, 2, 3, 2). The two Downs after the check go on to 4,
  // the scene album, which A then opens.
  Door().PadChanged(PadButton::Down, true);
  Door().PadChanged(PadButton::Down, true);
  Door().PadChanged(PadButton::Down, true);
  Door().PadChanged(PadButton::Up, true);
  Tick();
  EXPECT_EQ(LitButtons(), std::vector<int>{2});
  Door().PadChanged(PadButton::Down, true);
  Door().PadChanged(PadButton::Down, true);
  Tick();
  Door().PadChanged(PadButton::A, true);
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kDispSceneAlbum);
}

// ---------------------------------------------------------------- choices

class ChoiceKeysTest : public testing::EngineTest {
 protected:
  // Both BuildGame and Launch depend on programDir, so it is set before any test body runs.
  ChoiceKeysTest() { programDir = dir / "g"; }

  // A list of `rows` rows, waiting; the choice lands in s7.
  void StartAtChoice(int rows) {
    // At most 4, the number of names below. LitRows uses the stored count to know how many rows to
    // look at.
    rows_ = rows;
    const fs::path project = dir / "p";
    testing::WriteMinimalProject(project);
    // The select shows message 1, written below as one line per row, and leaves the chosen row's
    // number in g1. The script copies it to s7, where the tests read it with SysVar(7).
    std::ofstream(project / "scripts" / "0001.tvs", std::ios::binary)
        << "select 1\nset s7 g1\nhalt\n";
    std::string messages = "@1\n";
    const char* names[] = {"いち", "に", "さん", "よん"};
    for (int r = 0; r < rows; ++r) messages += std::string(names[r]) + "\n";
    std::ofstream(project / "messages.txt", std::ios::binary) << messages;
    const auto errors = kit::BuildGame(project, programDir);
    ASSERT_TRUE(errors.empty()) << errors[0].Text();
    Launch();
    // Two different patterns for the plain and the highlighted list, so that a row's pixels tell
    // which of them it was drawn from. They are put in before the list starts waiting.
    testing::Probe(*form).Surfaces().MsgBmp = testing::PatternPicture(640, 120, 3);
    testing::Probe(*form).Surfaces().SelectHiBmp = testing::PatternPicture(640, 120, 4);
    ASSERT_GT(TickUntil(state::kWaitSelect), 0);
    host.CursorMain = {10, 10};  // over no row
    Tick(10);                    // past the keys' guard
  }

  // The rows lit on the main window.
  std::vector<int> LitRows() {
    // Row k starts at LineTop(k) within the message picture and kMsgTop lower on the window. It
    // counts as lit only if all its kCell lines match the highlight picture over the full 640
    // pixels, so a partly drawn row is not reported.
    std::vector<int> lit;
    for (int k = 1; k <= rows_; ++k) {
      const int top = layout::LineTop(k);
      bool same = true;
      for (int y = top; y < top + layout::kCell; ++y) {
        same =
            same && std::memcmp(host.MainImage.Row(layout::kMsgTop + y),
                                testing::Probe(*form).Surfaces().SelectHiBmp.Row(y), 640 * 3) == 0;
      }
      if (same) lit.push_back(k);
    }
    return lit;
  }

  void Key(PressedKey key) { form->KeyPressed(HostWindow::Main, key); }

  int rows_ = 0;
};

TEST_F(ChoiceKeysTest, DigitKeysChooseTheirRowWhenTheListHasIt) {
  // The list has three rows: 3 is the last digit that chooses, 4 is the first past the end, and 9
  // is far past it.
  const struct {
    PressedKey key;
    int chosen;  // 0: still waiting
  } cases[] = {
      {PressedKey::Digit1, 1},
      {PressedKey::Digit3, 3},
      {PressedKey::Digit4, 0},
      {PressedKey::Digit9, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.key));
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(StartAtChoice(3));
    Key(c.key);
    Tick(2);
    if (c.chosen == 0) {
      EXPECT_EQ(form->RunState().State(), state::kWaitSelect);
    } else {
      EXPECT_EQ(form->Records().SysVar(7), c.chosen);
    }
  }
}

TEST_F(ChoiceKeysTest, DigitKeysDoNothingWhileTheListIsHidden) {
  ASSERT_NO_FATAL_FAILURE(StartAtChoice(2));
  form->MenuPicked(MenuItem::ToggleMessageWindow);
  ASSERT_EQ(form->MessageWindow().MsgWinVisible, 0);
  Key(PressedKey::Digit1);
  Tick();
  // Showing the list again and ticking on proves that the digit was dropped, not kept until the
  // list came back.
  form->MenuPicked(MenuItem::ToggleMessageWindow);
  Tick(3);
  EXPECT_EQ(form->RunState().State(), state::kWaitSelect);
}

TEST_F(ChoiceKeysTest, ControllerStickLightsRowsAndAChoosesTheLitOne) {
  ASSERT_NO_FATAL_FAILURE(StartAtChoice(3));
  // Up from no highlight wraps to the last row, 3. The two Downs that follow wrap to 1 and go on
  // to 2.
  form->PadChanged(PadButton::Up, true);
  Tick();
  EXPECT_EQ(LitRows(), std::vector<int>{3});
  form->PadChanged(PadButton::Down, true);
  form->PadChanged(PadButton::Down, true);
  Tick();
  EXPECT_EQ(LitRows(), std::vector<int>{2});
  // The keyboard's arrows are not the stick: they keep the game's meaning.
  Key(PressedKey::Down);
  Tick();
  EXPECT_EQ(LitRows(), std::vector<int>{2});
  form->PadChanged(PadButton::A, true);
  Tick(2);
  EXPECT_EQ(form->Records().SysVar(7), 2);
}

TEST_F(ChoiceKeysTest, PointerMovingTakesTheRowHighlightBack) {
  ASSERT_NO_FATAL_FAILURE(StartAtChoice(3));
  form->PadChanged(PadButton::Down, true);
  Tick();
  ASSERT_EQ(LitRows(), std::vector<int>{1});
  // Two lines below the top of row 3, in window coordinates, so the pointer is inside that row
  // while the stick's highlight is still on row 1.
  host.CursorMain = {100, layout::kMsgTop + layout::LineTop(3) + 2};
  Tick();
  EXPECT_EQ(LitRows(), std::vector<int>{3});
  // A's click now chooses the row under the pointer.
  form->PadChanged(PadButton::A, true);
  Tick(2);
  EXPECT_EQ(form->Records().SysVar(7), 3);
}

}  // namespace
}  // namespace torvane
