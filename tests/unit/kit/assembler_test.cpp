// The script assembler: exact record bytes, the operand-source bits, label
// encoding, errors with their lines, and listings that assemble back to the
// same records.
#include "assembler.h"

#include <gtest/gtest.h>

#include <cstring>

namespace torvane::kit {
namespace {

// Runs source text through AssembleScript and records through DisassembleScript or
// DisassembleInstr, and judges the results mostly by the 16 bytes of each record. RecordBytes
// yields those bytes, AssembleOne supplies records from single lines, and ExpectSameRecords
// compares whole scripts. The tables of fixed bytes and errors pin the assembler first; the round
// trips rely on them, since a mistake shared by both directions would cancel out there.
std::vector<uint8_t> RecordBytes(const ScriptInstr& r) {
  std::vector<uint8_t> b(16);
  std::memcpy(b.data(), &r, 16);
  return b;
}

// The checks are EXPECT because a gtest ASSERT can only leave a function that returns void. If no
// record came out, a zeroed one is returned, so the caller's comparison fails instead of reading
// an empty vector.
ScriptInstr AssembleOne(const std::string& line) {
  const auto s = AssembleScript(line, "t.tvs");
  EXPECT_TRUE(s.ok()) << line << ": " << (s.Errors.empty() ? "" : s.Errors[0].Text());
  EXPECT_EQ(s.Records.size(), 1u) << line;
  return s.Records.empty() ? ScriptInstr{} : s.Records[0];
}

TEST(Assembler, RecordsMatchHandComputedBytes) {
  struct Case {
    const char* Source;
    // Opcode, Flags, A and B take 16 bits each, C and D 32 bits, lowest byte first. Flags holds a
    // GameVar and a SysVar bit per operand: 0x01 and 0x02 for A, 0x04 and 0x08 for B, 0x10 and
    // 0x20 for C. So jeq g5 s7 gives 0x01 + 0x08 = 0x09, and bgm 1 g2 s3 gives 0x04 + 0x20 = 0x24.
    std::vector<uint8_t> Bytes;
  } cases[] = {
      // Label names: first four characters in C, lowest byte first, blank-padded.
      {"label TITLE", {0x01, 0x7E, 0, 0, 0, 0, 0, 0, 'T', 'I', 'T', 'L', 'E', ' ', ' ', ' '}},
      {"X:", {0x01, 0x7E, 0, 0, 0, 0, 0, 0, 'X', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
      {"jump ABCDEFGH", {0x01, 0x06, 0, 0, 0, 0, 0, 0, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'}},
      // Operand-source bits: g sets the GameVar bit, s the SysVar bit, sg both.
      {"jeq g5 s7 L1", {0x11, 0x06, 0x09, 0, 5, 0, 7, 0, 'L', '1', ' ', ' ', ' ', ' ', ' ', ' '}},
      {"set sg3 g4", {0x01, 0x05, 0x07, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bgm 1 g2 s3", {0x01, 0x04, 0x24, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0, 0, 0}},
      {"msg g9", {0x01, 0x03, 0x10, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0}},
      {"goto s2 M", {0x21, 0x06, 0x02, 0, 2, 0, 0, 0, 'M', ' ', ' ', ' ', ' ', ' ', ' ', ' '}},
      // Numbers: negative, hexadecimal, 16-bit wrap, 32-bit C.
      {"wait -5", {0x01, 0x07, 0, 0, 0xFB, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"bg 0xFFFF", {0x01, 0x01, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"msg 100000", {0x01, 0x03, 0, 0, 0, 0, 0, 0, 0xA0, 0x86, 0x01, 0, 0, 0, 0, 0}},
      {"end", {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"raw 0x1234 0xFF -1 2 -3 4",
       {0x34, 0x12, 0xFF, 0, 0xFF, 0xFF, 2, 0, 0xFD, 0xFF, 0xFF, 0xFF, 4, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RecordBytes(AssembleOne(c.Source)), c.Bytes) << c.Source;
  }
}

TEST(Assembler, CommentsBlankLinesAndInlineMessages) {
  const auto s = AssembleScript(
      "; a comment\n\n  msg \"一行目\" \"a \\\"b\\\" ;c\" voice=ab12 ; trailing\n  msg 7\n",
      "x.tvs");
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s.Records.size(), 2u);
  ASSERT_EQ(s.InlineMessages.size(), 1u);
  const auto& m = s.InlineMessages[0];
  EXPECT_EQ(m.Record, 0);
  EXPECT_EQ(m.Line, 3);
  EXPECT_EQ(m.Lines, (std::vector<std::u16string>{u"一行目", u"a \"b\" ;c"}));
  EXPECT_EQ(m.Voice, "ab12");
  // Only a msg with a number is a reference; the quoted one is kept in InlineMessages and must not
  // appear here too.
  ASSERT_EQ(s.MessageRefs.size(), 1u);
  EXPECT_EQ(s.MessageRefs[0].Line, 4);
  EXPECT_EQ(s.MessageRefs[0].Number, 7);
}

TEST(Assembler, BadSourceNamesFileAndLine) {
  const std::string line28(28, 'a');
  struct Case {
    std::string Source;
    int Line;
    const char* Says;
  } cases[] = {
      {"end\nfoo 1", 2, "unknown mnemonic 'foo'"},
      {"label ABCDEFGHI", 1, "longer than 8"},
      {"jump ABCDEFGHI", 1, "longer than 8"},
      {"label 日本", 1, "printable ASCII"},
      {"bg", 1, "takes 1 operand"},
      {"chara1 1 2 3", 1, "takes 2 operands"},
      {"bg x7", 1, "bad operand"},
      {"set g513 1", 1, "outside 1..512"},
      {"set g0 1", 1, "outside 1..512"},
      {"bg 70000", 1, "out of range"},
      {"\n\nmsg \"" + line28 + "\"", 3, "27"},
      {"msg \"1\" \"2\" \"3\" \"4\" \"5\"", 1, "5 lines"},
      {"msg \"abc", 1, "unterminated"},
      {"msg \"a\" voice=a/b", 1, "voice name"},
      {"raw 1 2 3", 1, "raw takes 6"},
  };
  for (const auto& c : cases) {
    const auto s = AssembleScript(c.Source, "dir/s.tvs");
    ASSERT_EQ(s.Errors.size(), 1u) << c.Source;
    EXPECT_EQ(s.Errors[0].Line, c.Line) << c.Source;
    EXPECT_NE(s.Errors[0].Text().find("dir/s.tvs:" + std::to_string(c.Line) + ": "),
              std::string::npos);
    EXPECT_NE(s.Errors[0].Message.find(c.Says), std::string::npos) << s.Errors[0].Message;
  }
}

TEST(Assembler, ScriptOver20000RecordsIsAnError) {
  std::string text;
  for (int i = 0; i < 20001; ++i) text += "end\n";
  const auto s = AssembleScript(text, "big.tvs");
  ASSERT_EQ(s.Errors.size(), 1u);
  EXPECT_EQ(s.Errors[0].Line, 20001);
}

// The sizes are compared first because the loop indexes b by the length of a. That ASSERT leaves
// only this helper; the calling test goes on.
void ExpectSameRecords(const std::vector<ScriptInstr>& a, const std::vector<ScriptInstr>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(RecordBytes(a[i]), RecordBytes(b[i]))
        << "record " << i << ": " << DisassembleInstr(a[i]);
  }
}

TEST(Disassembler, EveryMnemonicListsAndAssemblesBack) {
  const char* source =
      "label START\n bg 5\n chara1 g3 1\n chara2 0 3\n update 1 10\n clearlog\n msg 12\n"
      " select s4\n bgm 1 1 0\n se1 2 1\n se2 0 0\n set g1 sg2\n add s1 3\n sub g1 g2\n"
      " mul g1 -2\n div g1 0\n mod g1 7\n rnd g1 100\n jump START\n jeq g1 1 A\n"
      " jne 1 2 A\n jlt 1 2 A\n jle 1 2 A\n jgt 1 2 A\n jge 1 2 A\n goto 3 A\n call A\n"
      " calleq g1 0 A\n callne 1 1 A\n calllt 1 1 A\n callle 1 1 A\n callgt 1 1 A\n"
      " callge 1 1 A\n callscript 2 A\n return\n wait 100\n title\n halt\n switch1 1\n"
      " fxskip 0\n label A\n end\n";
  const auto first = AssembleScript(source, "a.tvs");
  ASSERT_TRUE(first.ok());
  const std::string listing = DisassembleScript(first.Records);
  // Without this, a listing made of raw lines alone would pass the round trip below and hide a
  // mnemonic that the disassembler fails to pick.
  EXPECT_EQ(listing.find("raw"), std::string::npos) << listing;
  const auto second = AssembleScript(listing, "listing");
  ASSERT_TRUE(second.ok());
  ExpectSameRecords(first.Records, second.Records);
}

TEST(Disassembler, AnyRecordsAssembleBackToTheSameBytes) {
  // Records that fit no mnemonic (stray fields, flag bits, odd label bytes,
  // unknown opcodes) must come back through the raw form.
  const int16_t ops[] = {0x101, 0x111, 0x201, 0x301, 0x401, 0x501,  0x507, 0x601,
                         0x613, 0x621, 0x646, 0x651, 0x661, 0x7E01, -1,    0x1234};
  std::vector<ScriptInstr> records;
  // The fixed seed gives the same 4000 records in every run. The shift drops the low 8 bits, which
  // repeat after short periods in such a generator and would otherwise decide the small remainders
  // below.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int i = 0; i < 4000; ++i) {
    ScriptInstr r{};
    r.Op = ops[next() % std::size(ops)];
    // Shape 0 sets random flag bits, 1 a larger A, 2 a random B, and 3 a zero A with a possible
    // stray D. Otherwise Flags, A and B stay small or zero, so that mnemonics still get their
    // share.
    const uint32_t shape = next() % 4;
    r.Flags = shape == 0 ? static_cast<int16_t>(next() & 0xFFFF) : 0;
    r.A = static_cast<int16_t>(shape == 1 ? next() % 600 : shape == 3 ? 0 : next() % 3);
    r.B = static_cast<int16_t>(shape == 2 ? next() : 0);
    const uint32_t cd = next() % 3;
    if (cd == 0) {
      const char* names[] = {"TITLE", "A", "x y", "ABCDEFGH", "", "\x01"};
      const LabelName l = EncodeLabel(names[next() % std::size(names)]);
      r.C = l.C;
      r.D = l.D;
    } else if (cd == 1) {
      // next() yields 24 bits; the product reaches the top bits as well, so C can also be
      // negative.
      r.C = static_cast<int32_t>(next() * 7919u);
      r.D = shape == 3 ? static_cast<int32_t>(next()) : 0;
    }
    records.push_back(r);
  }
  const std::string listing = DisassembleScript(records);
  // Both forms must occur, or the test would prove nothing about one of them.
  for (const char* form : {"\n  raw ", "\nlabel ", "\n  bg ", "\n  jlt "}) {
    EXPECT_NE(listing.find(form), std::string::npos) << form;
  }
  const auto back = AssembleScript(listing, "listing");
  ASSERT_TRUE(back.ok()) << back.Errors[0].Text();
  ExpectSameRecords(records, back.Records);
}

TEST(Disassembler, UsesRawFormOnlyWhenNoMnemonicFits) {
  ScriptInstr strayB{0x101, 0, 4, 9, 0, 0};  // bg does not use B
  EXPECT_EQ(DisassembleInstr(strayB), "raw 0x0101 0x00 4 9 0 0");
  // Bit 0x10 says that C comes from a GameVar, but a jump keeps label characters in C. Listed as
  // "jump A", the record would come back with Flags 0 and lose the bit.
  ScriptInstr labelBits{0x601, 0x10, 0, 0, EncodeLabel("A").C, EncodeLabel("A").D};
  EXPECT_TRUE(DisassembleInstr(labelBits).starts_with("raw "));
  ScriptInstr varZero{0x101, 0x01, 0, 0, 0, 0};  // GameVar[0] has no name
  EXPECT_TRUE(DisassembleInstr(varZero).starts_with("raw "));
  ScriptInstr both{0x101, 0x03, 7, 0, 0, 0};
  EXPECT_EQ(DisassembleInstr(both), "bg sg7");
}

}  // namespace
}  // namespace torvane::kit
