// Going back to earlier pages with PageUp or Backspace: the game as the page
// found it, shown again at once, and play going on from there; refused
// outside the story's pages.
#include "menus/roll_back.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "core/layout.h"
#include "support/engine_probe.h"
#include "support/menu_game.h"
#include "support/save_files.h"

namespace torvane {
namespace {

using testing::ReadFileBytes;

// A page, a choice between two roads (the first changes the picture), a
// random draw, and a system variable set on the way.
constexpr const char* kChoiceScript =
    "label TITLE\n"
    "  title\n"
    "  bgm 3 1 0\n"
    "  bg 100\n"
    "  update 0 0\n"
    "  msg \"一ページ目です。\"\n"
    "  select \"はい\" \"いいえ\"\n"
    "  jeq g1 2 NO\n"
    "  bg 101\n"
    "  update 0 0\n"
    "  msg \"はいの道です。\"\n"
    "  jump END\n"
    "label NO\n"
    "  msg \"いいえの道です。\"\n"
    "label END\n"
    "  set s5 1\n"
    "  rnd g10 30000\n"
    "  msg \"くじを引きました。\"\n"
    "  halt\n";

// 150 pages in a row; g2 counts them.
constexpr const char* kLongScript =
    "label TITLE\n"
    "  title\n"
    "  bg 100\n"
    "  update 0 0\n"
    "label LOOP\n"
    "  add g2 1\n"
    "  msg \"つぎのページ。\"\n"
    "  jlt g2 150 LOOP\n"
    "  halt\n";

class RollBackTest : public testing::MenuGame {
 protected:
  // The key as the window system delivers it, between two ticks, and the
  // tick that follows.
  void Key(PressedKey key) {
    host.PendingEvents.push_back([this, key] { form->KeyPressed(HostWindow::Main, key); });
    Tick();
  }
  EngineState State() { return form->RunState().State(); }
  // Clicks until the waiting page moves on, then ticks until the next page or
  // choice waits.
  void NextPage() {
    for (int i = 0; i < 40 && State() == state::kWaitMessage; ++i) {
      Click();
      Tick();
    }
    for (int i = 0; i < 400 && State() != state::kWaitMessage && State() != state::kWaitSelect;
         ++i) {
      Tick();
    }
    ASSERT_TRUE(State() == state::kWaitMessage || State() == state::kWaitSelect);
  }
  // Picks choice `row` of the waiting list.
  void Choose(int row) {
    ASSERT_EQ(State(), state::kWaitSelect);
    host.CursorMain = {100, layout::kMsgTop + layout::LineTop(row) + 5};
    for (int i = 0; i < 40 && State() == state::kWaitSelect; ++i) {
      Click();
      Tick();
    }
    ASSERT_GT(TickUntil(state::kWaitMessage), 0);
    Tick();
  }
  // The colour of the main window's pixel at (x, y), as 0xRRGGBB.
  uint32_t Shown(int x, int y) {
    const uint8_t* p = host.MainImage.Row(y) + x * host.MainImage.BytesPerPixel();
    return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
  }
  // Whether the main window shows the whole of the page in MsgBmp.
  bool WholePageShown() {
    const Surface& msg = testing::Probe(*form).Surfaces().MsgBmp;
    for (int y = 0; y < layout::kMsgStrip.Height; ++y) {
      if (std::memcmp(host.MainImage.Row(layout::kMsgTop + y), msg.Row(y),
                      static_cast<size_t>(layout::kScreenWidth) * msg.BytesPerPixel()) != 0) {
        return false;
      }
    }
    return true;
  }
};

TEST_F(RollBackTest, GoesBackAcrossAChoiceAndAPictureChangeAndPlayGoesOnFromThere) {
  ASSERT_NO_FATAL_FAILURE(Start(kChoiceScript));
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  const GameStateRecord firstPage = form->Records().GameState;
  ASSERT_NO_FATAL_FAILURE(NextPage());
  ASSERT_EQ(State(), state::kWaitSelect);
  Tick();
  const GameStateRecord choicePage = form->Records().GameState;
  const MessageLog choiceLog = testing::Probe(*form).MessageLog();
  ASSERT_NO_FATAL_FAILURE(Choose(1));
  EXPECT_EQ(form->Records().GameState.BgNo, 101);
  EXPECT_EQ(Shown(10, 10), 0xC09060u);

  // Back to the choice: the old picture, the list, the variables and the log
  // as they were, in the very next tick, with no fade. (The pointer is off
  // the list, which lights no row.)
  host.CursorMain = {0, 0};
  Key(PressedKey::PageUp);
  EXPECT_EQ(State(), state::kWaitSelect);
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &choicePage, sizeof choicePage), 0);
  EXPECT_EQ(Shown(10, 10), 0x6080B0u);
  EXPECT_TRUE(WholePageShown());
  EXPECT_EQ(std::memcmp(testing::Probe(*form).MessageLog().MsgLog, choiceLog.MsgLog,
                        sizeof choiceLog.MsgLog),
            0);

  // Chosen differently this time: the other road, the picture unchanged.
  ASSERT_NO_FATAL_FAILURE(Choose(2));
  EXPECT_EQ(form->Records().GameVar(1), 2);
  EXPECT_EQ(form->Records().GameState.BgNo, 100);
  EXPECT_EQ(Shown(10, 10), 0x6080B0u);

  // Two pages back with Backspace: the first page, whole at once; nothing
  // lies before it, so a further step is refused.
  Key(PressedKey::Backspace);
  Key(PressedKey::Backspace);
  EXPECT_EQ(State(), state::kWaitMessage);
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &firstPage, sizeof firstPage), 0);
  EXPECT_TRUE(WholePageShown());
  Key(PressedKey::PageUp);
  EXPECT_EQ(State(), state::kWaitMessage);
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &firstPage, sizeof firstPage), 0);
  EXPECT_EQ(testing::Probe(*form).RollBack().Pages(), 1u);
}

TEST_F(RollBackTest, KeepsTheRandomDrawButNotTheSystemVariablesOrReadMarks) {
  ASSERT_NO_FATAL_FAILURE(Start(kChoiceScript));
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  ASSERT_NO_FATAL_FAILURE(NextPage());
  ASSERT_NO_FATAL_FAILURE(Choose(1));
  ASSERT_NO_FATAL_FAILURE(NextPage());
  const int16_t drawn = form->Records().GameVar(10);
  const int32_t lastPage = form->Records().GameState.CurMsgNo;
  EXPECT_EQ(form->Records().SysVar(5), 1);

  Key(PressedKey::PageUp);
  EXPECT_EQ(form->Records().GameVar(10), 0);
  // Persistent: the system variable and the read mark of the later page stay.
  EXPECT_EQ(form->Records().SysVar(5), 1);
  EXPECT_TRUE(form->Records().CheckKidoku(lastPage));

  // The same draw again: the sequence went back with the page.
  ASSERT_NO_FATAL_FAILURE(NextPage());
  EXPECT_EQ(form->Records().GameVar(10), drawn);

  // Past the last page the story halts; the key shows that page again.
  Click();
  ASSERT_GT(TickUntil(state::kHalt), 0);
  Key(PressedKey::PageUp);
  EXPECT_EQ(State(), state::kWaitMessage);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, lastPage);
  EXPECT_TRUE(WholePageShown());
}

TEST_F(RollBackTest, GoesAHundredPagesBackInSmallMemory) {
  ASSERT_NO_FATAL_FAILURE(Start(kLongScript));
  form->Records().SystemState.MsgSpeedNormal = 0;
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  for (int page = 2; page <= 150; ++page) ASSERT_NO_FATAL_FAILURE(NextPage()) << page;
  ASSERT_EQ(form->Records().GameVar(2), 150);
  EXPECT_GE(testing::Probe(*form).RollBack().Pages(), 101u);
  EXPECT_LT(testing::Probe(*form).RollBack().Pages() * sizeof(RollBack::Page), size_t{1} << 20);
  EXPECT_EQ(testing::Probe(*form).RollBack().MemoryBytes(),
            testing::Probe(*form).RollBack().Pages() * sizeof(RollBack::Page));

  for (int back = 1; back <= 100; ++back) {
    Key(back % 2 ? PressedKey::PageUp : PressedKey::Backspace);
    ASSERT_EQ(form->Records().GameVar(2), 150 - back) << back;
    ASSERT_EQ(State(), state::kWaitMessage);
  }
  // And forward again from there, as usual.
  ASSERT_NO_FATAL_FAILURE(NextPage());
  EXPECT_EQ(form->Records().GameVar(2), 51);
}

TEST_F(RollBackTest, RefusedOnTheTitleAndWhileTheScriptRuns) {
  ASSERT_NO_FATAL_FAILURE(Start(kChoiceScript));
  ASSERT_NO_FATAL_FAILURE(ToTitle());
  Key(PressedKey::PageUp);
  EXPECT_EQ(State(), state::kWaitTitleMenu);
  EXPECT_EQ(testing::Probe(*form).RollBack().Pages(), 0u);

  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  ASSERT_NO_FATAL_FAILURE(NextPage());
  Tick();
  ASSERT_EQ(testing::Probe(*form).RollBack().Pages(), 2u);
  // Back to the title from the game menu: every page is forgotten there, so
  // a new game starts with nothing to go back to.
  host.QueryAnswers = {true};
  form->MenuPicked(MenuItem::ReturnToTitle);
  ASSERT_GT(TickUntil(state::kWaitTitleMenu), 0);
  Key(PressedKey::Backspace);
  EXPECT_EQ(State(), state::kWaitTitleMenu);
  EXPECT_EQ(testing::Probe(*form).RollBack().Pages(), 0u);
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  const GameStateRecord first = form->Records().GameState;
  Key(PressedKey::PageUp);
  EXPECT_EQ(State(), state::kWaitMessage);
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &first, sizeof first), 0);

  // Outside the pages (the script running) the key does nothing.
  ASSERT_NO_FATAL_FAILURE(NextPage());
  form->RunState().Enter(state::kTaskScript);
  const GameStateRecord before = form->Records().GameState;
  EXPECT_FALSE(testing::Probe(*form).RollBack().StepBack());
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &before, sizeof before), 0);
}

TEST_F(RollBackTest, KeysPressedWhileADialogIsUpAreRefusedThenAndLater) {
  ASSERT_NO_FATAL_FAILURE(Start(kChoiceScript));
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  ASSERT_NO_FATAL_FAILURE(NextPage());
  Tick();
  ASSERT_EQ(testing::Probe(*form).RollBack().Pages(), 2u);
  const GameStateRecord before = form->Records().GameState;
  const struct {
    const char* name;
    std::function<void()> openDialog;
  } cases[] = {
      {"save comment",
       [this] {
         host.CommentAnswers = {std::nullopt};
         form->SlotPicked(SlotList::Save, 1);
       }},
      {"close question",
       [this] {
         host.QueryAnswers = {false};
         form->CloseRequested();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.EventsInDialogs = {[this] {
      for (PressedKey key :
           {PressedKey::PageUp, PressedKey::Backspace, PressedKey::F5, PressedKey::F9}) {
        form->KeyPressed(HostWindow::Main, key);
      }
    }};
    c.openDialog();
    EXPECT_TRUE(host.EventsInDialogs.empty());
    Tick(2);
    EXPECT_EQ(State(), state::kWaitSelect);
    EXPECT_EQ(std::memcmp(&form->Records().GameState, &before, sizeof before), 0);
    EXPECT_EQ(testing::Probe(*form).RollBack().Pages(), 2u);
    EXPECT_FALSE(std::filesystem::exists(game / "QuickSave.dat"));
  }
}

}  // namespace
}  // namespace torvane
