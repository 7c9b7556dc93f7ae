// The writers of the graphics archive, the message file and the voice table
// against bytes worked out by hand, and their readers against damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/formats/graphics_archive.h"
#include "core/formats/message_file.h"
#include "core/formats/voice_table.h"

namespace torvane {
namespace {

std::vector<uint8_t> Bytes(std::initializer_list<int> b) {
  return {b.begin(), b.end()};
}

std::vector<uint8_t> Slice(const std::vector<uint8_t>& v, size_t at, size_t n) {
  return {v.begin() + at, v.begin() + at + n};
}

TEST(GraphicsArchiveWriter, IndexEntryPointsAtImageThenMask) {
  GraphicItem item;
  item.Format = kGrpBmp;
  item.Image = {'B', 'M', 1, 2, 3};
  item.Mask = {'B', 'M', 9};
  GraphicItem jpeg;
  jpeg.Format = kGrpJpeg;
  jpeg.Image = {0xFF, 0xD8, 0xFF, 0xE0};
  const auto file = WriteGraphicsArchive({{7, jpeg}, {3, item}});

  // Graphic 3 comes first in the data, graphic 7 after it; no mask for 7.
  EXPECT_EQ(Slice(file, 3 * 32, 32),
            Bytes({0x02, 0, 0, 0, 0x00, 0x00, 0x01, 0x00, 5, 0, 0, 0, 0, 0, 0, 0,
                   0,    0, 0, 0, 0x05, 0x00, 0x01, 0x00, 3, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(file, 7 * 32, 32),
            Bytes({0x03, 0, 0, 0, 0x08, 0x00, 0x01, 0x00, 4, 0, 0, 0, 0, 0, 0, 0,
                   0,    0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(file.size(), 65536u + 5 + 3 + 4);
  EXPECT_EQ(Slice(file, 65536, 5), item.Image);
  EXPECT_EQ(Slice(file, 65541, 3), item.Mask);
  EXPECT_EQ(Slice(file, 65544, 4), jpeg.Image);
  // Everything else of the index stays zero.
  EXPECT_EQ(Slice(file, 0, 32), std::vector<uint8_t>(32, 0));

  std::vector<uint8_t> got;
  ASSERT_TRUE(ReadGraphicMask(file, 3, got));
  EXPECT_EQ(got, item.Mask);
  EXPECT_EQ(CheckGraphicEntry(file, 3, file.size(), true), GraphicStatus::Ok);
  EXPECT_EQ(CheckGraphicEntry(file, 4, file.size(), false), GraphicStatus::NoPicture);
}

TEST(GraphicsArchiveReader, RejectsRangesOutsideTheFile) {
  GraphicItem item;
  item.Image = {1, 2, 3, 4};
  item.Mask = {5, 6};
  auto file = WriteGraphicsArchive({{1, item}});
  auto patch = [&](size_t at, int32_t v) { std::memcpy(file.data() + 32 + at, &v, 4); };

  struct Case {
    size_t Field;  // offset inside the entry
    int32_t Value;
    bool WithMask;
    GraphicStatus Want;
  } cases[] = {
      {8, 65540, false, GraphicStatus::OutsideFile},  // image ends past the file
      {8, -1, false, GraphicStatus::OutsideFile},     // negative size
      {4, -4, false, GraphicStatus::OutsideFile},     // negative offset
      {24, 3, true, GraphicStatus::OutsideFile},      // mask ends past the file
      {24, 3, false, GraphicStatus::Ok},              // ...but only kinds 1, 2, 3 read it
  };
  const auto good = file;
  for (const auto& c : cases) {
    file = good;
    patch(c.Field, c.Value);
    EXPECT_EQ(CheckGraphicEntry(file, 1, file.size(), c.WithMask), c.Want)
        << "field " << c.Field << " = " << c.Value;
  }
  std::vector<uint8_t> out;
  file = good;
  patch(8, 1000);
  EXPECT_FALSE(ReadGraphicImage(file, 1, out));
  EXPECT_EQ(CheckGraphicEntry(file, 2048, file.size(), false), GraphicStatus::BadNumber);
}

TEST(MessageFileWriter, PagesTakeConsecutiveBlocksAndLinesFillTheirBlock) {
  const std::u16string full27 = u"ああああああああああああああああああああああああああa";
  ASSERT_EQ(full27.size(), 27u);
  const auto file = WriteMessageFile({{5, {u"A"}}, {3, {full27, u""}}, {9, {}}});

  // Message 3: blocks 1 and 2; message 5: block 3; message 9: no lines, but
  // it points at the next block so that it is not taken for a missing one.
  EXPECT_EQ(Slice(file, 2 * 8, 8), Bytes({1, 0, 0, 0, 2, 0, 0, 0}));
  EXPECT_EQ(Slice(file, 4 * 8, 8), Bytes({3, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(Slice(file, 8 * 8, 8), Bytes({4, 0, 0, 0, 0, 0, 0, 0}));
  ASSERT_EQ(file.size(), 800000u + 3 * 64);

  std::vector<uint8_t> block1;
  for (int i = 0; i < 26; ++i) {
    block1.push_back(0x42);  // あ = U+3042
    block1.push_back(0x30);
  }
  block1.push_back('a');
  block1.push_back(0);
  block1.resize(64, 0);
  EXPECT_EQ(Slice(file, 800000, 64), block1);
  EXPECT_EQ(Slice(file, 800064, 64), std::vector<uint8_t>(64, 0));
  std::vector<uint8_t> block3(64, 0);
  block3[0] = 'A';
  EXPECT_EQ(Slice(file, 800128, 64), block3);

  std::vector<std::u16string> lines;
  ASSERT_TRUE(ReadMessagePage(file, 3, lines));
  EXPECT_EQ(lines, (std::vector<std::u16string>{full27, u""}));
  ASSERT_TRUE(ReadMessagePage(file, 9, lines));
  EXPECT_TRUE(lines.empty());
  MessageStatus status;
  EXPECT_FALSE(ReadMessagePage(file, 4, lines, &status));
  EXPECT_EQ(status, MessageStatus::NoMessage);
}

TEST(MessageFileReader, ShowsAtMost27UnitsAndRejectsBadEntries) {
  auto file = WriteMessageFile({{1, {u"x"}}});
  // A block filled with 32 non-zero units: 27 are shown, 32 are stored.
  for (int i = 0; i < 32; ++i) file[800000 + 2 * i] = 'a' + (i % 26);
  EXPECT_EQ(DecodeMessageLine(file.data() + 800000).size(), 27u);
  EXPECT_EQ(StoredLineUnits(file.data() + 800000), 32);

  struct Case {
    int32_t First, Count;
    MessageStatus Want;
  } cases[] = {
      {1, 1, MessageStatus::Ok},
      {1, 5, MessageStatus::TooManyLines},
      {1, -1, MessageStatus::TooManyLines},
      {0, 1, MessageStatus::BadBlock},
      {-3, 2, MessageStatus::BadBlock},
      {2, 1, MessageStatus::OutsideFile},
      {0x7FFFFFFF, 4, MessageStatus::OutsideFile},
  };
  for (const auto& c : cases) {
    const MsgIndexEntry e{c.First, c.Count};
    std::memcpy(file.data(), &e, sizeof e);
    EXPECT_EQ(CheckMessageEntry(file, 1, file.size()), c.Want) << c.First << "," << c.Count;
  }
  EXPECT_EQ(CheckMessageEntry(file, 0, file.size()), MessageStatus::BadNumber);
  EXPECT_EQ(CheckMessageEntry(file, 100001, file.size()), MessageStatus::BadNumber);
  // A file cut inside its index has no entries beyond the cut.
  const std::vector<uint8_t> shortFile(12, 1);
  EXPECT_EQ(CheckMessageEntry(shortFile, 2, shortFile.size()), MessageStatus::NoMessage);
}

TEST(VoiceTable, RecordsAreZeroEndedNamesOfEightBytes) {
  const auto table = WriteVoiceTable({{2, "ab12"}, {3, "abcdefgh"}}, 4);
  EXPECT_EQ(table, Bytes({0,   0,   0,   0,   0,   0,   0,   0,    //
                          'a', 'b', '1', '2', 0,   0,   0,   0,    //
                          'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h',  //
                          0,   0,   0,   0,   0,   0,   0,   0}));
  EXPECT_EQ(GetVoiceFileName(table, 2), "ab12.wav");
  EXPECT_EQ(GetVoiceFileName(table, 3), "abcdefgh.wav");
  EXPECT_EQ(GetVoiceFileName(table, 1), "NoData.wav");
  EXPECT_EQ(GetVoiceFileName(table, 5), "NoData.wav");  // past the end
  EXPECT_EQ(GetVoiceFileName(table, 0), "NoData.wav");
  EXPECT_EQ(GetVoiceFileName(table, -7), "NoData.wav");
}

}  // namespace
}  // namespace torvane
