#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "form/form1.h"
#include "support/case_name.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestHost;
using testing::WriteFileBytes;

std::vector<uint8_t> NewSystemFileBytes() {
  std::vector<uint8_t> bytes(15580, 0);
  const uint8_t settings[] = {0x01, 0x01, 0x0A, 0x00, 0x07, 0x00, 0x0A,
                              0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
  std::memcpy(bytes.data() + 15566, settings, sizeof settings);
  return bytes;
}

std::vector<uint8_t> BlankSlotBytes() {
  std::vector<uint8_t> bytes(1376, 0);
  std::memset(bytes.data() + 1032, 0xFF, 4);
  bytes[1292] = 1;
  return bytes;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteEmptyGame(dir.path()); }

  TempDir dir;
  TestHost host;
};

TEST_F(StartupTest, FreshDirectoryGetsDefaultSystemFileAndBlankSlots) {
  TForm1 form(host, dir.path());
  form.FormCreate();
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();

  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), NewSystemFileBytes());
  for (int slot : {1, 7, 10, 30}) {
    EXPECT_EQ(ReadFileBytes(dir / SlotFiles::SlotFileName(slot)), BlankSlotBytes()) << slot;
  }
  EXPECT_EQ(SlotFiles::SlotFileName(7), "Save07.dat");
  EXPECT_EQ(SlotFiles::SlotFileName(10), "Save10.dat");
  EXPECT_FALSE(std::filesystem::exists(dir / "Save31.dat"));

  EXPECT_EQ(form.RunState().EngineState, -1);
  EXPECT_TRUE(form.DXTimer1Enabled());
  EXPECT_TRUE(host.FrameTimer);
  EXPECT_EQ(host.ClientWidth, 640);
  EXPECT_EQ(host.ClientHeight, 480);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  EXPECT_EQ(form.Records().SystemState.BgmVolume, 7);
  EXPECT_EQ(form.Records().ScriptPos(), -1);
  EXPECT_EQ(form.Records().GameState.CallDepth, 1);
}

TEST_F(StartupTest, ExistingFilesAreReadAndNotTouched) {
  std::vector<uint8_t> sys = NewSystemFileBytes();
  sys[0] = 0x34;          // SysVar[1]
  sys[3024] = 0xAB;       // reserved
  sys[15541] = 0xCD;      // reserved
  sys[15579] = 0xEF;      // reserved
  sys[15570] = 3;         // BgmVolume
  WriteFileBytes(dir / "Save00.dat", sys);
  std::vector<uint8_t> slot(1376, 0x5A);
  WriteFileBytes(dir / "Save04.dat", slot);

  TForm1 form(host, dir.path());
  form.FormCreate();
  ASSERT_TRUE(host.Errors.empty());
  EXPECT_EQ(form.Records().SysVar(1), 0x34);
  EXPECT_EQ(form.Records().SystemState.BgmVolume, 3);
  EXPECT_EQ(ReadFileBytes(dir / "Save04.dat"), slot);
  EXPECT_EQ(ReadFileBytes(dir / "Save05.dat"), BlankSlotBytes());

  // Reserved bytes come back from a run exactly as they were; start-up has
  // loaded graphics 10 and 11, so they are marked seen.
  form.FormClose();
  sys[1024 + 9] = sys[1024 + 10] = 1;
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), sys);
}

TEST_F(StartupTest, LongerSystemFileIsReadAndCutBackAtClose) {
  std::vector<uint8_t> sys = NewSystemFileBytes();
  sys[15570] = 2;
  std::vector<uint8_t> longer = sys;
  longer.resize(16000, 0x77);
  WriteFileBytes(dir / "Save00.dat", longer);

  TForm1 form(host, dir.path());
  form.FormCreate();
  ASSERT_TRUE(host.Errors.empty());
  EXPECT_EQ(form.Records().SystemState.BgmVolume, 2);
  form.Records().SystemState.BgmVolume = 9;
  form.FormClose();
  sys[15570] = 9;
  sys[1024 + 9] = sys[1024 + 10] = 1;  // graphics 10 and 11, loaded at start-up
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), sys);
}

TEST_F(StartupTest, SystemFileDeletedDuringTheRunIsWrittenAgainAtClose) {
  TForm1 form(host, dir.path());
  form.FormCreate();
  form.Records().SetSysVar(3, -2);
  std::filesystem::remove(dir / "Save00.dat");
  form.FormClose();
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "Save00.dat");
  ASSERT_EQ(bytes.size(), 15580u);
  EXPECT_EQ(bytes[4], 0xFE);
  EXPECT_EQ(bytes[5], 0xFF);
}

struct BadFileCase {
  const char* name;
  const char* file;
  size_t size;       // 0: remove the file
  bool readOnly;
  const char* error;
};
using testing::PrintTo;

class BadFileTest : public StartupTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, StartupStopsWithTheIoErrorText) {
  const BadFileCase& c = GetParam();
  const auto path = dir / c.file;
  if (c.size == 0) {
    std::filesystem::remove(path);
  } else {
    WriteFileBytes(path, std::vector<uint8_t>(c.size, 0x11));
  }
  if (c.readOnly) ::chmod(path.c_str(), 0444);

  TForm1 form(host, dir.path());
  const SystemStateRecord before = form.Records().SystemState;
  form.FormCreate();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], c.error);
  // The window stays inert: the timer never starts, and the system record
  // was not filled from a partial read.
  EXPECT_FALSE(host.FrameTimer);
  EXPECT_FALSE(form.DXTimer1Enabled());
  EXPECT_EQ(std::memcmp(&form.Records().SystemState, &before, sizeof before), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFileTest,
    ::testing::Values(
        BadFileCase{"MissingGrp", "GRP.ifx", 0, false, "ファイルが見つかりません"},
        BadFileCase{"ShortScr", "SCR.ifx", 65535, false, "ファイルの末尾以降を読み込みました"},
        BadFileCase{"ShortMsg", "MSG.dat", 799999, false, "ファイルの末尾以降を読み込みました"},
        BadFileCase{"ShortSystemFile", "Save00.dat", 15579, false,
                    "ファイルの末尾以降を読み込みました"},
        BadFileCase{"ReadOnlySystemFile", "Save00.dat", 15580, true,
                    "ファイルへのアクセスが拒否されました"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StartupTest, CloseAfterAFailedStartLeavesTheSystemFileAlone) {
  WriteFileBytes(dir / "Save00.dat", NewSystemFileBytes());
  std::filesystem::remove(dir / "GRP.ifx");
  TForm1 form(host, dir.path());
  form.FormCreate();
  ASSERT_EQ(host.Errors.size(), 1u);
  // "キャンセル" must not start the frame loop of a half-made engine.
  EXPECT_FALSE(form.FormCloseQuery());
  EXPECT_FALSE(host.FrameTimer);
  form.FormClose();
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), NewSystemFileBytes());
}

TEST_F(StartupTest, FailedWriteAtCloseKeepsTheOldFileAndReports) {
  TForm1 form(host, dir.path());
  form.FormCreate();
  ::chmod((dir / "Save00.dat").c_str(), 0444);
  form.Records().SystemState.BgmVolume = 1;
  form.FormClose();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "ファイルへのアクセスが拒否されました");
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), NewSystemFileBytes());
  // No temporary file is left behind.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    files += e.path().filename().string().find(".tmp") != std::string::npos;
  }
  EXPECT_EQ(files, 0);
}

TEST_F(StartupTest, MediaRootIsTheFirstOpticalMediumHoldingTheLauncher) {
  TempDir cdA, cdB, cdC;
  WriteFileBytes(cdB / "Start.exe", {1});
  WriteFileBytes(cdC / "Start.exe", {1});
  // cdA has no launcher; cdB and cdC both do, cdC is not optical.
  host.Mounts = "/dev/sr0 " + cdA.path().string() + " iso9660 ro 0 0\n" +
                "/dev/sda1 " + cdC.path().string() + " ext4 rw 0 0\n" +
                "/dev/sr1 " + cdB.path().string() + " udf ro 0 0\n";
  TForm1 form(host, dir.path());
  form.FormCreate();
  EXPECT_EQ(form.GameFiles().MediaRoot, cdB.path());

  TestHost plain;
  TForm1 form2(plain, dir.path());
  form2.FormCreate();
  EXPECT_EQ(form2.GameFiles().MediaRoot, dir.path());
}

class SlotFileTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    form.FormCreate();
    ASSERT_TRUE(host.Errors.empty());
  }
  TForm1 form{host, dir.path()};
};

TEST_F(SlotFileTest, SaveWritesTheLiveRecordByteForByte) {
  form.Records().GameState.SlotUsed = 1;
  form.Records().SetGameVar(1, 3);
  const char16_t comment[] = u"十二文字の全角コメント。";
  std::memcpy(form.Records().GameState.SaveComment, comment, 24);
  ASSERT_TRUE(form.SlotFiles().CreateSaveFile(3).ok());
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "Save03.dat");
  ASSERT_EQ(bytes.size(), 1376u);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(std::memcmp(bytes.data(), &form.Records().GameState, 1376), 0);
  EXPECT_EQ(bytes[1350], 0x41);  // 十 is U+5341
  EXPECT_EQ(bytes[1351], 0x53);
  EXPECT_EQ(bytes[1374], 0);
  EXPECT_EQ(bytes[1375], 0);
}

TEST_F(SlotFileTest, ReadFillsLiveOrPreviewRecord) {
  form.Records().GameState.SlotUsed = 1;
  form.Records().SetGameVar(2, 99);
  ASSERT_TRUE(form.SlotFiles().CreateSaveFile(12).ok());
  form.Records().GameState = BlankGameState();

  ASSERT_TRUE(form.SlotFiles().ReadSaveFileW(12).ok());
  EXPECT_EQ(form.Records().PreviewState.SlotUsed, 1);
  EXPECT_EQ(form.Records().GameVar(2), 0);  // the live game is not touched

  ASSERT_TRUE(form.SlotFiles().ReadSaveFile(12).ok());
  EXPECT_EQ(form.Records().GameVar(2), 99);
}

TEST_F(SlotFileTest, ShortOrReadOnlySlotLeavesTheLiveGameUnchanged) {
  form.Records().SetGameVar(5, 55);
  const GameStateRecord before = form.Records().GameState;

  WriteFileBytes(dir / "Save08.dat", std::vector<uint8_t>(1000, 0x22));
  IoStatus shortRead = form.SlotFiles().ReadSaveFile(8);
  EXPECT_EQ(shortRead.Text(), "ファイルの末尾以降を読み込みました");

  ::chmod((dir / "Save09.dat").c_str(), 0444);
  IoStatus readOnly = form.SlotFiles().ReadSaveFile(9);
  EXPECT_EQ(readOnly.Text(), "ファイルへのアクセスが拒否されました");
  EXPECT_EQ(form.SlotFiles().CreateSaveFile(9).Text(), "ファイルへのアクセスが拒否されました");

  std::filesystem::remove(dir / "Save10.dat");
  EXPECT_EQ(form.SlotFiles().ReadSaveFile(10).Text(), "ファイルが見つかりません");

  EXPECT_EQ(std::memcmp(&form.Records().GameState, &before, sizeof before), 0);
}

TEST_F(SlotFileTest, LongerSlotFileIsReadAndRewrittenAtExactSize) {
  std::vector<uint8_t> longer = BlankSlotBytes();
  longer[2] = 42;
  longer.resize(2000, 0x33);
  WriteFileBytes(dir / "Save02.dat", longer);
  ASSERT_TRUE(form.SlotFiles().ReadSaveFile(2).ok());
  EXPECT_EQ(form.Records().GameVar(1), 42);
  ASSERT_TRUE(form.SlotFiles().CreateSaveFile(2).ok());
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
  t.tm_isdst = -1;
  const time_t when = std::mktime(&t);
  std::filesystem::last_write_time(
      path, std::filesystem::file_time_type::clock::from_sys(
                std::chrono::system_clock::from_time_t(when)));

  // An empty slot: text, but no age recorded.
  form.Records().PreviewState.SlotUsed = 0;
  form.SlotFiles().SlotFileAge[6] = 123;
  EXPECT_EQ(form.SlotFiles().GetSaveFileTime(6), "2003/07/15 09:05");
  EXPECT_EQ(form.SlotFiles().SlotFileAge[6], 123);

  form.Records().PreviewState.SlotUsed = 1;
  form.SlotFiles().GetSaveFileTime(6);
  const int32_t date = (2003 - 1980) * 512 + 7 * 32 + 15;
  const int32_t time = 9 * 2048 + 5 * 32 + 15;
  EXPECT_EQ(form.SlotFiles().SlotFileAge[6], (date << 16) | time);

  std::filesystem::remove(path);
  EXPECT_EQ(form.SlotFiles().GetSaveFileTime(6), std::string(16, ' '));
  EXPECT_EQ(form.SlotFiles().SlotFileAge[6], (date << 16) | time);
}

TEST(GamePath, MatchesWithoutCaseAndStaysInside) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Voice");
  WriteFileBytes(dir / "Voice" / "A001.wav", {1});
  EXPECT_EQ(ResolveGamePath(dir.path(), "VOICE\\a001.WAV"), dir / "Voice" / "A001.wav");
  EXPECT_EQ(ResolveGamePath(dir.path(), "voice/missing.wav"), dir / "Voice" / "missing.wav");
  for (const char* bad : {"..\\x.wav", "VOICE\\..\\..\\etc", "/etc/passwd", "\\x", "C:\\x", ""}) {
    EXPECT_TRUE(ResolveGamePath(dir.path(), bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace torvane
