// The route explorer on small games built here: every row of every choice is
// tried with the variables of its path, states met again are merged, and
// what no path shows or what faults on a path is found with the path.
#include "routes/routes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "project.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"
#include "unchecked_scripts.h"

namespace torvane::kit {
namespace {

namespace fs = std::filesystem;
using torvane::testing::ReadFileBytes;
using torvane::testing::TempDir;
using torvane::testing::WriteMinimalProject;
using torvane::testing::WriteText;

class RoutesTest : public ::testing::Test {
 protected:
  // Builds a game from script 1 and messages.txt and explores it. Script 1
  // `unchecked` goes into the game past the build's checks of where jumps lead.
  RouteReport Explore(const std::string& script, const std::string& messages,
                      RouteOptions options = {},
                      const std::map<std::string, std::string>& moreScripts = {},
                      bool unchecked = false) {
    const fs::path project = dir / "project", game = dir / "game";
    fs::remove_all(project);
    fs::remove_all(game);
    WriteMinimalProject(project);
    if (!unchecked) WriteText(project / "scripts" / "0001.tvs", script);
    for (const auto& [name, text] : moreScripts) WriteText(project / "scripts" / name, text);
    WriteText(project / "messages.txt", messages);
    std::string errors;
    for (const SourceError& e : BuildGame(project, game)) errors += e.Text() + "\n";
    if (unchecked) errors += WriteScriptsUnchecked(game, {{1, script}});
    EXPECT_EQ(errors, "");
    RouteReport report = ExploreRoutes(game, options);
    EXPECT_EQ(report.Error, "");
    return report;
  }

  TempDir dir;
};

std::vector<int> NodesOf(const RouteReport& r, NodeKind kind) {
  std::vector<int> ids;
  for (size_t i = 0; i < r.Nodes.size(); ++i) {
    if (r.Nodes[i].Kind == kind) ids.push_back(static_cast<int>(i));
  }
  return ids;
}

int ChoiceOf(const RouteReport& r, int msgNo) {
  for (int id : NodesOf(r, NodeKind::Choice)) {
    if (r.Nodes[static_cast<size_t>(id)].MsgNo == msgNo) return id;
  }
  return -1;
}

// A path written as the choice lists and rows it takes: {{2, 1}, {5, 2}}.
std::vector<std::pair<int, int>> Rows(const RouteReport& r, const RoutePath& path) {
  std::vector<std::pair<int, int>> rows;
  for (const RouteStep& s : path)
    rows.emplace_back(r.Nodes[static_cast<size_t>(s.Node)].MsgNo, s.Row);
  return rows;
}

std::vector<std::vector<std::pair<int, int>>> AllPathsTo(const RouteReport& r, int node) {
  uint64_t count = 0;
  std::vector<std::vector<std::pair<int, int>>> all;
  for (const RoutePath& p : PathsTo(r, node, 100, count)) all.push_back(Rows(r, p));
  EXPECT_EQ(count, all.size());
  std::sort(all.begin(), all.end());
  return all;
}

std::string Listing(const RouteReport& r) {
  std::ostringstream out;
  WriteRoutes(r, out);
  return out.str();
}

// Two choices; the first one's branches show different pages and meet again
// before the second. Whether they are the same state there depends on what
// the branches leave behind.
TEST_F(RoutesTest, BranchesThatRejoinWithEqualVariablesAreExploredOnce) {
  const char* messages =
      "@1\n始まり\n@2\n左\n右\n@3\n左の道\n@4\n右の道\n@5\n上\n下\n@6\n上の終わり\n@"
      "7\n下の終わり\n";
  struct Case {
    const char* Name;
    const char* LeftBranch;  // what row 1 of the first choice does besides its page
    int ChoiceStates, Merges;
  } cases[] = {
      {"nothing left behind", "", 2, 1},
      {"a variable left set", "  set g20 1\n", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string script = std::string(
                                   "label TITLE\n  title\n  msg 1\n  select 2\n  jeq g1 1 A\n"
                                   "  msg 4\n  jump J\nA:\n  msg 3\n") +
                               c.LeftBranch +
                               "J:\n  select 5\n  jeq g1 1 B\n  msg 7\n  title\n"
                               "B:\n  msg 6\n  title\n";
    const RouteReport r = Explore(script, messages);
    EXPECT_EQ(NodesOf(r, NodeKind::Choice).size(), static_cast<size_t>(c.ChoiceStates));
    EXPECT_EQ(r.Merges, c.Merges);
    // One run from the start, then one per row of each distinct choice state.
    EXPECT_EQ(r.Segments, 1 + 2 * c.ChoiceStates);
    EXPECT_TRUE(r.Unshown.empty());
    EXPECT_TRUE(r.Warnings.empty());

    // Each ending is reached by both rows of the first choice, whether the
    // second choice was explored once or twice.
    const auto titles = NodesOf(r, NodeKind::Title);
    ASSERT_EQ(titles.size(), 2u);
    for (int t : titles) {
      const int last = r.Nodes[static_cast<size_t>(t)].MsgNo;
      const int row = last == 6 ? 1 : 2;
      EXPECT_EQ(AllPathsTo(r, t), (std::vector<std::vector<std::pair<int, int>>>{
                                      {{2, 1}, {5, row}}, {{2, 2}, {5, row}}}));
    }
  }
}

TEST_F(RoutesTest, ListingNamesEveryPathToAnEndingWithItsRows) {
  const RouteReport r = Explore(
      "label TITLE\n  title\n  select 1\n  jeq g1 1 A\n  msg 2\n  halt\nA:\n  msg 3\n  halt\n",
      "@1\n海へ行く\n山へ行く\n@2\n山頂\n@3\n砂浜\n");
  const std::string listing = Listing(r);
  EXPECT_NE(listing.find("halt at script 1 record 8, after message 3 \"砂浜\""), std::string::npos)
      << listing;
  EXPECT_NE(listing.find("choice 1 row 1 \"海へ行く\""), std::string::npos) << listing;
  EXPECT_NE(listing.find("choice 1 row 2 \"山へ行く\""), std::string::npos) << listing;
}

TEST_F(RoutesTest, TitleMenuOutsideTheOpeningEndsThePath) {
  // Script 1's first title menu opens the game; one in another script is an
  // ending, as is script 1's title menu met again.
  const RouteReport r = Explore(
      "label TITLE\n  title\n  select 1\n  jeq g1 1 AGAIN\n  goto 2 E\nAGAIN:\n"
      "  msg 3\n  jump TITLE\n",
      "@1\nもう一度\n別の終わり\n@2\n終わり\n@3\n戻る\n", {},
      {{"0002.tvs", "label E\n  msg 2\n  title\n"}});
  const auto titles = NodesOf(r, NodeKind::Title);
  ASSERT_EQ(titles.size(), 2u);
  std::map<std::pair<int, int>, std::vector<std::vector<std::pair<int, int>>>> byPlace;
  for (int t : titles) {
    const RouteNode& n = r.Nodes[static_cast<size_t>(t)];
    byPlace[{n.Script, n.Pos}] = AllPathsTo(r, t);
  }
  EXPECT_EQ(byPlace, (decltype(byPlace){{{1, 0}, {{{1, 1}}}}, {{2, 2}, {{{1, 2}}}}}));
}

TEST_F(RoutesTest, PagesNoPathShowsAreListedWithTheirFirstLine) {
  // Message 3 lies behind a test of a variable nothing sets; 4 is used by no
  // script at all; the choice list 2 counts as shown.
  const RouteReport r = Explore(
      "label TITLE\n  title\n  msg 1\n  select 2\n  jeq g9 1 NEVER\n  halt\nNEVER:\n  msg 3\n"
      "  halt\n",
      "@1\n見える\n@2\nはい\nいいえ\n@3\n隠れた頁\n二行目\n@4\n使われない\n");
  EXPECT_EQ(r.Unshown, (std::map<int, std::string>{{3, "隠れた頁"}, {4, "使われない"}}));
  EXPECT_EQ(r.Shown, (std::set<int>{1, 2}));
  const auto findings = RouteFindings(r);
  ASSERT_EQ(findings.size(), 2u);
  EXPECT_EQ(findings[0], "routes: message 3: never shown on any path \"隠れた頁\"");
}

TEST_F(RoutesTest, SecondChoiceIsReachedOnlyWithTheVariableItsPathSets) {
  const RouteReport r = Explore(
      "label TITLE\n  title\n  select 1\n  jne g1 1 SKIP\n  set g10 1\nSKIP:\n  msg 2\n"
      "  jne g10 1 END\n  select 3\n  msg 4\nEND:\n  halt\n",
      "@1\n鍵を拾う\n拾わない\n@2\n扉の前\n@3\n開ける\n戻る\n@4\n扉が開いた\n");
  const int second = ChoiceOf(r, 3);
  ASSERT_GE(second, 0);
  EXPECT_EQ(AllPathsTo(r, second), (std::vector<std::vector<std::pair<int, int>>>{{{1, 1}}}));
  const auto halts = NodesOf(r, NodeKind::Halt);
  ASSERT_EQ(halts.size(), 1u);
  EXPECT_EQ(AllPathsTo(r, halts[0]), (std::vector<std::vector<std::pair<int, int>>>{
                                         {{1, 1}, {3, 1}}, {{1, 1}, {3, 2}}, {{1, 2}}}));
  EXPECT_TRUE(r.Unshown.empty());
}

TEST_F(RoutesTest, EndlessLoopsEndTheirPath) {
  struct Case {
    const char* Name;
    const char* Loop;
    NodeKind End;
    const char* Warning;
  } cases[] = {
      {"a page shown again", "L:\n  msg 2\n  jump L\n", NodeKind::Loop, "endless loop: message 2"},
      {"no page at all", "L:\n  add g5 0\n  jump L\n", NodeKind::Loop, "endless loop without"},
      {"variables that never repeat", "L:\n  rnd g5 100\n  jump L\n", NodeKind::StepCap,
       "no end after 20000 instructions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RouteReport r = Explore(
        std::string("label TITLE\n  title\n  select 1\n  jeq g1 1 LOOP\n  halt\nLOOP:\n") + c.Loop,
        "@1\n回る\n止まる\n@2\nまた\n", RouteOptions{.MaxStepsPerPath = 20000});
    const auto ends = NodesOf(r, c.End);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(AllPathsTo(r, ends[0]), (std::vector<std::vector<std::pair<int, int>>>{{{1, 1}}}));
    ASSERT_EQ(r.Warnings.size(), 1u);
    EXPECT_NE(r.Warnings[0].What.find(c.Warning), std::string::npos) << r.Warnings[0].What;
    EXPECT_FALSE(r.Warnings[0].Fault);
    EXPECT_EQ(NodesOf(r, NodeKind::Halt).size(), 1u);  // the other row still ends
  }
}

TEST_F(RoutesTest, FaultsAreReportedWithThePathThatReachesThem) {
  struct Case {
    const char* Name;
    const char* Broken;  // what row 1 runs; row 2, run after it, is sound
    const char* Warning;
    int Record;  // of the faulting instruction
  } cases[] = {
      {"missing label", "  jump NOWHERE\n", "jump to missing label \"NOWHERE\"", 7},
      {"missing label of a call", "  calleq g1 1 GONE\n", "jump to missing label \"GONE\"", 7},
      {"missing background", "  bg 999\n", "graphic 999 is missing", 7},
      {"missing character", "  chara2 998 0\n", "Graphic Read Error No.998", 7},
      {"missing message", "  raw 0x301 0 0 0 77 0\n", "message 77 is missing", 7},
      {"missing script", "  goto 9 X\n", "Script Read Error No.9", 7},
      {"call stack overflow", "DEEP:\n  call DEEP\n", "call with the call stack full", 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const RouteReport r = Explore(
        std::string("label TITLE\n  title\n  select 1\n  jeq g1 1 BAD\n  msg 2\n  halt\nBAD:\n") +
            c.Broken,
        "@1\n壊れた道\n正しい道\n@2\n無事\n", RouteOptions{.MaxStepsPerPath = 20000}, {}, true);
    const RouteWarning* found = nullptr;
    for (const RouteWarning& w : r.Warnings) {
      if (w.What.find(c.Warning) != std::string::npos) found = &w;
    }
    ASSERT_NE(found, nullptr) << Listing(r);
    EXPECT_TRUE(found->Fault);
    EXPECT_EQ(found->Script, 1);
    EXPECT_EQ(found->Pos, c.Record);
    // Nothing of the broken row is blamed on the sound one.
    for (const RouteWarning& w : r.Warnings) {
      EXPECT_EQ(Rows(r, w.Path), (std::vector<std::pair<int, int>>{{1, 1}})) << w.What;
    }
    EXPECT_FALSE(RouteFindings(r).empty());
    EXPECT_EQ(NodesOf(r, NodeKind::Halt).size(), 1u);  // the sound row still ends
  }
}

TEST_F(RoutesTest, GraphicsSysVarsAndScriptsAreGatheredWithTheirAlbumEntries) {
  const fs::path project = dir / "project", game = dir / "game";
  WriteMinimalProject(project);
  WriteText(project / "scripts" / "0001.tvs",
            "label TITLE\n  title\n  select 1\n  jeq g1 1 A\n  callscript 101 S\n  halt\n"
            "A:\n  bg 279\n  bg 280\n  halt\n");
  WriteText(project / "scripts" / "0101.tvs", "label S\n  chara1 221 0\n  set s101 1\n  return\n");
  WriteText(project / "messages.txt", "@1\n絵\n場面\n");
  std::ofstream(project / "graphics.txt", std::ios::app)
      << "279 solid:000000:8x8 jpeg\n280 solid:000000:8x8 jpeg\n"
         "221 solid:FFFFFF:8x8 mask=solid:808080:8x8\n";
  ASSERT_TRUE(BuildGame(project, game).empty());
  const RouteReport r = ExploreRoutes(game);
  EXPECT_EQ(r.Graphics, (std::set<int>{221, 279, 280}));
  EXPECT_EQ(r.SysVarsSet, (std::map<int, std::set<int>>{{101, {1}}}));
  EXPECT_EQ(r.Scripts, (std::set<int>{1, 101}));
  const std::string listing = Listing(r);
  for (const char* line :
       {"  280: CG album page 1 entry 7 variant 2\n", "  221: CG album page 1 entry 1\n",
        "  s101 = 1: scene album page 1 entry 1\n"}) {
    EXPECT_NE(listing.find(line), std::string::npos) << line << listing;
  }
}

// The explorer draws nothing unless asked: each picture is decoded once to
// learn that it decodes. Drawn or not, the report is the same, and a picture
// that fails faults on every path that loads it, not only on the first; a
// mask that fails faults where a character reads it, though the same
// picture loaded as a background before.
TEST_F(RoutesTest, ReportIsTheSameWhetherPagesAndPicturesAreDrawnOrNot) {
  const fs::path project = dir / "project", game = dir / "game";
  WriteMinimalProject(project);
  WriteText(project / "scripts" / "0001.tvs",
            "label TITLE\n  title\n  bg 300\n  update 1 1\n  chara1 301 2\n  update 1 1\n"
            "  msg 1\n  select 2\n  jeq g1 1 A\n  jeq g1 2 B\n  bg 303\n  msg 3\n"
            "  chara2 303 0\n  halt\n"
            "A:\n  chara1 301 0\n  update 1 1\n  msg 3\n  bg 302\n  halt\n"
            "B:\n  bg 300\n  msg 4\n  bg 302\n  title\n");
  WriteText(project / "messages.txt", "@1\n始まり\n@2\n左\n右\nまっすぐ\n@3\n一\n@4\n二\n");
  std::ofstream(project / "graphics.txt", std::ios::app)
      << "300 solid:405060:64x48 jpeg\n301 solid:FFFFFF:32x48 mask=solid:808080:32x48\n"
         "302 solid:102030:64x48 bmp\n303 solid:203040:32x48 mask=solid:808080:32x48\n";
  ASSERT_TRUE(BuildGame(project, game).empty());
  // 302 is marked JPEG but holds a BMP; 303's mask runs past the file's end.
  auto grp = ReadFileBytes(game / "GRP.ifx");
  grp[302 * 32] = 3;
  const int32_t maskSize = 1 << 30;
  std::memcpy(grp.data() + 303 * 32 + 24, &maskSize, 4);
  torvane::testing::WriteFileBytes(game / "GRP.ifx", grp);

  std::string reports[2];
  for (const bool draw : {false, true}) {
    const RouteReport r = ExploreRoutes(game, RouteOptions{.Draw = draw});
    std::ostringstream out;
    WriteRoutes(r, out);
    WriteRoutesDot(r, out);
    reports[draw] = out.str();
    int brokenPicture = 0, brokenMask = 0;
    for (const RouteWarning& w : r.Warnings) {
      brokenPicture += w.Fault && w.What.find("Graphic Read Error No.302") != std::string::npos;
      brokenMask += w.Fault && w.What.find("Graphic Read Error No.303") != std::string::npos;
    }
    EXPECT_EQ(brokenPicture, 2) << reports[draw];
    EXPECT_EQ(brokenMask, 1) << reports[draw];
    EXPECT_EQ(r.Shown, (std::set<int>{1, 2, 3, 4}));
  }
  EXPECT_EQ(reports[false], reports[true]);
}

TEST_F(RoutesTest, GraphOfChoicesAndEndingsRendersThroughDot) {
  const RouteReport r =
      Explore("label TITLE\n  title\n  select 1\n  jeq g1 1 A\n  halt\nA:\n  msg 2\n  title\n",
              "@1\n\"引用\"\n素直\n@2\n終わり\n");
  std::ostringstream dot;
  WriteRoutesDot(r, dot);
  const std::string text = dot.str();
  EXPECT_NE(text.find("subgraph cluster_script1"), std::string::npos) << text;
  EXPECT_NE(text.find("label=\"1: \\\"引用\\\"\\nscripts 1, 1 page\""), std::string::npos) << text;
  if (std::system("command -v dot >/dev/null 2>&1") != 0) GTEST_SKIP() << "no dot program";
  std::string error;
  ASSERT_TRUE(RenderSvg(text, dir / "routes.svg", error)) << error;
  const auto svg = ReadFileBytes(dir / "routes.svg");
  const std::string svgText(svg.begin(), svg.end());
  EXPECT_NE(svgText.find("<svg"), std::string::npos);
  EXPECT_NE(svgText.find("halt at script 1 record 4"), std::string::npos);
}

}  // namespace
}  // namespace torvane::kit
