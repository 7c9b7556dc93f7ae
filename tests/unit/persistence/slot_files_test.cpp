// The save slots: writing and reading Save01.dat to Save30.dat, and the
// time and age of a slot file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <ctime>

#include "form/form1.h"
#include "support/engine_fixture.h"
#include "support/save_files.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::BlankSlotBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The tests share a real game directory with the engine: SetUp writes an empty game into dir
// before Launch(), and the tests then alter slot files there directly to see how Load, Save and
// GetSaveFileTime cope.
class SlotFileTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::WriteEmptyGame(dir.path());
    Launch();
  }
};

TEST_F(SlotFileTest, SaveWritesTheLiveRecordByteForByte) {
  form->Records().GameState.SlotUsed = 1;
  form->Records().SetGameVar(1, 3);
  const char16_t comment[] = u"十二文字の全角コメント。";
  // Twelve UTF-16 units make 24 bytes, so the terminator is not copied. The text fills bytes 1350
  // to 1373 of the record, and the zeros checked at 1374 and 1375 were already there.
  std::memcpy(form->Records().GameState.SaveComment, comment, 24);
  ASSERT_TRUE(form->SlotFiles().Save(3, form->Records().GameState).ok());
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "Save03.dat");
  ASSERT_EQ(bytes.size(), 1376u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(std::memcmp(bytes.data(), &form->Records().GameState, 1376), 0);
  EXPECT_EQ(bytes[1350], 0x41);  // 十 is U+5341
  EXPECT_EQ(bytes[1351], 0x53);
  EXPECT_EQ(bytes[1374], 0);
  EXPECT_EQ(bytes[1375], 0);
}

TEST_F(SlotFileTest, ReadFillsLiveOrPreviewRecord) {
  form->Records().GameState.SlotUsed = 1;
  form->Records().SetGameVar(2, 99);
  ASSERT_TRUE(form->SlotFiles().Save(12, form->Records().GameState).ok());
  // Blanked so that the 99 expected at the end can come only from the file.
  form->Records().GameState = BlankGameState();

  ASSERT_TRUE(form->SlotFiles().Load(12, form->Records().PreviewState).ok());
  EXPECT_EQ(form->Records().PreviewState.SlotUsed, 1);
  EXPECT_EQ(form->Records().GameVar(2), 0);  // the live game is not touched

  ASSERT_TRUE(form->SlotFiles().Load(12, form->Records().GameState).ok());
  EXPECT_EQ(form->Records().GameVar(2), 99);
}

TEST_F(SlotFileTest, ShortOrReadOnlySlotLeavesTheLiveGameUnchanged) {
  form->Records().SetGameVar(5, 55);
  const GameStateRecord before = form->Records().GameState;

  // 376 bytes short of a record. Had a partial read reached the live record, its 0x22 bytes would
  // show in the final memcmp.
  WriteFileBytes(dir / "Save08.dat", std::vector<uint8_t>(1000, 0x22));
  IoStatus shortRead = form->SlotFiles().Load(8, form->Records().GameState);
  EXPECT_EQ(shortRead.Text(), "ファイルの末尾以降を読み込みました");

  ::chmod((dir / "Save09.dat").c_str(), 0444);
  // Mode 0444 still permits reading, yet Load is refused just as Save is: a slot has to be
  // writable even to be loaded.
  IoStatus readOnly = form->SlotFiles().Load(9, form->Records().GameState);
  EXPECT_EQ(readOnly.Text(), "ファイルへのアクセスが拒否されました");
  EXPECT_EQ(form->SlotFiles().Save(9, form->Records().GameState).Text(),
            "ファイルへのアクセスが拒否されました");

  std::filesystem::remove(dir / "Save10.dat");
  EXPECT_EQ(form->SlotFiles().Load(10, form->Records().GameState).Text(),
            "ファイルが見つかりません");

  EXPECT_EQ(std::memcmp(&form->Records().GameState, &before, sizeof before), 0);
}

TEST_F(SlotFileTest, LongerSlotFileIsReadAndRewrittenAtExactSize) {
  std::vector<uint8_t> longer = BlankSlotBytes();
  // Byte 2 is where variable 1 starts, so the 42 shows that the front of the oversized file was
  // read.
  longer[2] = 42;
  longer.resize(2000, 0x33);
  WriteFileBytes(dir / "Save02.dat", longer);
  ASSERT_TRUE(form->SlotFiles().Load(2, form->Records().GameState).ok());
  EXPECT_EQ(form->Records().GameVar(1), 42);
  ASSERT_TRUE(form->SlotFiles().Save(2, form->Records().GameState).ok());
  // Save must cut the old tail off, not just overwrite the first 1376 of the 2000 bytes.
  EXPECT_EQ(ReadFileBytes(dir / "Save02.dat").size(), 1376u);
}

TEST_F(SlotFileTest, SaveFileTimeTextAndAge) {
  const auto path = dir / "Save06.dat";
  std::tm t{};
  t.tm_year = 2003 - 1900;
  t.tm_mon = 6;
  t.tm_mday = 15;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 31;
  // Lets mktime decide on daylight saving, so that 09:05 is local time in whatever zone the test
  // runs.
  t.tm_isdst = -1;
  const time_t when = std::mktime(&t);
  std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::from_sys(
                                             std::chrono::system_clock::from_time_t(when)));

  // An empty slot: text, but no age recorded.
  form->Records().PreviewState.SlotUsed = 0;
  // A marker value: it survives because the age is recorded only when PreviewState.SlotUsed is
  // set, whatever the file holds.
  form->SlotFiles().SlotFileAge[6] = 123;
  EXPECT_EQ(form->SlotFiles().GetSaveFileTime(6), "2003/07/15 09:05");
  EXPECT_EQ(form->SlotFiles().SlotFileAge[6], 123);

  form->Records().PreviewState.SlotUsed = 1;
  form->SlotFiles().GetSaveFileTime(6);
  // Packed as DOS date and time: the year counts from 1980 and seconds are stored halved, so 31
  // becomes 15. Here date is 12015 and time is 18607.
  const int32_t date = (2003 - 1980) * 512 + 7 * 32 + 15;
  const int32_t time = 9 * 2048 + 5 * 32 + 15;
  EXPECT_EQ(form->SlotFiles().SlotFileAge[6], (date << 16) | time);

  std::filesystem::remove(path);
  // A missing file gives blanks as wide as the 16-character time text, and the age from the
  // previous call stays.
  EXPECT_EQ(form->SlotFiles().GetSaveFileTime(6), std::string(16, ' '));
  EXPECT_EQ(form->SlotFiles().SlotFileAge[6], (date << 16) | time);
}

}  // namespace
}  // namespace torvane
