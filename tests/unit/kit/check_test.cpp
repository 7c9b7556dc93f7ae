// The game check: a sound game passes, and each kind of fault in a small
// broken game is found with its file, number and reason.
#include "check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "dump.h"
#include "project.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"
#include "unchecked_scripts.h"

namespace torvane::kit {
namespace {

namespace fs = std::filesystem;
using torvane::testing::ReadFileBytes;
using torvane::testing::SilentWav;
using torvane::testing::TempDir;
using torvane::testing::WriteFileBytes;
using torvane::testing::WriteMinimalProject;

using torvane::testing::WriteText;

// Apart from the Shift-JIS test, each test builds a small sound game in a temporary folder and
// looks at what CheckGame reports, mostly after some damage. WriteGoodProject lays down the
// sources, BuildGame makes the game, Patch32 alters a finished file, and Findings joins the report
// into one text. Source changes must come before the build and file changes after it, since a
// build can refuse or overwrite them. Expected record numbers follow from the script texts written
// here.
void AppendText(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary | std::ios::app) << text;
}

// Seven records, numbered 0 to 6. A line appended to this script is therefore record 7, the number
// the cases below expect, and select 2 is record 5.
const char* kScript1 =
    "label TITLE\n title\n bg 100\n chara1 200 0\n msg 1\n select 2\n goto 2 S\n";

// Gives the tests one of each thing to break: a message with a voice, a message used by select, a
// JPEG background, and a character picture with the mask its layer needs. Script 2 has records 0
// to 3.
void WriteGoodProject(const fs::path& dir) {
  WriteMinimalProject(dir);
  WriteText(dir / "scripts" / "0001.tvs", kScript1);
  WriteText(dir / "scripts" / "0002.tvs", "S:\n jump S2\nS2:\n end\n");
  WriteText(dir / "messages.txt", "@1 voice=v1\nこんにちは\n@2\nはい\nいいえ\n");
  // Appended, because the graphics the minimal project already lists, such as 11 and 37, must
  // stay.
  AppendText(dir / "graphics.txt",
             "100 solid:000000:8x8 jpeg\n200 solid:FFFFFF:8x8 mask=solid:808080:8x8\n");
  WriteFileBytes((fs::create_directories(dir / "voice"), dir / "voice" / "v1.wav"), SilentWav());
}

// The four bytes from offset at must lie within the file, because memcpy writes into the loaded
// bytes without growing them.
void Patch32(const fs::path& file, size_t at, int32_t v) {
  auto bytes = ReadFileBytes(file);
  std::memcpy(bytes.data() + at, &v, 4);
  WriteFileBytes(file, bytes);
}

std::string Findings(const fs::path& game) {
  std::string all;
  for (const auto& f : CheckGame(game)) all += f.Text() + "\n";
  return all;
}

// The baseline for the tests below: the untouched game gives no finding, so whatever they find
// comes from their own changes.
TEST(KitCheck, SoundGamePasses) {
  TempDir tmp;
  WriteGoodProject(tmp / "p");
  ASSERT_TRUE(BuildGame(tmp / "p", tmp / "g").empty());
  EXPECT_EQ(Findings(tmp / "g"), "");
}

TEST(KitCheck, FindsEachKindOfFault) {
  using Step = std::function<void(const fs::path&)>;
  // Lets the loop call both steps for each case; an empty std::function would throw when called.
  const Step none = [](const fs::path&) {};
  struct Case {
    const char* Name;
    Step Project;  // changes the sources before the build
    Step Game;     // changes the built game
    const char* Want;
  } cases[] = {
      {"index entry outside the file", none,
       [](const fs::path& g) { Patch32(g / "SCR.ifx", 2 * 32 + 8, 1 << 20); },
       "SCR.ifx: script 2: body lies outside the file"},
      {"body over 20000 records", none,
       [](const fs::path& g) {
         // The file must grow along with the size in the index, or the body would be reported as
         // outside the file. 20001 records of 16 bytes make 320016 bytes, one record over the
         // 320000 allowed. Index entry 2 starts at 2 * 32 = 64, and its size stands at 64 + 8 =
         // 72.
         auto b = ReadFileBytes(g / "SCR.ifx");
         b.resize(b.size() + 20001 * 16, 0);
         WriteFileBytes(g / "SCR.ifx", b);
         Patch32(g / "SCR.ifx", 2 * 32 + 8, 20001 * 16);
       },
       "SCR.ifx: script 2: body larger than 320000 bytes"},
      {"jump to a missing label", none,
       [](const fs::path& g) {
         // A build refuses a jump to a missing label, so the script is written without that check.
         // The four records before it make the bad jump record 4.
         WriteScriptsUnchecked(g, {{2, "S:\n jump S2\nS2:\n end\n jump NOPE\n"}});
       },
       "SCR.ifx: script 2: record 4: label 'NOPE' does not exist"},
      {"call to a missing script", none,
       [](const fs::path& g) {
         WriteScriptsUnchecked(g, {{1, std::string(kScript1) + " callscript 9 S\n"}});
       },
       "SCR.ifx: script 1: record 7: script 9 does not exist"},
      {"change to a missing label of another script", none,
       [](const fs::path& g) {
         WriteScriptsUnchecked(g, {{1, std::string(kScript1) + " goto 2 ZZ\n"}});
       },
       "SCR.ifx: script 1: record 7: label 'ZZ' does not exist in script 2"},
      {"no TITLE in script 1",
       [](const fs::path& p) { WriteText(p / "scripts" / "0001.tvs", "label TITLEX\n title\n"); },
       none, "SCR.ifx: script 1: has no label TITLE"},
      {"missing graphic",
       [](const fs::path& p) { AppendText(p / "scripts" / "0001.tvs", " bg 300\n"); }, none,
       "GRP.ifx: graphic 300: missing (used by script 1 record 7)"},
      {"character without mask",
       [](const fs::path& p) {
         AppendText(p / "graphics.txt", "201 solid:000000:8x8\n");
         AppendText(p / "scripts" / "0001.tvs", " chara2 201 0\n");
       },
       none, "GRP.ifx: graphic 201: has no mask"},
      {"missing message", none,
       [](const fs::path& g) {
         // MSG.dat begins with two 32-bit numbers per message: message 1 at 0 and 4, message 2 at
         // 8 and 12. Clearing both undefines message 2, while select 2 still asks for it.
         Patch32(g / "MSG.dat", 8, 0);
         Patch32(g / "MSG.dat", 12, 0);
       },
       "MSG.dat: message 2: missing (used by script 1 record 5)"},
      {"missing voice", none, [](const fs::path& g) { fs::remove(g / "VOICE" / "v1.wav"); },
       "VOICE/v1.wav: voice 1: missing"},
      {"voice table too short", none, [](const fs::path& g) { WriteFileBytes(g / "VFN.dat", {}); },
       "VFN.dat: voice 1: no record"},
      {"page over 4 lines", none, [](const fs::path& g) { Patch32(g / "MSG.dat", 4, 5); },
       "MSG.dat: message 1: page has 5 lines"},
      {"line over 27 units", none,
       [](const fs::path& g) {
         auto b = ReadFileBytes(g / "MSG.dat");
         for (int i = 0; i < 30; ++i) b[800000 + 2 * i] = 'a';
         WriteFileBytes(g / "MSG.dat", b);
       },
       "MSG.dat: message 1: line 1 has 30 UTF-16 units"},
      {"text Shift-JIS cannot show",
       [](const fs::path& p) { AppendText(p / "messages.txt", "@3\nok\n한국 😀\n"); }, none,
       "MSG.dat: message 3: line 2: Shift-JIS cannot show '한국😀'"},
      {"missing stop music", none, [](const fs::path& g) { fs::remove(g / "Sound" / "M00.wav"); },
       "Sound/M00.wav: missing"},
      {"missing graphic the engine loads",
       [](const fs::path& p) {
         std::ifstream in(p / "graphics.txt");
         std::string text, line;
         while (std::getline(in, line)) {
           // The blank after 37 keeps a number such as 370 from matching.
           if (!line.starts_with("37 ")) text += line + "\n";
         }
         in.close();
         WriteText(p / "graphics.txt", text);
       },
       none, "GRP.ifx: graphic 37: missing (the engine loads it itself)"},
      {"frame without mask", none,
       [](const fs::path& g) { Patch32(g / "GRP.ifx", 11 * 32 + 24, 0); },
       "GRP.ifx: graphic 11: has no mask"},
      {"picture outside the file", none,
       [](const fs::path& g) { Patch32(g / "GRP.ifx", 100 * 32 + 8, 1 << 30); },
       "GRP.ifx: graphic 100: index entry points outside the file"},
      {"picture that is no JPEG", none,
       [](const fs::path& g) { Patch32(g / "GRP.ifx", 100 * 32 + 4, 0); },
       "GRP.ifx: graphic 100: marked JPEG but is no JPEG file"},
      {"missing archive", none, [](const fs::path& g) { fs::remove(g / "SCR.ifx"); },
       "SCR.ifx: missing"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    WriteGoodProject(tmp / "p");
    c.Project(tmp / "p");
    const auto errors = BuildGame(tmp / "p", tmp / "g");
    ASSERT_TRUE(errors.empty()) << c.Name << ": " << errors[0].Text();
    c.Game(tmp / "g");
    const std::string found = Findings(tmp / "g");
    EXPECT_NE(found.find(c.Want), std::string::npos) << c.Name << ":\n" << found;
  }
}

TEST(KitCheck, DamagedFilesAreReportedNeverCrash) {
  TempDir tmp;
  WriteGoodProject(tmp / "p");
  ASSERT_TRUE(BuildGame(tmp / "p", tmp / "g").empty());
  struct Target {
    const char* File;
    // Half-open byte ranges. In SCR.ifx, 32 to 96 is index entries 1 and 2; in GRP.ifx, 10 * 32 to
    // 12 * 32 is entries 10 and 11; in MSG.dat, 0 to 16 is the number pairs of messages 1 and 2.
    std::vector<std::pair<size_t, size_t>> Ranges;  // where damage matters most
  } targets[] = {
      {"SCR.ifx", {{32, 96}, {65536, 65536 + 12 * 16}}},
      {"GRP.ifx", {{10 * 32, 12 * 32}, {100 * 32, 101 * 32}, {200 * 32, 201 * 32}, {65536, 65700}}},
      {"MSG.dat", {{0, 16}, {800000, 800000 + 3 * 64}}},
      {"VFN.dat", {{0, 8}}},
  };
  uint32_t seed = 7;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (const auto& t : targets) {
    const auto good = ReadFileBytes(tmp / "g" / t.File);
    for (int round = 0; round < 12; ++round) {
      auto bytes = good;
      for (int k = 0; k < 6; ++k) {
        const auto& r = t.Ranges[next() % t.Ranges.size()];
        const size_t at = r.first + next() % (r.second - r.first);
        if (at < bytes.size()) bytes[at] = static_cast<uint8_t>(next());
      }
      if (round == 11) bytes.resize(bytes.size() / 3);  // cut short as well
      WriteFileBytes(tmp / "g" / t.File, bytes);
      const auto findings = CheckGame(tmp / "g");
      std::ostringstream out;
      std::string error;
      // The result is ignored: a dump of damaged bytes may succeed or fail, but it must return.
      DumpFile(tmp / "g" / t.File, out, error);
      // Random damage may be harmless; a file cut short never is.
      if (round == 11) {
        EXPECT_FALSE(findings.empty()) << t.File << " cut short";
      }
    }
    // Puts the good bytes back, so that each target is damaged alone and the last check sees a
    // sound game again.
    WriteFileBytes(tmp / "g" / t.File, good);
  }
  EXPECT_EQ(Findings(tmp / "g"), "");
}

TEST(KitCheck, NamesEveryGraphicALayerWithAMaskLoadsWithoutOne) {
  TempDir tmp;
  WriteGoodProject(tmp / "p");
  AppendText(tmp / "p" / "graphics.txt",
             "201 solid:000000:8x8\n202 solid:000000:8x8 jpeg\n203 solid:000000:8x8\n");
  // 201 twice, 202 on the other layer, 203 only as a background (no mask
  // needed), 204 not there at all.
  AppendText(tmp / "p" / "scripts" / "0001.tvs",
             " chara1 201 0\n chara2 201 0\n chara2 202 3\n bg 203\n chara1 204 1\n");
  // The appended lines are records 7 to 11. The build accepts them although 204 does not exist and
  // masks are lacking, so only the check names these faults.
  ASSERT_TRUE(BuildGame(tmp / "p", tmp / "g").empty());
  Patch32(tmp / "g" / "GRP.ifx", 11 * 32 + 24, 0);  // the frame's mask
  const std::string found = Findings(tmp / "g");
  for (const char* want : {"GRP.ifx: graphic 201: has no mask, which this layer needs (used by "
                           "script 1 record 7)",
                           "GRP.ifx: graphic 201: has no mask, which this layer needs (used by "
                           "script 1 record 8)",
                           "GRP.ifx: graphic 202: has no mask",
                           "GRP.ifx: graphic 204: missing (used by script 1 record 11)",
                           "GRP.ifx: graphic 11: has no mask"}) {
    EXPECT_NE(found.find(want), std::string::npos) << want << " in:\n" << found;
  }
  EXPECT_EQ(found.find("graphic 203"), std::string::npos) << found;
}

// The pictures are read and decoded one at a time on several threads; the
// faults still come out one per picture, in number order.
TEST(KitCheck, ReportsDamagedPicturesInNumberOrder) {
  TempDir tmp;
  WriteGoodProject(tmp / "p");
  std::string lines;
  for (int n = 300; n < 360; ++n) lines += std::to_string(n) + " solid:405060:16x8 jpeg\n";
  AppendText(tmp / "p" / "graphics.txt", lines);
  ASSERT_TRUE(BuildGame(tmp / "p", tmp / "g").empty());
  std::string want;
  for (int n = 300; n < 360; ++n) {
    const size_t entry = static_cast<size_t>(n) * 32;
    // Multiples of 3 are taken first: 306 also leaves 1 when divided by 5, but counts as outside
    // the file, while 301 gets the JPEG fault. That makes 20 and 8 findings.
    if (n % 3 == 0) {
      Patch32(tmp / "g" / "GRP.ifx", entry + 8, 1 << 30);
      want += "GRP.ifx: graphic " + std::to_string(n) + ": index entry points outside the file\n";
    } else if (n % 5 == 1) {
      Patch32(tmp / "g" / "GRP.ifx", entry + 4, 0);
      want += "GRP.ifx: graphic " + std::to_string(n) + ": marked JPEG but is no JPEG file\n";
    }
  }
  // Comparing the whole text also catches a lost, doubled or misplaced finding. No script uses
  // these pictures, yet they are checked.
  EXPECT_EQ(Findings(tmp / "g"), want);
}

TEST(KitCheck, DataFileThatIsADirectoryIsReportedNeverCrash) {
  for (const char* file : {"SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat"}) {
    TempDir tmp;
    WriteGoodProject(tmp / "p");
    ASSERT_TRUE(BuildGame(tmp / "p", tmp / "g").empty());
    // The file has to go before a folder can take its name. The name then still exists, so a test
    // for existence alone would not notice that nothing can be read.
    fs::remove(tmp / "g" / file);
    fs::create_directory(tmp / "g" / file);
    const std::string found = Findings(tmp / "g");
    EXPECT_NE(found.find(std::string(file) + ": missing"), std::string::npos) << found;
    std::ostringstream out;
    std::string error;
    EXPECT_FALSE(DumpFile(tmp / "g" / file, out, error)) << file;
    EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  }
}

TEST(KitCheck, ShiftJisShowsJapaneseButNotEverything) {
  // ① is not in JIS X 0208 but in the extension of Windows code page 932, so a strict Shift-JIS
  // table would fail here.
  EXPECT_EQ(UnshowableInShiftJis(u"こんにちは、世界！ＡＢＣ①"), u"");
  // The result keeps the unshowable characters in their order and drops the rest, here the "a".
  EXPECT_EQ(UnshowableInShiftJis(u"aé한"), u"é한");
}

}  // namespace
}  // namespace torvane::kit
