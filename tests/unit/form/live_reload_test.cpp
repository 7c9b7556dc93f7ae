// A game rebuilt while an author plays it: read in place between two ticks,
// with the player kept on the page they were reading, or refused whole when
// the new files do not read. Games are built with torvane-kit.
#include "form/live_reload.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/engine_state.h"
#include "core/formats/opcodes.h"
#include "project.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Script 1 of the game, with `page3` as the third page and `before` run
// ahead of the first: something that moves every record after it.
std::string Story(const std::string& page3, const std::string& before = "") {
  return before +
         " set g7 42\n bg 100\n"
         " msg \"一ページ目\"\n msg \"二ページ目\"\n"
         "SCENE:\n set g8 1\n msg \"" +
         page3 +
         "\"\n"
         " msg \"四ページ目\"\n halt\n";
}

class LiveReloadGame : public testing::EngineTest {
 protected:
  LiveReloadGame() { programDir = game; }

  void Build(const std::string& script, const std::string& script2 = "") {
    const fs::path project = dir / "p";
    testing::WriteMinimalProject(project);
    std::ofstream(project / "graphics.txt", std::ios::app) << "100 solid:204060:640x480\n";
    std::ofstream(project / "scripts" / "0001.tvs", std::ios::binary) << script;
    if (!script2.empty()) std::ofstream(project / "scripts" / "0002.tvs") << script2;
    const auto errors = kit::BuildGame(project, game);
    ASSERT_TRUE(errors.empty()) << errors[0].Text();
  }

  // Starts the game (as its author, with the marker file) and reads on to
  // the third page.
  void PlayToPage3(bool author = true) {
    ASSERT_NO_FATAL_FAILURE(Build(Story("三ページ目")));
    if (author) std::ofstream(game / kDebugMarkerName) << "";
    ASSERT_NO_FATAL_FAILURE(Launch());
    for (int page = 1; page <= 3; ++page) {
      if (page > 1) Click();
      ASSERT_NE(TickUntil(state::kWaitMessage), -1) << page;
    }
    page3 = form->Records().GameState.CurMsgNo;
  }

  // The rendered page, and whether the window shows it (left of the wait
  // marker, which moves on its own).
  std::vector<uint8_t> Page() {
    const Surface& s = testing::Probe(*form).Surfaces().MsgBmp;
    return std::vector<uint8_t>(s.Data(), s.Data() + s.ByteSize());
  }
  bool WindowShowsPage() {
    const Surface& page = testing::Probe(*form).Surfaces().MsgBmp;
    for (int y = 0; y < 120; ++y) {
      if (std::memcmp(page.Row(y), host.MainImage.Row(360 + y), 560 * 3) != 0) return false;
    }
    return true;
  }

  const fs::path game = dir / "g";
  int32_t page3 = 0;
};

TEST_F(LiveReloadGame, ChangedPageIsShownAgainInPlaceWithTheGameAsItWas) {
  ASSERT_NO_FATAL_FAILURE(PlayToPage3());
  ASSERT_TRUE(form->AuthorMode());
  const auto gameVars = std::vector<int16_t>(form->Records().GameState.GameVar,
                                             form->Records().GameState.GameVar + 512);
  const auto log = std::vector<int32_t>(testing::Probe(*form).MessageLog().MsgLog,
                                        testing::Probe(*form).MessageLog().MsgLog + 21);
  const auto background = testing::Probe(*form).Surfaces().BgBmp;
  const auto before = Page();
  const auto oldIndex = form->GameFiles().ScrIndex;

  // The new build moves every record (one more instruction ahead) and
  // changes the page's text.
  ASSERT_NO_FATAL_FAILURE(Build(Story("新しい三ページ目", " set g9 1\n")));
  EXPECT_EQ(form->DataFilesChanged(), "");
  Tick(3);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, page3);
  const ScriptInstr& at =
      form->ScriptRunner().ScriptBuffer[static_cast<size_t>(form->Records().ScriptPos())];
  EXPECT_EQ(at.Op, op::kMessage);
  EXPECT_EQ(at.C, page3);
  EXPECT_EQ(form->Records().ScriptPos(), 7);  // one further than before
  EXPECT_NE(form->GameFiles().ScrIndex, oldIndex);
  EXPECT_NE(Page(), before);  // the new text, on screen
  EXPECT_TRUE(WindowShowsPage());

  EXPECT_EQ(std::vector<int16_t>(form->Records().GameState.GameVar,
                                 form->Records().GameState.GameVar + 512),
            gameVars);
  EXPECT_EQ(std::vector<int32_t>(testing::Probe(*form).MessageLog().MsgLog,
                                 testing::Probe(*form).MessageLog().MsgLog + 21),
            log);
  EXPECT_EQ(form->Records().GameState.BgNo, 100);
  EXPECT_EQ(std::memcmp(testing::Probe(*form).Surfaces().BgBmp.Data(), background.Data(),
                        background.ByteSize()),
            0);

  // Play goes on from there, in the new script.
  Click();
  ASSERT_NE(TickUntil(state::kWaitMessage), -1);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, page3 + 1);
}

TEST_F(LiveReloadGame, PageThatIsGoneResumesAtTheLabelBeforeIt) {
  ASSERT_NO_FATAL_FAILURE(PlayToPage3());
  // Page 3 removed: its number now names page 4.
  ASSERT_NO_FATAL_FAILURE(
      Build(" set g7 42\n bg 100\n msg \"一\"\n msg \"二\"\n"
            "SCENE:\n set g8 5\n halt\n"));
  EXPECT_EQ(form->DataFilesChanged(), "");
  EXPECT_EQ(form->Records().ScriptPos(), 4);  // the label: play runs on after it
  Tick(2);
  EXPECT_EQ(form->Records().GameVar(8), 5);
  EXPECT_EQ(form->RunState().State(), state::kHalt);
}

// Reading a page of a called script while its caller changes: the call
// returns after the same call instruction, wherever it now stands.
TEST_F(LiveReloadGame, PendingCallReturnsAfterTheSameCall) {
  const std::string called = "S:\n msg \"呼ばれた\"\n return\n";
  ASSERT_NO_FATAL_FAILURE(Build(" set g7 1\n callscript 2 S\n msg \"戻った\"\n halt\n", called));
  std::ofstream(game / kDebugMarkerName) << "";
  ASSERT_NO_FATAL_FAILURE(Launch());
  ASSERT_NE(TickUntil(state::kWaitMessage), -1);
  const int32_t calledPage = form->Records().GameState.CurMsgNo;
  ASSERT_EQ(form->Records().GameState.CallDepth, 2);

  ASSERT_NO_FATAL_FAILURE(
      Build(" set g7 1\n set g9 2\n set g9 3\n callscript 2 S\n msg \"戻った\"\n halt\n", called));
  EXPECT_EQ(form->DataFilesChanged(), "");
  EXPECT_EQ(form->Records().GameState.CallStack[1].Pos, 3);
  Click();
  ASSERT_NE(TickUntil(state::kWaitMessage), -1);
  EXPECT_EQ(form->Records().CurScript(), 1);
  // The caller's page, numbered first; not the called page again.
  EXPECT_EQ(form->Records().GameState.CurMsgNo, calledPage - 1);
  EXPECT_EQ(form->Records().GameState.CallDepth, 1);
}

TEST_F(LiveReloadGame, FilesThatDoNotReadAreRefusedOnceAndTheOldDataStays) {
  ASSERT_NO_FATAL_FAILURE(PlayToPage3());
  const auto msg = ReadFileBytes(game / "MSG.dat");
  const auto scrIndex = form->GameFiles().ScrIndex;
  const auto msgIndex = form->GameFiles().MsgIndex;
  const int32_t pos = form->Records().ScriptPos();
  const auto before = Page();
  const struct {
    const char* File;
    std::vector<uint8_t> Bytes;
    const char* Want;
  } broken[] = {
      {"MSG.dat", std::vector<uint8_t>(msg.begin(), msg.begin() + 1000), "reload: MSG.dat: "},
      {"MSG.dat", std::vector<uint8_t>(msg.begin(), msg.end() - 64),
       "reload: MSG.dat: message "},  // the last page runs past the end
      {"SCR.ifx", std::vector<uint8_t>(100, 0), "reload: SCR.ifx: "},
  };
  for (const auto& b : broken) {
    SCOPED_TRACE(b.Want);
    ASSERT_NO_FATAL_FAILURE(Build(Story("三ページ目")));
    WriteFileBytes(game / b.File, b.Bytes);
    const std::string said = form->DataFilesChanged();
    EXPECT_EQ(said.rfind(b.Want, 0), 0u) << said;
    EXPECT_NE(said.find("the old data stays in use"), std::string::npos) << said;
    EXPECT_EQ(form->DataFilesChanged(), "");  // said once
    EXPECT_EQ(testing::Probe(*form).DebugWindow().DumpLines.back(), said);
    EXPECT_EQ(form->GameFiles().ScrIndex, scrIndex);
    EXPECT_EQ(form->GameFiles().MsgIndex, msgIndex);
    EXPECT_EQ(form->Records().ScriptPos(), pos);
    Tick(2);
    EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
    EXPECT_EQ(Page(), before);
    EXPECT_TRUE(WindowShowsPage());
  }
  // The next good build is picked up.
  ASSERT_NO_FATAL_FAILURE(Build(Story("直った三ページ目")));
  EXPECT_EQ(form->DataFilesChanged(), "");
  Tick(2);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, page3);
  EXPECT_NE(Page(), before);
  EXPECT_TRUE(WindowShowsPage());
}

TEST_F(LiveReloadGame, PlayersGameIsNeverReloaded) {
  ASSERT_NO_FATAL_FAILURE(PlayToPage3(false));
  EXPECT_FALSE(form->AuthorMode());
  const auto msgIndex = form->GameFiles().MsgIndex;
  const int32_t pos = form->Records().ScriptPos();
  ASSERT_NO_FATAL_FAILURE(Build(Story("新しい三ページ目", " set g9 1\n")));
  EXPECT_EQ(form->DataFilesChanged(), "");
  EXPECT_EQ(form->GameFiles().MsgIndex, msgIndex);
  EXPECT_EQ(form->Records().ScriptPos(), pos);
}

TEST(LiveReloadResume, FindsThePageThenTheLabelThenTheStart) {
  const auto label = [](const char* name) {
    const LabelName l = EncodeLabel(name);
    return ScriptInstr{op::kLabel, 0, 0, 0, l.C, l.D};
  };
  const auto msg = [](int32_t n) { return ScriptInstr{op::kMessage, 0, 0, 0, n, 0}; };
  const ScriptInstr wait{op::kWait, 0, 5, 0, 0, 0};
  const ScriptInstr other{op::kWait, 0, 6, 0, 0, 0};
  const std::vector<ScriptInstr> old = {wait,   label("A"), msg(1), wait,
                                        msg(2), label("B"), wait,   msg(3)};
  struct Case {
    const char* Name;
    int32_t OldPos, MsgNo;
    std::vector<ScriptInstr> New;
    int32_t Want;
  } cases[] = {
      {"the page, moved", 4, 2, {wait, wait, label("A"), msg(1), msg(2)}, 4},
      {"the nearest of two showing it", 7, 3, {msg(3), wait, wait, wait, wait, wait, msg(3)}, 6},
      {"a page named by a variable is no match",
       4,
       2,
       {label("A"), ScriptInstr{op::kMessage, 0x10, 0, 0, 2, 0}},
       0},
      {"page gone: the label before", 4, 2, {wait, wait, label("A"), msg(1)}, 2},
      {"no page: the same record after the label", 6, 0, {label("B"), wait}, 1},
      {"changed record after the label: the label", 6, 0, {label("B"), other}, 0},
      {"no label either: the start", 2, 9, {wait, msg(1)}, -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LiveReload::ResumePos(old, c.OldPos, c.New, c.MsgNo), c.Want) << c.Name;
  }

  const ScriptInstr call{op::kCallScript, 0, 2, 0, 0, 0};
  const std::vector<ScriptInstr> caller = {wait, call, wait, label("B"), wait, call, msg(1)};
  struct Return {
    const char* Name;
    int32_t OldPos;
    std::vector<ScriptInstr> New;
    int32_t Want;
  } returns[] = {
      {"moved, no label before it", 1, {wait, wait, wait, call}, 3},
      {"after its label, the call nearest where it was",
       5,
       {call, wait, label("B"), wait, wait, wait, call, call},
       6},
      {"gone: where it was", 5, {label("B"), wait}, 5},
  };
  for (const auto& r : returns) {
    EXPECT_EQ(LiveReload::ReturnPos(caller, r.OldPos, r.New), r.Want) << r.Name;
  }
}

}  // namespace
}  // namespace torvane
