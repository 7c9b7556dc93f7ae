/*
 * Tests how a script body gets from the archive into the runner's fixed instruction buffer, and
 * how label names are looked up there. A test builds scripts in memory, and the fixture writes
 * them as a game and starts the engine, which loads script 1; further ReadScript calls then
 * replace it. Results are judged by the return code, the host's error list, the current script
 * number and a byte comparison of the buffer. The buffer outlives each load, so what one script
 * leaves behind is part of what the next load and lookup see.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"
#include "form/form1.h"
#include "support/case_name.h"
#include "support/engine_fixture.h"
#include "support/script_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::PutEntry;

using namespace torvane::testing;

// A code that no instruction has: the filler is never run.
constexpr int kFiller = 0x999;

// A body of `records` distinct filler instructions, ending in End().
Script Filler(int records, int tag) {
  Script s;
  // The bound leaves room for End(): Filler(5, 1) gives four fillers with C from 1000 to 1003,
  // then End(). The tag goes into the operands so that a byte comparison can tell two scripts
  // apart.
  for (int i = 0; i + 1 < records; ++i) s.push_back(Instr(kFiller, 0, tag, i, tag * 1000 + i, -i));
  s.push_back(End());
  return s;
}

// Compares raw bytes, so every field counts. `from` is a record index, not a byte offset, and from
// + body.size() must stay within the buffer.
bool SameRecords(const std::vector<ScriptInstr>& buffer, int from, const Script& body) {
  return std::memcmp(buffer.data() + from, body.data(), body.size() * sizeof(ScriptInstr)) == 0;
}

class ScriptLoaderTest : public EngineTest {
 protected:
  // Writes the game and starts the engine over it; `patch` may alter the
  // archive bytes before start-up reads the index.
  void Start(const ScriptSet& scripts, void (*patch)(std::vector<uint8_t>&) = nullptr) {
    WriteScriptGame(dir.path(), scripts);
    if (patch) {
      std::vector<uint8_t> bytes = ReadFileBytes(dir / "SCR.ifx");
      patch(bytes);
      WriteFileBytes(dir / "SCR.ifx", bytes);
    }
    // Comes last because the index is read here; a patch written later would not reach it.
    StartEngine();
  }
};

TEST_F(ScriptLoaderTest, StartupLoadsScriptOne) {
  const Script one = Filler(5, 1);
  Start({{0, Filler(3, 9)}, {1, one}});
  EXPECT_TRUE(host.Errors.empty());
  EXPECT_EQ(form->Records().CurScript(), 1);
  EXPECT_TRUE(SameRecords(form->ScriptRunner().ScriptBuffer, 0, one));
  EXPECT_EQ(form->RunState().State(), state::kInitGame);
}

// Start-up asks for script 1 although the archive holds just script 2. The failed load is reported
// once and the timer still runs.
TEST_F(ScriptLoaderTest, StartupWithoutScriptOneShowsTheBoxAndStillStarts) {
  Start({{2, Filler(3, 2)}});
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "Script Read Error No.1");
  EXPECT_TRUE(form->DXTimer1Enabled());
}

TEST_F(ScriptLoaderTest, ShorterScriptLeavesStaleRecordsThatLabelsStillFind) {
  Script longer = Filler(40, 2);
  // Beyond the four records of the shorter script, so loading that one does not overwrite this
  // label.
  longer[30] = Label("FAR");
  const Script shorter = Filler(4, 3);
  Start({{1, Filler(2, 1)}, {2, longer}, {3, shorter}});

  EXPECT_EQ(form->ScriptRunner().ReadScript(2), ScriptRunner::ScriptLoad::Loaded);
  EXPECT_EQ(form->ScriptRunner().ReadScript(3), ScriptRunner::ScriptLoad::Loaded);
  EXPECT_EQ(form->Records().CurScript(), 3);
  EXPECT_TRUE(SameRecords(form->ScriptRunner().ScriptBuffer, 0, shorter));
  // Records 4 to 39 must still be script 2's, since script 3 overwrites 0 to 3 and nothing clears
  // the rest.
  const Script tail(longer.begin() + 4, longer.end());
  EXPECT_TRUE(SameRecords(form->ScriptRunner().ScriptBuffer, 4, tail));

  const LabelName far = EncodeLabel("FAR");
  EXPECT_EQ(form->ScriptRunner().GetLabelAddr(far.C, far.D), 30);
}

TEST_F(ScriptLoaderTest, LabelLookupAgreesWithAScanOfTheBuffer) {
  // Labels named by small numbers, with repeats, in scripts of different
  // lengths loaded in turn: every name must resolve as a plain scan would.
  ScriptSet scripts;
  for (int n = 1; n <= 4; ++n) {
    // Lengths fall as n rises: 207, 164, 121 and 78 records, so a later number leaves more of an
    // earlier script behind.
    Script s = Filler(50 * (5 - n) + 7 * n, n);
    // C repeats every 51 records, which gives duplicates within a script. D is the parity of n, so
    // with script 4 loaded any name with D = 1 can come from stale records alone.
    for (size_t i = 0; i < s.size(); i += 3) s[i] = Instr(op::kLabel, 0, 0, 0, (i * n) % 17, n % 2);
    scripts[n] = s;
  }
  Start(scripts);
  // The last load of 4 leaves three layers: script 4 in records 0 to 77, script 3 in 78 to 120 and
  // script 1 in 121 to 206. A lookup table kept from an earlier load would give wrong answers.
  for (int n : {2, 1, 4, 3, 4}) {
    ASSERT_EQ(form->ScriptRunner().ReadScript(n), ScriptRunner::ScriptLoad::Loaded);
    for (int32_t c = 0; c < 17; ++c) {
      for (int32_t d = 0; d < 2; ++d) {
        // Zero doubles as the answer for a name that is not found, so it cannot be told from a
        // label at record 0.
        int32_t expected = 0;
        // Scans the whole buffer, not the loaded script's length, because stale labels count too.
        for (int32_t i = 0; i < kMaxScriptRecords; ++i) {
          const ScriptInstr& r = form->ScriptRunner().ScriptBuffer[i];
          if (r.Op == op::kLabel && r.C == c && r.D == d) {
            expected = i;
            break;
          }
        }
        EXPECT_EQ(form->ScriptRunner().GetLabelAddr(c, d), expected) << n << " " << c << " " << d;
      }
    }
  }
}

TEST_F(ScriptLoaderTest, LabelLookup) {
  Script s = Filler(12, 1);
  // Of two labels with one name the first wins, so TWICE resolves to 3, not 8.
  s[3] = Label("TWICE");
  s[8] = Label("TWICE");
  s[5] = Label("TITLE");
  // Same letters, other filler: a different name.
  s[2] = Instr(op::kLabel, 0, 0, 0, EncodeLabel("TITL").C, 0x00000045);
  s[6] = ToLabel(op::kJump, "HERE");  // names it, but is no label
  Start({{1, s}});

  struct Case {
    const char* name;
    int32_t expected;
  };
  for (const Case& c : {Case{"TWICE", 3}, Case{"TITLE", 5}, Case{"HERE", 0}, Case{"NONE", 0}}) {
    const LabelName l = EncodeLabel(c.name);
    EXPECT_EQ(form->ScriptRunner().GetLabelAddr(l.C, l.D), c.expected) << c.name;
  }
  EXPECT_EQ(form->ScriptRunner().GetLabelAddr(EncodeLabel("TITL").C, 0x00000045), 2);
  EXPECT_EQ(DecodeLabel(s[5].C, s[5].D), "TITLE   ");
}

struct BadScriptCase {
  const char* name;
  int number;
  // A plain function pointer, so the lambdas below cannot capture anything. Null leaves the
  // archive as written.
  void (*patch)(std::vector<uint8_t>&);
};
using testing::PrintTo;

class BadScriptTest : public ScriptLoaderTest,
                      public ::testing::WithParamInterface<BadScriptCase> {};

TEST_P(BadScriptTest, ShowsTheBoxAndKeepsTheOldScript) {
  const Script one = Filler(6, 1);
  Start({{1, one}}, GetParam().patch);
  ASSERT_TRUE(host.Errors.empty());
  // A copy of the whole buffer, so a rejected load that wrote anywhere, even past script 1's six
  // records, would show up.
  const std::vector<ScriptInstr> before = form->ScriptRunner().ScriptBuffer;

  EXPECT_EQ(form->ScriptRunner().ReadScript(GetParam().number), ScriptRunner::ScriptLoad::Rejected);
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "Script Read Error No." + std::to_string(GetParam().number));
  EXPECT_EQ(form->Records().CurScript(), 1);
  EXPECT_EQ(
      std::memcmp(form->ScriptRunner().ScriptBuffer.data(), before.data(), before.size() * 16), 0);
}

// Entry 4 is patched so that one property is wrong at a time, while script 1 stays loadable.
// Bodies are made of 16-byte records, so the size of 24 in the last case is one and a half
// records.
INSTANTIATE_TEST_SUITE_P(
    Archive, BadScriptTest,
    ::testing::Values(
        BadScriptCase{"KindZero", 5, nullptr}, BadScriptCase{"NumberNegative", -1, nullptr},
        BadScriptCase{"NumberTooLarge", 2048, nullptr},
        BadScriptCase{"BodyTooLarge", 4,
                      [](std::vector<uint8_t>& a) {
                        // Taken before the resize, because the new body begins at the old end of
                        // the file.
                        const int32_t at = static_cast<int32_t>(a.size());
                        // The bytes really are in the file and make 20001 whole records, so the
                        // size alone is left as a reason to reject.
                        a.resize(a.size() + 320016, 0x41);
                        PutEntry(a, 4, 11, at, 320016);
                      }},
        BadScriptCase{"BodyPastEndOfFile", 4,
                      [](std::vector<uint8_t>& a) {
                        // Starts 16 bytes before the end and asks for 32, so the second record
                        // lies outside the file.
                        PutEntry(a, 4, 11, static_cast<int32_t>(a.size()) - 16, 32);
                      }},
        BadScriptCase{"NegativeOffset", 4,
                      [](std::vector<uint8_t>& a) { PutEntry(a, 4, 11, -65536, 16); }},
        BadScriptCase{"PartialRecord", 4,
                      [](std::vector<uint8_t>& a) { PutEntry(a, 4, 11, 65536, 24); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScriptLoaderTest, ArchiveGoneAfterStartupShowsTheIoErrorAndKeepsTheScript) {
  const Script one = Filler(6, 1);
  Start({{1, one}, {2, Filler(3, 2)}});
  // The index read at start-up still lists script 2, so the load gets as far as opening the file
  // and fails there with IoFailed, not Rejected.
  std::filesystem::remove(dir / "SCR.ifx");
  EXPECT_EQ(form->ScriptRunner().ReadScript(2), ScriptRunner::ScriptLoad::IoFailed);
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "ファイルが見つかりません");
  EXPECT_EQ(form->Records().CurScript(), 1);
  EXPECT_TRUE(SameRecords(form->ScriptRunner().ScriptBuffer, 0, one));
}

TEST_F(ScriptLoaderTest, ArchiveTruncatedAfterStartupIsRejected) {
  Start({{1, Filler(6, 1)}, {2, Filler(3, 2)}});
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "SCR.ifx");
  // The index in memory keeps the old size, so the body now runs 16 bytes past the end of the
  // file.
  bytes.resize(bytes.size() - 16);  // script 2's last record is gone
  WriteFileBytes(dir / "SCR.ifx", bytes);
  EXPECT_EQ(form->ScriptRunner().ReadScript(2), ScriptRunner::ScriptLoad::Rejected);
  EXPECT_EQ(form->Records().CurScript(), 1);
}

TEST_F(ScriptLoaderTest, LoadingKeepsPositionCallStackAndVariables) {
  Start({{1, Filler(3, 1)}, {2, Filler(3, 2)}});
  // Position 17 lies past script 2's three records, which shows that a load neither resets nor
  // clamps it.
  form->Records().ScriptPos() = 17;
  form->Records().GameState.CallDepth = 3;
  form->Records().GameState.CallStack[2] = {7, 8};
  form->Records().SetGameVar(4, 44);
  EXPECT_EQ(form->ScriptRunner().ReadScript(2), ScriptRunner::ScriptLoad::Loaded);
  EXPECT_EQ(form->Records().ScriptPos(), 17);
  EXPECT_EQ(form->Records().GameState.CallDepth, 3);
  EXPECT_EQ(form->Records().GameState.CallStack[2].ScriptNo, 7);
  EXPECT_EQ(form->Records().GameVar(4), 44);
}

}  // namespace
}  // namespace torvane
