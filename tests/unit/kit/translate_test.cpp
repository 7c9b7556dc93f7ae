// torvane-kit translate: the template of a project's pages, the check that
// lays each translated page out, msgmerge's update, and the build that
// refuses a translation the check fails.
#include "translate.h"

#include <gtest/gtest.h>

#include "core/formats/translation_file.h"
#include "project.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane::kit {
namespace {

namespace fs = std::filesystem;
using torvane::testing::ReadFileBytes;
using torvane::testing::TempDir;
using torvane::testing::WriteMinimalProject;
using torvane::testing::WriteText;

constexpr const char* kStory =
    "label STORY\n"
    "  msg \"翌朝。\" \"町は変わっていなかった。\" voice=n01\n"
    "  select \"店を手伝う\" \"バス停へ行く\"\n"
    "  msg \"おわり\"\n";

// The pages of the story, by their text.
struct Story {
  // Zero means the page was not found; SetUp insists that all three are above zero.
  int Page = 0, Choice = 0, End = 0;
};

// Finds the pages by their first line, so that the tests need not fix the numbers the project
// gives them. It relies on every page having at least one line.
Story Numbers(const OriginalPages& pages) {
  Story s;
  for (const auto& [n, lines] : pages.Pages) {
    if (lines[0] == u"翌朝。") s.Page = n;
    if (lines[0] == u"店を手伝う") s.Choice = n;
    if (lines[0] == u"おわり") s.End = n;
  }
  return s;
}

// One PO entry, set off by a blank line. The texts are pasted in as they are, so callers write
// "\\n" to get the two-character escape in the file, and a bare quote would break the entry. An
// entry takes four lines with its blank one, or five when fuzzy.
std::string Entry(int n, const std::string& msgid, const std::string& msgstr, bool fuzzy = false) {
  return std::string("\n") + (fuzzy ? "#, fuzzy\n" : "") + "msgctxt \"" + std::to_string(n) +
         "\"\nmsgid \"" + msgid + "\"\nmsgstr \"" + msgstr + "\"\n";
}

constexpr const char* kHeader =
    "msgid \"\"\nmsgstr \"\"\n\"Language: en\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n";

class Translate : public ::testing::Test {
 protected:
  // Adds the story to the minimal project and loads its pages. A fatal failure here keeps the test
  // body from running, so the tests can use story_ without checking it again.
  void SetUp() override {
    WriteMinimalProject(project_);
    WriteText(project_ / "scripts/0002-story.tvs", kStory);
    std::string error;
    ASSERT_TRUE(LoadOriginalPages(project_, pages_, error)) << error;
    story_ = Numbers(pages_);
    ASSERT_TRUE(story_.Page > 0 && story_.Choice > 0 && story_.End > 0);
  }
  // A translation of the three pages, with `page` for the first one.
  std::string Po(const std::string& page,
                 const std::string& choices = "Help at the shop\\nGo to the bus stop") {
    return kHeader + Entry(story_.Page, "翌朝。\\n町は変わっていなかった。", page) +
           Entry(story_.Choice, "店を手伝う\\nバス停へ行く", choices) +
           Entry(story_.End, "おわり", "The end");
  }

  // Must stay declared before project_, whose initializer uses it; members are initialized in the
  // order of declaration.
  TempDir dir_;
  fs::path project_ = dir_ / "project";
  OriginalPages pages_;
  Story story_;
};

TEST_F(Translate, TheTemplateHasAnEntryPerPageWithItsSource) {
  // The select must be recorded as a choice list, not just as a page, for the template to give it
  // the note on rows expected below.
  ASSERT_TRUE(pages_.Choices.count(story_.Choice));
  std::string error;
  ASSERT_TRUE(WriteTemplate(pages_, dir_ / "game.pot", error)) << error;
  std::string pot;
  ASSERT_TRUE(ReadTextFile(dir_ / "game.pot", pot));
  // A page of several lines is written as an empty msgid followed by one string a line, each
  // ending in \n except the last.
  const std::string page =
      "#. voice: n01\n#: scripts/0002-story.tvs:2\nmsgctxt \"" + std::to_string(story_.Page) +
      "\"\nmsgid \"\"\n\"翌朝。\\n\"\n\"町は変わっていなかった。\"\nmsgstr \"\"\n";
  EXPECT_NE(pot.find(page), std::string::npos) << pot;
  EXPECT_NE(pot.find("#. A choice list: one choice a line, each on one row.\n#: "
                     "scripts/0002-story.tvs:3\nmsgctxt \"" +
                     std::to_string(story_.Choice) + "\""),
            std::string::npos);
}

// Each case writes a whole translation and compares only the first finding, by its start, so later
// findings in the same file go unchecked.
TEST_F(Translate, CheckReportsWhatDoesNotFitAtTheEntrysLine) {
  const std::string tooLong =
      "The next morning. The shopping street had hardly changed in the five years since I "
      "left; a few more shutters were down, but the red and white awning of the corner shop "
      "still swayed in the sea wind exactly as it had every summer of my childhood, and the "
      "same bell rang when the door opened.";
  // Expected holds P and C in place of the page's and the choice list's numbers, which are known
  // only once the project is loaded.
  struct Case {
    const char* Name;
    std::string Po;
    std::string Expected;  // the first finding; empty: none at all
    bool Warning;
  };
  // The first page's entry starts on line 6, its context; the choices' on 10.
  const std::vector<Case> cases = {
      {"fits", Po("The next morning. The town had not changed."), "", false},
      {"five lines", Po(tooLong), ":6: message P: the page needs ", false},
      {"word wider than a line", Po(std::string(80, 'm')),
       ":6: message P: a line had to break inside a word", false},
      {"choice wider than its row",
       Po("Morning.", "Help Nanami at the shop all afternoon and restock the lottery boxes\\nGo"),
       ":10: message C: choice 1 'Help Nanami", false},
      {"a choice missing", Po("Morning.", "Help at the shop"),
       ":10: message C: 1 choices where the original has 2", false},
      {"not translated", Po(""), ":6: message P: warning: not translated", true},
      {"fuzzy",
       kHeader + Entry(story_.Page, "翌朝。\\n町は変わっていなかった。", "Morning.", true) +
           Entry(story_.Choice, "店を手伝う\\nバス停へ行く", "A\\nB") +
           Entry(story_.End, "おわり", "The end"),
       ":7: message P: warning: fuzzy", true},
      {"no entry",
       std::string(kHeader) + Entry(story_.Choice, "店を手伝う\\nバス停へ行く", "A\\nB"),
       ": message P: warning: no entry", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteText(dir_ / "en.po", c.Po);
    const std::vector<TranslationFinding> findings = CheckTranslation(pages_, dir_ / "en.po");
    if (c.Expected.empty()) {
      // findings[0] is evaluated only when the expectation fails, that is, when there is a finding
      // to print.
      EXPECT_TRUE(findings.empty()) << findings[0].Text();
      continue;
    }
    ASSERT_FALSE(findings.empty());
    std::string expected = c.Expected;
    // Swaps the placeholder for the real number: were the page number 12, ":6: message P: warning"
    // would become ":6: message 12: warning". The space and colon are part of the match, so a P
    // inside a word is left alone.
    if (auto p = expected.find(" P:"); p != std::string::npos) {
      expected.replace(p, 3, " " + std::to_string(story_.Page) + ":");
    }
    if (auto p = expected.find(" C:"); p != std::string::npos) {
      expected.replace(p, 3, " " + std::to_string(story_.Choice) + ":");
    }
    // rfind with position 0 can match only at the start, so this tests for a prefix: the file's
    // path, then the line where there is one, then the message.
    EXPECT_EQ(findings[0].Text().rfind((dir_ / "en.po").string() + expected, 0), 0u)
        << findings[0].Text();
    EXPECT_EQ(findings[0].Warning, c.Warning);
  }
}

// The failing translation is built first, while the game directory holds no MSG.en.dat, so the
// file's absence afterwards shows that the refused build did not write one.
TEST_F(Translate, TheBuildWritesAPassingTranslationAndRefusesAFailingOne) {
  WriteText(project_ / "lang/en.po", Po(std::string(80, 'm')));
  std::vector<SourceError> errors = BuildGame(project_, dir_ / "game");
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors[0].Text().find("inside a word"), std::string::npos) << errors[0].Text();
  EXPECT_FALSE(fs::exists(dir_ / "game/MSG.en.dat"));

  // Same project and output directory as before: only the translation changes, so it alone
  // accounts for the build now passing.
  WriteText(project_ / "lang/en.po", Po("The next morning."));
  errors = BuildGame(project_, dir_ / "game");
  ASSERT_TRUE(errors.empty()) << errors[0].Text();
  TranslationSource built;
  std::string error;
  ASSERT_TRUE(ReadTranslationFile(ReadFileBytes(dir_ / "game/MSG.en.dat"), built, error)) << error;
  EXPECT_EQ(built.Language, "en");
  EXPECT_EQ(built.Pages.at(story_.Page), "The next morning.");
  // The \n escape of the PO file has become a real newline in the built file, with one choice on
  // each line.
  EXPECT_EQ(built.Pages.at(story_.Choice), "Help at the shop\nGo to the bus stop");
}

// The translation is made from the old story, then the script changes under it: the page keeps its
// first line but gets a new second one, the choices stay, and the last message is gone.
TEST_F(Translate, UpdateMarksAChangedPageFuzzyAndAGoneOneObsolete) {
  WriteText(dir_ / "en.po", Po("The next morning."));
  WriteText(project_ / "scripts/0002-story.tvs",
            "label STORY\n"
            "  msg \"翌朝。\" \"町はすっかり変わっていた。\" voice=n01\n"
            "  select \"店を手伝う\" \"バス停へ行く\"\n");
  // Loaded apart from pages_, which still holds the story as it was in SetUp.
  OriginalPages changed;
  std::string error;
  ASSERT_TRUE(LoadOriginalPages(project_, changed, error)) << error;
  ASSERT_TRUE(WriteTemplate(changed, dir_ / "game.pot", error)) << error;
  // Updates en.po in place; the checks below read the same path again.
  ASSERT_TRUE(UpdateTranslation(dir_ / "en.po", dir_ / "game.pot", error)) << error;
  std::string po;
  ASSERT_TRUE(ReadTextFile(dir_ / "en.po", po));
  // The "#|" line carries the entry's former source text, kept beside the new one for the
  // translator to compare.
  EXPECT_NE(po.find("#, fuzzy\n#| msgctxt"), std::string::npos) << po;
  // The removed message keeps its translation as a commented-out entry instead of losing it.
  EXPECT_NE(po.find("#~ msgid \"おわり\"\n#~ msgstr \"The end\""), std::string::npos) << po;
  // Checked against the changed pages, the old translation of the altered page gives a warning
  // until someone clears its fuzzy mark.
  const std::vector<TranslationFinding> findings = CheckTranslation(changed, dir_ / "en.po");
  ASSERT_FALSE(findings.empty());
  EXPECT_NE(findings[0].Text().find("warning: fuzzy"), std::string::npos) << findings[0].Text();
}

}  // namespace
}  // namespace torvane::kit
