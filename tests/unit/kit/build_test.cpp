// Building a game from a project: what lands in each file, that dumped
// sources rebuild the same bytes, and that bad source writes nothing.
#include <gtest/gtest.h>

#include <fstream>

#include "core/formats/graphics_archive.h"
#include "core/formats/message_file.h"
#include "core/formats/script_archive.h"
#include "core/formats/voice_table.h"
#include "dump.h"
#include "image_io.h"
#include "project.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane::kit {
namespace {

namespace fs = std::filesystem;
using torvane::testing::ReadFileBytes;
using torvane::testing::SilentWav;
using torvane::testing::TempDir;
using torvane::testing::WriteFileBytes;
using torvane::testing::WriteMinimalProject;

using torvane::testing::WriteText;

// A picture whose pixels all differ, so that any mix-up of rows, channels or
// padding shows. 7 pixels wide: rows need padding in a BMP.
Image Gradient(int w, int h) {
  Image img = SolidImage(w, h, 0, 0, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = &img.Rgb[(static_cast<size_t>(y) * w + x) * 3];
      p[0] = static_cast<uint8_t>(x * 30);
      p[1] = static_cast<uint8_t>(y * 20);
      p[2] = static_cast<uint8_t>(x + y);
    }
  }
  return img;
}

// The minimal project plus a bit of everything the sources can say.
void WriteRichProject(const fs::path& dir) {
  WriteMinimalProject(dir);
  fs::create_directories(dir / "pics");
  fs::create_directories(dir / "voice");
  WriteFileBytes(dir / "pics" / "c.png", EncodePng(Gradient(7, 5)));
  WriteFileBytes(dir / "pics" / "m.png", EncodePng(SolidImage(7, 5, 255, 128, 0)));
  WriteFileBytes(dir / "pics" / "bg.jpg", EncodeJpeg(Gradient(16, 16), 75));
  std::string manifest;
  {
    std::ifstream in(dir / "graphics.txt");
    manifest.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  WriteText(dir / "graphics.txt", manifest +
                                      "200 pics/c.png mask=pics/m.png\n"
                                      "201 pics/bg.jpg\n"
                                      "202 pics/c.png jpeg\n");
  WriteText(dir / "messages.txt",
            "; comment\n@1 voice=v1\nこんにちは\n\\;not a comment\n\n@2\n\\\nB\n\n\n@5\n");
  WriteText(dir / "voices.txt", "records 9\n2 v2\n");
  WriteText(dir / "scripts" / "0001.tvs",
            "label TITLE\n title\n bg 201\n chara1 200 2\n msg 1\n msg 2\n"
            " msg \"インライン\" voice=v3\n callscript 7 SUB\n end\n");
  WriteText(dir / "scripts" / "7-sub.tvs", "SUB:\n msg \"七\"\n select 5\n return\n");
  WriteFileBytes(dir / "voice" / "v1.wav", SilentWav());
  WriteFileBytes(dir / "voice" / "v3.wav", SilentWav());
}

TEST(KitBuild, WritesEveryFileFromTheSources) {
  TempDir tmp;
  WriteRichProject(tmp / "p");
  const auto errors = BuildGame(tmp / "p", tmp / "g");
  ASSERT_TRUE(errors.empty()) << errors[0].Text();

  const auto scr = ReadFileBytes(tmp / "g" / "SCR.ifx");
  std::vector<ScriptInstr> body;
  ASSERT_TRUE(ReadScriptBody(scr, 7, body));
  ASSERT_EQ(body.size(), 4u);

  // Inline messages are numbered after the highest written one, script by
  // script: script 1's gets 6, script 7's gets 7.
  std::vector<ScriptInstr> one;
  ASSERT_TRUE(ReadScriptBody(scr, 1, one));
  EXPECT_EQ(one[6].C, 6);
  EXPECT_EQ(body[1].C, 7);
  const auto msg = ReadFileBytes(tmp / "g" / "MSG.dat");
  std::vector<std::u16string> lines;
  ASSERT_TRUE(ReadMessagePage(msg, 1, lines));
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"こんにちは", u";not a comment"}));
  ASSERT_TRUE(ReadMessagePage(msg, 2, lines));
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"", u"B"}));  // "\" keeps an empty line
  ASSERT_TRUE(ReadMessagePage(msg, 5, lines));
  EXPECT_TRUE(lines.empty());
  ASSERT_TRUE(ReadMessagePage(msg, 6, lines));
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"インライン"}));
  ASSERT_TRUE(ReadMessagePage(msg, 7, lines));
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"七"}));

  const auto vfn = ReadFileBytes(tmp / "g" / "VFN.dat");
  EXPECT_EQ(vfn.size(), 9u * 8);  // "records 9" outlasts message 7
  EXPECT_EQ(GetVoiceName(vfn, 1), "v1");
  EXPECT_EQ(GetVoiceName(vfn, 2), "v2");
  EXPECT_EQ(GetVoiceName(vfn, 6), "v3");
  EXPECT_EQ(GetVoiceName(vfn, 7), "");

  // PNG in, BMP out with the same pixels; a JPEG is stored as it came.
  const auto grp = ReadFileBytes(tmp / "g" / "GRP.ifx");
  std::vector<uint8_t> bytes;
  Image img;
  std::string why;
  ASSERT_EQ(GetGraphicEntry(grp, 200).Format, kGrpBmp);
  ASSERT_TRUE(ReadGraphicImage(grp, 200, bytes));
  ASSERT_TRUE(DecodeImage(bytes, img, why)) << why;
  EXPECT_EQ(img.Rgb, Gradient(7, 5).Rgb);
  ASSERT_TRUE(ReadGraphicMask(grp, 200, bytes));
  EXPECT_EQ(bytes, EncodeBmp24(SolidImage(7, 5, 255, 128, 0)));
  EXPECT_EQ(GetGraphicEntry(grp, 201).Format, kGrpJpeg);
  ASSERT_TRUE(ReadGraphicImage(grp, 201, bytes));
  EXPECT_EQ(bytes, ReadFileBytes(tmp / "p" / "pics" / "bg.jpg"));
  EXPECT_EQ(GetGraphicEntry(grp, 202).Format, kGrpJpeg);
  ASSERT_TRUE(ReadGraphicImage(grp, 202, bytes));
  EXPECT_EQ(SniffImage(bytes), ImageKind::Jpeg);

  EXPECT_EQ(ReadFileBytes(tmp / "g" / "VOICE" / "v1.wav"), SilentWav());
  EXPECT_TRUE(fs::exists(tmp / "g" / "Sound" / "M00.wav"));
}

TEST(KitBuild, Bmp24HasPaddedBottomUpRows) {
  Image img = SolidImage(1, 2, 0, 0, 0);
  img.Rgb = {1, 2, 3, 4, 5, 6};  // top pixel (1,2,3), bottom pixel (4,5,6)
  const auto bmp = EncodeBmp24(img);
  ASSERT_EQ(bmp.size(), 54u + 8);
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin(), bmp.begin() + 2), (std::vector<uint8_t>{'B', 'M'}));
  EXPECT_EQ(bmp[2], 62);   // file size
  EXPECT_EQ(bmp[10], 54);  // pixel data offset
  EXPECT_EQ(bmp[28], 24);  // bits per pixel
  EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + 54, bmp.end()),
            (std::vector<uint8_t>{6, 5, 4, 0, 3, 2, 1, 0}));
}

// A picture whose header promises more than the engine would show is refused
// before any memory is taken for it, whatever the bytes that follow.
TEST(KitImages, HeadersPromisingTooMuchAreRefused) {
  const auto bmp = EncodeBmp24(Gradient(7, 5));
  std::vector<uint8_t> hugeBmp = bmp;  // 0x7FFFFFFF pixels wide
  hugeBmp[18] = 0xFF, hugeBmp[19] = 0xFF, hugeBmp[20] = 0xFF, hugeBmp[21] = 0x7F;
  std::vector<uint8_t> tallBmp = bmp;  // 5000 rows promised, 5 present
  tallBmp[22] = 0x88, tallBmp[23] = 0x13;

  // A JPEG whose frame header says 9000 x 9000: within what libjpeg reads,
  // beyond what a game may hold.
  std::vector<uint8_t> hugeJpeg = EncodeJpeg(Gradient(16, 16));
  size_t sof = 2;
  while (sof + 9 < hugeJpeg.size() && !(hugeJpeg[sof] == 0xFF && hugeJpeg[sof + 1] == 0xC0)) {
    ++sof;
  }
  ASSERT_LT(sof + 9, hugeJpeg.size());
  hugeJpeg[sof + 5] = 0x23, hugeJpeg[sof + 6] = 0x28;  // height 9000
  hugeJpeg[sof + 7] = 0x23, hugeJpeg[sof + 8] = 0x28;  // width 9000

  const struct {
    const char* name;
    const std::vector<uint8_t>& bytes;
    const char* reason;
  } cases[] = {
      {"BMP of absurd width", hugeBmp, "out of range"},
      {"BMP lying about its height", tallBmp, "ends early"},
      {"JPEG of 9000 x 9000", hugeJpeg, "9000x9000 is out of range"},
  };
  for (const auto& c : cases) {
    Image img;
    std::string why;
    EXPECT_FALSE(DecodeImage(c.bytes, img, why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
  Image img;
  std::string why;
  EXPECT_TRUE(DecodeImage(bmp, img, why)) << why;
}

TEST(KitBuild, DumpedSourcesRebuildTheSameBytes) {
  TempDir tmp;
  WriteRichProject(tmp / "p");
  ASSERT_TRUE(BuildGame(tmp / "p", tmp / "g").empty());
  std::string error;
  ASSERT_TRUE(DumpToProject(tmp / "g", tmp / "p2", error)) << error;
  const auto errors = BuildGame(tmp / "p2", tmp / "g2");
  ASSERT_TRUE(errors.empty()) << errors[0].Text();
  for (const char* f : {"SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat", "VOICE/v3.wav"}) {
    EXPECT_EQ(ReadFileBytes(tmp / "g" / f), ReadFileBytes(tmp / "g2" / f)) << f;
  }
  // Each file also on its own.
  for (const char* f : {"SCR.ifx", "MSG.dat", "VFN.dat", "GRP.ifx"}) {
    ASSERT_TRUE(DumpToProject(tmp / "g" / f, tmp / "p3", error)) << error;
  }
  ASSERT_TRUE(BuildGame(tmp / "p3", tmp / "g3").empty());
  for (const char* f : {"SCR.ifx", "GRP.ifx", "MSG.dat", "VFN.dat"}) {
    EXPECT_EQ(ReadFileBytes(tmp / "g" / f), ReadFileBytes(tmp / "g3" / f)) << f;
  }
}

TEST(KitBuild, BadSourceReportsFileAndLineAndWritesNothing) {
  const std::string long28 = std::string(28, 'a');
  struct Case {
    const char* File;
    std::string Text;
    std::string Want;  // "file:line: ..." fragment
  } cases[] = {
      {"scripts/0001.tvs", "label TITLE\n title\n fly 3\n", "0001.tvs:3: unknown mnemonic 'fly'"},
      {"scripts/0001.tvs", "label TITLE\n jump NINECHARS\n", "0001.tvs:2: label name longer"},
      {"scripts/0001.tvs", "label TITLE\n msg 44\n", "0001.tvs:2: message 44 is not defined"},
      {"messages.txt", "@1\n" + long28 + "\n", "messages.txt:2: line has 28 UTF-16 units"},
      {"messages.txt", "@1\n1\n2\n3\n4\n5\n", "messages.txt:6: page has 5 lines"},
      {"messages.txt", "@1\na\n@1\nb\n", "messages.txt:3: message 1 defined twice"},
      {"messages.txt", "stray\n", "messages.txt:1: text outside a message"},
      {"messages.txt", "@1\na\r\r\n", "messages.txt:2: text ends with a carriage return"},
      {"scripts/0001.tvs", "label TITLE\n msg \"a\r\"\n",
       "0001.tvs:2: line 1: text ends with a carriage return"},
      {"messages.txt", "@1 voice=../x\n", "messages.txt:1: voice name"},
      {"voices.txt", "3\n", "voices.txt:1: expected"},
      {"graphics.txt", "11 solid:000000:640x120\n12 nothere.png\n",
       "graphics.txt:2: cannot read 'nothere.png'"},
      {"graphics.txt", "12 sound\n", "graphics.txt:1: cannot read 'sound'"},
      {"graphics.txt", "12 solid:000000:4x4 mask=sound\n", "graphics.txt:1: cannot read 'sound'"},
      {"graphics.txt", "12 solid:000000:4x4 mask=solid:000000:4x5\n",
       "graphics.txt:1: mask is 4x5, picture is 4x4"},
      {"graphics.txt", "3000 solid:000000:4x4\n", "graphics.txt:1: expected"},
      {"scripts/x.tvs", "end\n", "x.tvs:1: a script file name starts with its number"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    WriteMinimalProject(tmp / "p");
    WriteText(tmp / "p" / c.File, c.Text);
    const auto errors = BuildGame(tmp / "p", tmp / "g");
    ASSERT_FALSE(errors.empty()) << c.Want;
    std::string all;
    for (const auto& e : errors) all += e.Text() + "\n";
    EXPECT_NE(all.find(c.Want), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(tmp / "g")) << c.Want;
  }
}

// A source that is a folder, not a file, cannot be read, and says so.
TEST(KitBuild, SourceThatIsAFolderIsReported) {
  for (const char* file : {"messages.txt", "voices.txt", "graphics.txt"}) {
    TempDir tmp;
    WriteMinimalProject(tmp / "p");
    fs::remove(tmp / "p" / file);
    fs::create_directories(tmp / "p" / file);
    const auto errors = BuildGame(tmp / "p", tmp / "g");
    std::string all;
    for (const auto& e : errors) all += e.Text() + "\n";
    EXPECT_NE(all.find(std::string(file) + ":1: cannot read"), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(tmp / "g")) << file;
  }
}

TEST(KitBuild, InlineVoiceMayNotContradictTheVoiceTable) {
  TempDir tmp;
  WriteMinimalProject(tmp / "p");
  WriteText(tmp / "p" / "messages.txt", "@1 voice=aa\nx\n");
  WriteText(tmp / "p" / "voices.txt", "1 bb\n");
  const auto errors = BuildGame(tmp / "p", tmp / "g");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].Text().find("messages.txt:1: message 1 already has the voice 'bb'"),
            std::string::npos)
      << errors[0].Text();
}

}  // namespace
}  // namespace torvane::kit

namespace torvane::kit {
namespace {

std::string AllText(const std::vector<SourceError>& errors) {
  std::string all;
  for (const auto& e : errors) all += e.Text() + "\n";
  return all;
}

// A jump, call or script change to a label or script that exists nowhere
// stops the build at its own line, and nothing is written.
TEST(KitBuild, JumpsToNothingStopTheBuildAtTheirLine) {
  struct Case {
    const char* Script1;
    const char* Script2;
    std::string Want;
  } cases[] = {
      {"label TITLE\n title\n jump NOPE\n", "end\n", "0001.tvs:3: label 'NOPE' does not exist"},
      {"label TITLE\n title\n\n ; a comment\n calleq g1 2 GONE\n", "end\n",
       "0001.tvs:5: label 'GONE' does not exist"},
      // A label of another script is not where a jump of this one looks.
      {"label TITLE\n title\n call THERE\n", "THERE:\n return\n",
       "0001.tvs:3: label 'THERE' does not exist"},
      {"label TITLE\n title\n callscript 9 S\n", "end\n", "0001.tvs:3: script 9 does not exist"},
      {"label TITLE\n title\n goto 2 ZZ\n", "S:\n end\n",
       "0001.tvs:3: label 'ZZ' does not exist in script 2"},
      {"label TITLE\n title\n", "S:\n goto 1 TITEL\n",
       "0002-two.tvs:2: label 'TITEL' does not exist in script 1"},
      // The script comes from a variable: the label must be somewhere.
      {"label TITLE\n title\n goto g3 NOWHERE\n", "S:\n end\n",
       "0001.tvs:3: label 'NOWHERE' does not exist in any script"},
  };
  for (const auto& c : cases) {
    TempDir tmp;
    WriteMinimalProject(tmp / "p");
    WriteText(tmp / "p" / "scripts" / "0001.tvs", c.Script1);
    WriteText(tmp / "p" / "scripts" / "0002-two.tvs", c.Script2);
    const auto errors = BuildGame(tmp / "p", tmp / "g");
    ASSERT_EQ(errors.size(), 1u) << c.Want << "\n" << AllText(errors);
    EXPECT_NE(AllText(errors).find(c.Want), std::string::npos) << AllText(errors);
    EXPECT_FALSE(fs::exists(tmp / "g")) << c.Want;
  }
}

// Where the target is known only when the game runs, the build says so and
// goes on; a label that a script with errors of its own may have lost is not
// blamed on the jump.
TEST(KitBuild, ComputedTargetsWarnAndBrokenScriptsBlameOnlyThemselves) {
  TempDir tmp;
  WriteMinimalProject(tmp / "p");
  WriteText(tmp / "p" / "scripts" / "0001.tvs",
            "label TITLE\n title\n goto g3 S\n raw 0x601 0x50 0 0 1 2\n callscript 2 S\n");
  WriteText(tmp / "p" / "scripts" / "0002.tvs", "S:\n end\n");
  std::vector<SourceError> warnings;
  EXPECT_EQ(AllText(BuildGame(tmp / "p", tmp / "g", &warnings)), "");
  EXPECT_EQ(AllText(warnings),
            tmp.path().string() +
                "/p/scripts/0001.tvs:3: the script comes from a variable and is checked only when "
                "the game runs\n" +
                tmp.path().string() +
                "/p/scripts/0001.tvs:4: the label comes from a variable and is checked only when "
                "the game runs\n");

  WriteText(tmp / "p" / "scripts" / "0002.tvs", "S:\n bogus\n end\n");
  WriteText(tmp / "p" / "scripts" / "0003.tvs", "T:\n jump T\n callscript 2 S\n");
  const std::string all = AllText(BuildGame(tmp / "p", tmp / "g2"));
  EXPECT_NE(all.find("0002.tvs:2: unknown mnemonic 'bogus'"), std::string::npos) << all;
  EXPECT_EQ(all.find("does not exist"), std::string::npos) << all;
}

// Every file of a build lands whole: a reader that opened the old one reads
// it to the end, unchanged, and no temporary file is left. A rebuild writes
// only what changed.
TEST(KitBuild, RebuildReplacesOnlyChangedFilesWhole) {
  TempDir tmp;
  WriteRichProject(tmp / "p");
  BuildCache cache;
  std::vector<std::string> written;
  ASSERT_EQ(AllText(BuildGame(tmp / "p", tmp / "g", cache, nullptr, &written)), "");
  EXPECT_EQ(written.size(), 7u);  // four data files, M00 and two voices
  const auto oldMsg = ReadFileBytes(tmp / "g" / "MSG.dat");
  std::ifstream reader(tmp / "g" / "MSG.dat", std::ios::binary);

  ASSERT_EQ(AllText(BuildGame(tmp / "p", tmp / "g", cache, nullptr, &written)), "");
  EXPECT_TRUE(written.empty());
  // A fresh build of the same sources finds the files equal and leaves them.
  ASSERT_EQ(AllText(BuildGame(tmp / "p", tmp / "g", nullptr)), "");

  std::ifstream in(tmp / "p" / "messages.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.replace(text.find("こんにちは"), std::string("こんにちは").size(), "さようなら");
  WriteText(tmp / "p" / "messages.txt", text);
  ASSERT_EQ(AllText(BuildGame(tmp / "p", tmp / "g", cache, nullptr, &written)), "");
  EXPECT_EQ(written, std::vector<std::string>{"MSG.dat"});
  EXPECT_NE(ReadFileBytes(tmp / "g" / "MSG.dat"), oldMsg);
  std::vector<uint8_t> seen((std::istreambuf_iterator<char>(reader)),
                            std::istreambuf_iterator<char>());
  EXPECT_EQ(seen, oldMsg);

  // A picture changed in place is made again, though the manifest is the same.
  WriteFileBytes(tmp / "p" / "pics" / "c.png", EncodePng(SolidImage(7, 5, 1, 2, 3)));
  ASSERT_EQ(AllText(BuildGame(tmp / "p", tmp / "g", cache, nullptr, &written)), "");
  EXPECT_EQ(written, std::vector<std::string>{"GRP.ifx"});
  // A game file changed behind the build's back is written again.
  WriteFileBytes(tmp / "g" / "VFN.dat", {1, 2, 3});
  ASSERT_EQ(AllText(BuildGame(tmp / "p", tmp / "g", cache, nullptr, &written)), "");
  EXPECT_EQ(written, std::vector<std::string>{"VFN.dat"});

  for (const auto& e : fs::recursive_directory_iterator(tmp / "g")) {
    EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
  }
}

}  // namespace
}  // namespace torvane::kit
