/*
 * Checks the script archive writer, reader and entry checker against each other and against fixed
 * bytes. An archive is a 65536-byte index of 2048 entries of 32 bytes, followed by bodies made of
 * 16-byte instruction records. Written archives are read back and compared, while damaged ones are
 * built by hand with PutEntry so that a single entry is wrong in a known way.
 */
#include "core/formats/script_archive.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/script_fixture.h"

namespace torvane {
namespace {

using testing::PutEntry;

// Builds records that all differ: Op counts up from firstOp, C holds the record's index and D its
// negative. With a separate firstOp for each script, a swapped record or body cannot pass
// unnoticed.
std::vector<ScriptInstr> Body(int records, int16_t firstOp) {
  std::vector<ScriptInstr> body(records, ScriptInstr{});
  for (int i = 0; i < records; ++i) body[i] = {static_cast<int16_t>(firstOp + i), 0, 0, 0, i, -i};
  return body;
}

TEST(ScriptArchiveTest, WrittenArchiveReadsBackEveryScript) {
  // Covers the lowest and highest script numbers, a gap between them and an empty body. The record
  // counts 3 + 1 + 0 + 2 give the 6 expected in the size.
  const std::map<int, std::vector<ScriptInstr>> scripts = {
      {0, Body(3, 0x100)}, {1, Body(1, 0x200)}, {7, {}}, {2047, Body(2, 0x300)}};
  const std::vector<uint8_t> archive = WriteScriptArchive(scripts);
  ASSERT_EQ(archive.size(), kArchiveIndexSize + 6 * sizeof(ScriptInstr));

  // Bodies follow the index in ascending number.
  const auto first = IndexEntry<ScrIndexRecord>(archive.data(), 0);
  EXPECT_EQ(first.Kind, kScriptKind);
  EXPECT_EQ(first.Offset, 65536);
  // Three records of 16 bytes.
  EXPECT_EQ(first.Size, 48);

  for (const auto& [n, body] : scripts) {
    // A new vector for each script, so nothing read earlier can make a comparison pass.
    std::vector<ScriptInstr> read;
    ASSERT_TRUE(ReadScriptBody(archive, n, read)) << n;
    ASSERT_EQ(read.size(), body.size());
    for (size_t i = 0; i < body.size(); ++i) {
      EXPECT_EQ(std::memcmp(&read[i], &body[i], sizeof(ScriptInstr)), 0) << n << ":" << i;
    }
  }
  std::vector<ScriptInstr> none;
  ScriptEntryStatus status;
  EXPECT_FALSE(ReadScriptBody(archive, 2, none, &status));
  // Number 2 is valid but was never written, so its entry is still zero and has no script kind.
  EXPECT_EQ(status, ScriptEntryStatus::NoScript);

  bool complete = false;
  const auto reports = CheckScriptArchive(archive, &complete);
  EXPECT_TRUE(complete);
  // The empty script 7 counts as a script, while unused entries are left out of the reports.
  ASSERT_EQ(reports.size(), 4u);
  for (const auto& r : reports) EXPECT_EQ(r.Entry.Status, ScriptEntryStatus::Ok) << r.Number;
}

TEST(ScriptArchiveTest, WriterLaysOutKnownBytes) {
  // The fields hold distinct bytes and two negative values, so a wrong order, width or sign shows
  // in the body.
  const ScriptInstr rec{0x0301, 0x0004, 2, -1, 0x01020304, -2};
  const std::vector<uint8_t> archive = WriteScriptArchive({{1, {rec}}});
  ASSERT_EQ(archive.size(), 65536u + 16u);
  // Entry 0 is unused; entry 1 (bytes 32..63): kind 11, offset 65536, size 16.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(archive[i], 0) << i;
  // Kind takes the first two bytes and two zero bytes follow it; the offset starts at byte 4,
  // where 65536 reads 00 00 01 00, and the size at byte 8.
  const std::vector<uint8_t> entry1 = {0x0B, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x01, 0x00, 0x10, 0x00, 0x00, 0x00};
  EXPECT_EQ(std::vector<uint8_t>(archive.begin() + 32, archive.begin() + 44), entry1);
  for (int i = 44; i < 64; ++i) EXPECT_EQ(archive[i], 0) << i;
  // The body: each field little-endian, in the order Op, Flags, A, B, C, D.
  const std::vector<uint8_t> body = {0x01, 0x03, 0x04, 0x00, 0x02, 0x00, 0xFF, 0xFF,
                                     0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(archive.begin() + 65536, archive.end()), body);
}

TEST(ScriptArchiveTest, BadEntriesAreRejectedWithTheirReason) {
  struct Case {
    const char* what;
    int number;
    int16_t kind;
    int32_t offset;
    int32_t size;
    ScriptEntryStatus expected;
  };
  // The file is the index plus 400000 bytes of bodies.
  const int32_t fileSize = 65536 + 400000;
  // The largest body allowed is 320000 bytes, or 20000 records, and 320016 is one more. An empty
  // body may start exactly at the end of the file. In the huge row, offset plus size wraps to -32
  // in 32 bits, so a plain 32-bit sum would seem to fit.
  const Case cases[] = {
      {"ok", 3, 11, 65536, 320000, ScriptEntryStatus::Ok},
      {"empty body", 3, 11, fileSize, 0, ScriptEntryStatus::Ok},
      {"number below range", -1, 11, 65536, 16, ScriptEntryStatus::BadNumber},
      {"number above range", 2048, 11, 65536, 16, ScriptEntryStatus::BadNumber},
      {"kind zero", 3, 0, 65536, 16, ScriptEntryStatus::NoScript},
      {"kind twelve", 3, 12, 65536, 16, ScriptEntryStatus::NoScript},
      {"one record too many", 3, 11, 65536, 320016, ScriptEntryStatus::TooLarge},
      {"runs past the end", 3, 11, fileSize - 16, 32, ScriptEntryStatus::OutsideFile},
      {"offset past the end", 3, 11, fileSize + 16, 16, ScriptEntryStatus::OutsideFile},
      {"negative offset", 3, 11, -16, 16, ScriptEntryStatus::OutsideFile},
      {"negative size", 3, 11, 65536, -16, ScriptEntryStatus::OutsideFile},
      {"huge offset and size", 3, 11, 0x7FFFFFF0, 0x7FFFFFF0, ScriptEntryStatus::OutsideFile},
      {"partial record", 3, 11, 65536, 24, ScriptEntryStatus::NotWholeRecords},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> archive(fileSize, 0);
    // Numbers outside the index have no entry to fill, and only the check itself is tried with
    // them.
    if (c.number >= 0 && c.number < kArchiveEntries)
      PutEntry(archive, c.number, c.kind, c.offset, c.size);
    const ScriptEntry entry = CheckScriptEntry(archive, c.number, archive.size());
    EXPECT_EQ(entry.Status, c.expected) << c.what;
    // Starts with one record in it, so a refused read has to empty the vector and not merely leave
    // it alone.
    std::vector<ScriptInstr> body{ScriptInstr{}};
    EXPECT_EQ(ReadScriptBody(archive, c.number, body), c.expected == ScriptEntryStatus::Ok)
        << c.what;
    if (c.expected != ScriptEntryStatus::Ok) {
      EXPECT_TRUE(body.empty()) << c.what;
    }
  }
}

TEST(ScriptArchiveTest, TruncatedIndexHasFewerEntries) {
  std::vector<uint8_t> archive(100 * sizeof(ScrIndexRecord), 0);
  // The index is cut after entry 99, and entry 1 is the only one with a script kind.
  PutEntry(archive, 1, 11, 0, 16);
  // Starts as true, so the check has to clear it.
  bool complete = true;
  const auto reports = CheckScriptArchive(archive, &complete);
  EXPECT_FALSE(complete);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].Number, 1);
  // Entry 100 is a valid number just past the cut, so the answer is NoScript and not BadNumber.
  EXPECT_EQ(CheckScriptEntry(archive, 100, archive.size()).Status, ScriptEntryStatus::NoScript);
}

}  // namespace
}  // namespace torvane
