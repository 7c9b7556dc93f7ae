// Start-up and close: the data and save files FormCreate reads or makes,
// what a failed start leaves behind, and the system file written at close.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "form/form1.h"
#include "support/case_name.h"
#include "support/child_process.h"
#include "support/engine_fixture.h"
#include "support/save_files.h"
#include "support/script_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "support/write_faults.h"

namespace torvane {
namespace {

using testing::BlankSlotBytes;
using testing::NewSystemFileBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestHost;
using testing::WriteFileBytes;

// SetUp writes the files of an empty game but starts nothing, so a test can plant, damage or
// remove files in the directory first. The test then calls StartEngine, looks at what the host was
// told and at the records, and in many cases calls FormClose and compares Save00.dat byte for
// byte. Start-up reads that file into the system record and the close writes the record back, so a
// test that changes the record in between can follow one value through the whole round.
class StartupTest : public testing::EngineTest {
 protected:
  void SetUp() override { testing::WriteEmptyGame(dir.path()); }
};

TEST_F(StartupTest, FreshDirectoryGetsDefaultSystemFileAndBlankSlots) {
  StartEngine();
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();

  // The directory held no save files, so each file found here was made by this start.
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), NewSystemFileBytes());
  // A sample of the slots: the first, the last, and one on each side of the change from a padded
  // to a two-digit number, as 7 gives Save07.dat and 10 gives Save10.dat.
  for (int slot : {1, 7, 10, 30}) {
    EXPECT_EQ(ReadFileBytes(dir / SlotFiles::SlotFileName(slot)), BlankSlotBytes()) << slot;
  }
  EXPECT_EQ(SlotFiles::SlotFileName(7), "Save07.dat");
  EXPECT_EQ(SlotFiles::SlotFileName(10), "Save10.dat");
  // Slot 30 is the last one, so start-up must stop before 31.
  EXPECT_FALSE(std::filesystem::exists(dir / "Save31.dat"));

  // No tick has run yet: the first one carries out InitGame, and start-up only leaves the state
  // set and the timer enabled.
  EXPECT_EQ(form->RunState().State(), state::kInitGame);
  EXPECT_TRUE(form->DXTimer1Enabled());
  EXPECT_TRUE(host.FrameTimer);
  EXPECT_EQ(host.ClientWidth, 640);
  EXPECT_EQ(host.ClientHeight, 480);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  // This default of 7 is the "old" volume that the test of the killed saves looks for.
  EXPECT_EQ(form->Records().SystemState.BgmVolume, 7);
  EXPECT_EQ(form->Records().ScriptPos(), -1);
  EXPECT_EQ(form->Records().GameState.CallDepth, 1);
}

TEST_F(StartupTest, ExistingFilesAreReadAndNotTouched) {
  std::vector<uint8_t> sys = NewSystemFileBytes();
  // Variable n lies at byte (n - 1) * 2, low byte first. Setting byte 0 alone therefore makes
  // variable 1 read as 0x34.
  sys[0] = 0x34;      // SysVar[1]
  sys[3024] = 0xAB;   // reserved
  sys[15541] = 0xCD;  // reserved
  sys[15579] = 0xEF;  // reserved
  sys[15570] = 3;     // BgmVolume
  WriteFileBytes(dir / "Save00.dat", sys);
  // The filling differs from a blank slot, so a start that made the slot anew would show.
  // Save05.dat is missing in the same directory and must still be made.
  std::vector<uint8_t> slot(1376, 0x5A);
  WriteFileBytes(dir / "Save04.dat", slot);

  StartEngine();
  ASSERT_TRUE(host.Errors.empty());
  EXPECT_EQ(form->Records().SysVar(1), 0x34);
  EXPECT_EQ(form->Records().SystemState.BgmVolume, 3);
  EXPECT_EQ(ReadFileBytes(dir / "Save04.dat"), slot);
  EXPECT_EQ(ReadFileBytes(dir / "Save05.dat"), BlankSlotBytes());

  // Reserved bytes come back from a run exactly as they were; start-up has
  // loaded graphics 10 and 11, so they are marked seen.
  form->FormClose();
  // The seen flag of graphic n is byte 1024 + n - 1, which gives 1033 and 1034 for graphics 10 and
  // 11. The 2000 flags end at byte 3023, just before the reserved byte 3024 set above.
  sys[1024 + 9] = sys[1024 + 10] = 1;
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), sys);
}

TEST_F(StartupTest, LongerSystemFileIsReadAndCutBackAtClose) {
  std::vector<uint8_t> sys = NewSystemFileBytes();
  sys[15570] = 2;
  std::vector<uint8_t> longer = sys;
  // This adds 420 bytes of 0x77 behind the 15580 of a whole system file. Start-up accepts the
  // longer file and reads the record from its front.
  longer.resize(16000, 0x77);
  WriteFileBytes(dir / "Save00.dat", longer);

  StartEngine();
  ASSERT_TRUE(host.Errors.empty());
  EXPECT_EQ(form->Records().SystemState.BgmVolume, 2);
  // Changed after the start so that the file must hold a value from this run. The comparison below
  // is with the short array, so a tail of 0x77 left in the file would fail it.
  form->Records().SystemState.BgmVolume = 9;
  form->FormClose();
  sys[15570] = 9;
  sys[1024 + 9] = sys[1024 + 10] = 1;  // graphics 10 and 11, loaded at start-up
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), sys);
}

TEST_F(StartupTest, SystemFileDeletedDuringTheRunIsWrittenAgainAtClose) {
  StartEngine();
  // As a 16-bit number -2 is 0xFFFE. Variable 3 starts at byte (3 - 1) * 2 = 4, so the file must
  // hold 0xFE there and 0xFF in byte 5.
  form->Records().SetSysVar(3, -2);
  // The close must not depend on the file that start-up read: it makes a new one of full length.
  std::filesystem::remove(dir / "Save00.dat");
  form->FormClose();
  std::vector<uint8_t> bytes = ReadFileBytes(dir / "Save00.dat");
  ASSERT_EQ(bytes.size(), 15580u);
  EXPECT_EQ(bytes[4], 0xFE);
  EXPECT_EQ(bytes[5], 0xFF);
}

// One way to spoil a file before the start, and the error text it must lead to. The file is
// replaced by `size` filler bytes, or removed when `size` is 0, and is then made read-only if
// asked.
struct BadFileCase {
  const char* name;
  const char* file;
  size_t size;  // 0: remove the file
  bool readOnly;
  const char* error;
};
using testing::PrintTo;

// Takes the game directory from StartupTest and adds one BadFileCase per run, so each case starts
// from a whole game with a single bad file.
class BadFileTest : public StartupTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BadFileTest, StartupStopsWithTheIoErrorText) {
  const BadFileCase& c = GetParam();
  const auto path = dir / c.file;
  if (c.size == 0) {
    std::filesystem::remove(path);
  } else {
    // The filler is not zero, so bytes of a short file that reached the system record would show
    // in the comparison at the end.
    WriteFileBytes(path, std::vector<uint8_t>(c.size, 0x11));
  }
  if (c.readOnly) ::chmod(path.c_str(), 0444);

  // The engine is made and started in two steps because the record has to be copied between them,
  // after its construction and before FormCreate can read into it.
  MakeEngine();
  const SystemStateRecord before = form->Records().SystemState;
  form->FormCreate();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], c.error);
  // The window stays inert: the timer never starts, and the system record
  // was not filled from a partial read.
  EXPECT_FALSE(host.FrameTimer);
  EXPECT_FALSE(form->DXTimer1Enabled());
  // Compares the whole record at once, so a single field filled from the file is enough to fail.
  EXPECT_EQ(std::memcmp(&form->Records().SystemState, &before, sizeof before), 0);
}

// The short system file has 15579 bytes, one less than a whole one. The read-only case has the
// full 15580, so its mode alone can stop the start. The function at the end turns the case name
// into the test's name, which googletest requires to be unique and free of spaces.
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

// The numbers in brackets are Linux errno values: 22 is EINVAL, 21 is EISDIR and 40 is ELOOP. A
// pipe or a device gets 22 because it is refused as something other than a regular file.
TEST_F(StartupTest, AStartUpErrorNamesItsFileAndWhyForTheLog) {
  // `make` puts something else in the place of the removed file. For MSG.dat it does nothing, so
  // the file is simply missing. For Save01.dat it makes a relative link to its own name, which can
  // never be resolved and ends in error 40.
  const struct {
    const char* file;
    std::function<void(const std::filesystem::path&)> make;
    const char* text;
    std::string detail;  // after the path
  } cases[] = {
      {"GRP.ifx", [](const auto& p) { ::mkfifo(p.c_str(), 0644); }, "I/O エラー (22)",
       ": a named pipe, not a regular file"},
      {"SCR.ifx", [](const auto& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "I/O エラー (22)", ": a character device, not a regular file"},
      {"MSG.dat", [](const auto&) {}, "ファイルが見つかりません", ": No such file or directory"},
      {"Save00.dat", [](const auto& p) { std::filesystem::create_directory(p); }, "I/O エラー (21)",
       ": cannot be written: a folder, not a regular file"},
      {"Save01.dat", [](const auto& p) { std::filesystem::create_symlink(p.filename(), p); },
       "I/O エラー (40)",
       ": cannot be written: a symbolic link to Save01.dat: Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Written again in each round, because the round before ended with one of the game's files
    // removed.
    testing::WriteEmptyGame(dir.path());
    std::filesystem::remove(dir / c.file);
    c.make(dir / c.file);
    // The host is shared by the rounds, so errors of the previous one would otherwise be counted
    // here.
    host.Errors.clear();
    host.ErrorDetails.clear();
    StartEngine();
    // The box keeps its text; the detail is for the log line beside it.
    ASSERT_EQ(host.Errors, std::vector<std::string>{c.text});
    ASSERT_EQ(host.ErrorDetails.size(), 1u);
    // The detail starts with the full path of the file, followed directly by the reason from the
    // table.
    EXPECT_EQ(host.ErrorDetails[0], (dir / c.file).string() + c.detail);
    EXPECT_FALSE(host.FrameTimer);
    // Takes the pipe, link or folder away, so that the next WriteEmptyGame and the next start do
    // not meet it. Removing a file that does not exist is no error, which covers MSG.dat.
    std::filesystem::remove(dir / c.file);
  }
}

TEST_F(StartupTest, CloseAfterAFailedStartLeavesTheSystemFileAlone) {
  WriteFileBytes(dir / "Save00.dat", NewSystemFileBytes());
  // Without GRP.ifx the start ends before the system record is filled, as the MissingGrp case
  // checks.
  std::filesystem::remove(dir / "GRP.ifx");
  StartEngine();
  ASSERT_EQ(host.Errors.size(), 1u);
  // "キャンセル" must not start the frame loop of a half-made engine.
  EXPECT_FALSE(form->FormCloseQuery());
  EXPECT_FALSE(host.FrameTimer);
  form->FormClose();
  // The record in memory never received the settings of the file, so writing it at the close would
  // replace them with values nobody chose.
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), NewSystemFileBytes());
}

TEST_F(StartupTest, CloseWhileAStartUpErrorBoxIsOpenEndsStartUpThere) {
  // Without script 1 its error box shows after the system file was read.
  testing::WriteScriptGame(dir.path(), {{2, {testing::Halt()}}});
  // The planted value 77 lets the last comparison tell the record read from this file apart from a
  // fresh one.
  std::vector<uint8_t> sys = NewSystemFileBytes();
  sys[8] = 77;  // SysVar 5
  WriteFileBytes(dir / "Save00.dat", sys);
  // Runs while the error box is open, as a user closing the window would. The file is removed
  // first, so the bytes found at the end can only come from the write in FormClose, not from the
  // planted copy.
  host.EventsInDialogs.push_back([&] {
    std::filesystem::remove(dir / "Save00.dat");
    form->FormClose();
  });
  StartEngine();
  // A single box: closing from inside it must not lead to further errors when start-up gets
  // control back.
  EXPECT_EQ(host.Errors, std::vector<std::string>{"Script Read Error No.1"});
  EXPECT_TRUE(form->Closed());
  // Nothing of start-up ran after the box: no timer runs the half-made engine.
  EXPECT_FALSE(form->DXTimer1Enabled());
  EXPECT_FALSE(host.FrameTimer);
  EXPECT_FALSE(host.SoundTimer);
  // The file equals the planted bytes without seen flags for graphics 10 and 11, which a complete
  // start would have set. The start ended before it loaded them.
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), sys);
}

TEST_F(StartupTest, FailedWriteAtCloseKeepsTheOldFileAndReports) {
  StartEngine();
  ::chmod((dir / "Save00.dat").c_str(), 0444);
  // Gives the close a value that differs from the file, so a write that went through in spite of
  // the mode would show.
  form->Records().SystemState.BgmVolume = 1;
  form->FormClose();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "ファイルへのアクセスが拒否されました");
  // Neither the new volume nor the seen flags of this run may have reached the file.
  EXPECT_EQ(ReadFileBytes(dir / "Save00.dat"), NewSystemFileBytes());
  // No temporary file is left behind.
  int files = 0;
  // The comparison yields 0 or 1, so `files` counts the names that contain ".tmp".
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    files += e.path().filename().string().find(".tmp") != std::string::npos;
  }
  EXPECT_EQ(files, 0);
}

TEST_F(StartupTest, SystemFileBehindASymbolicLinkIsReadAndWrittenThroughIt) {
  // The real file lies in a directory of its own, apart from the game, so that a write beside the
  // link can be told from a write to its target.
  TempDir keep;
  std::vector<uint8_t> sys = NewSystemFileBytes();
  sys[15570] = 2;  // BgmVolume
  WriteFileBytes(keep / "system.dat", sys);
  std::filesystem::create_symlink(keep / "system.dat", dir / "Save00.dat");
  StartEngine();
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
  EXPECT_EQ(form->Records().SystemState.BgmVolume, 2);
  form->Records().SystemState.BgmVolume = 9;
  form->FormClose();
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
  // Replacing the file by a rename onto Save00.dat would turn the link into a plain file and leave
  // system.dat with the old volume 2.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "Save00.dat"));
  sys[15570] = 9;
  sys[1024 + 9] = sys[1024 + 10] = 1;  // graphics 10 and 11, loaded at start-up
  EXPECT_EQ(ReadFileBytes(keep / "system.dat"), sys);
  // Counts the entries of the target's directory: system.dat must be alone there, with no
  // temporary file left next to it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(keep.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// Returned as a set because a directory is listed in no particular order. Two listings can then be
// compared directly, and a file too many or too few makes them differ.
std::set<std::string> FileNames(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

TEST_F(StartupTest, TemporaryFilesOfKilledSavesAreRemovedAtStart) {
  // One complete run first, so that the list taken next already has the save files that start-up
  // makes.
  StartEngine();
  form->FormClose();
  const std::set<std::string> game = FileNames(dir.path());
  // Each leftover is a save file's name followed by ".tmp-" and six characters. The name kept
  // below has one character there, so it does not match.
  for (const char* name :
       {"Save00.dat.tmp-Ab12Cd", "Save07.dat.tmp-Qw34Er", "Save30.dat.tmp-000000"}) {
    WriteFileBytes(dir / name, {1, 2, 3});
  }
  // Not a save's temporary file: kept.
  WriteFileBytes(dir / "Save07.dat.tmp-1", {1});
  StartEngine();
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
  std::set<std::string> expected = game;
  expected.insert("Save07.dat.tmp-1");
  // Compares the whole directory, so the start must have removed the three leftovers and nothing
  // else.
  EXPECT_EQ(FileNames(dir.path()), expected);
}

// A kill at any moment of the save at close: the next start reads the old
// settings or the new ones, and finds no trace of the save besides.
TEST_F(StartupTest, ASaveKilledAtAnyMomentLeavesOldOrNewSettingsForTheNextStart) {
  // Runs the whole series for both ways of saving: through a temporary file, and in place when no
  // temporary file can be made.
  for (bool inPlace : {false, true}) {
    // k counts the file call at which the save dies. It has no upper limit here: the loop ends at
    // the first k that lies behind the last call, where the save finishes by itself.
    for (int k = 0;; ++k) {
      SCOPED_TRACE(::testing::Message() << (inPlace ? "in place" : "through a temporary file")
                                        << ", killed at call " << k);
      ASSERT_LT(k, 100) << "the save never ends";
      // Sets the old state again for each k, with volume 7, since the round before may have left 3
      // in the file.
      WriteFileBytes(dir / "Save00.dat", NewSystemFileBytes());
      StartEngine();
      ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
      const std::set<std::string> game = FileNames(dir.path());
      form->Records().SystemState.BgmVolume = 3;
      // The save runs in a child process, so its sudden end leaves the test alive. What it does to
      // the files stays, while its changes in memory do not reach this process.
      const testing::ChildResult save = testing::RunInChild([&] {
        testing::WriteFaults faults;
        // Temporary files are refused, which forces the save onto the path that overwrites the
        // file itself.
        if (inPlace) faults.NoTempFiles();
        faults.KillAt(k);
        // Only this child writes through them, and it ends with them.
        writes = faults.Calls();
        form->FormClose();
        std::string errors;
        for (const std::string& e : host.Errors) errors += e;
        return errors;
      });
      // Another exit code would mean that the child ended in some way other than a finished save
      // or the planned kill.
      ASSERT_TRUE(save.ExitCode == 0 || save.ExitCode == testing::kKilledExit);
      // The save goes through the faulty calls: the first one kills it.
      if (k == 0) {
        ASSERT_EQ(save.ExitCode, testing::kKilledExit) << save.Output;
      }

      // A new host stands for the next start of the program, without errors or timers from the run
      // before.
      host = TestHost();
      StartEngine();
      ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
      const int16_t volume = form->Records().SystemState.BgmVolume;
      // 7 is the value from before the save and 3 the new one. Anything else would mean a start
      // from a half-written file.
      EXPECT_TRUE(volume == 7 || volume == 3) << volume;
      EXPECT_EQ(ReadFileBytes(dir / "Save00.dat").size(), 15580u);
      EXPECT_EQ(FileNames(dir.path()), game);
      // The child got through without being killed, so now the new value is required and the old
      // one no longer counts. The break leaves the loop over k, and the other way of saving
      // follows.
      if (save.ExitCode == 0) {
        EXPECT_EQ(save.Output, "");
        EXPECT_EQ(volume, 3);
        break;
      }
      // Stops at the first k that fails, because the later ones would mostly repeat the same
      // report.
      if (HasFailure()) return;
    }
  }
}

TEST_F(StartupTest, MediaRootIsTheFirstOpticalMediumHoldingTheLauncher) {
  TempDir cdA, cdB, cdC;
  // The launcher is an ordinary file of one byte, as its presence is what counts here.
  WriteFileBytes(cdB / "Start.exe", {1});
  WriteFileBytes(cdC / "Start.exe", {1});
  // cdA has no launcher; cdB and cdC both do, cdC is not optical.
  host.Mounts = "/dev/sr0 " + cdA.path().string() + " iso9660 ro 0 0\n" + "/dev/sda1 " +
                cdC.path().string() + " ext4 rw 0 0\n" + "/dev/sr1 " + cdB.path().string() +
                " udf ro 0 0\n";
  StartEngine();
  // In the order of the mount table cdA comes first but holds no launcher, cdC holds one but is
  // ext4, and cdB is udf and holds one. Order alone or the launcher alone would give a wrong
  // answer.
  EXPECT_EQ(form->GameFiles().MediaRoot, cdB.path());

  // A second engine on a host with no mounts set: the media root falls back to the game directory.
  TestHost plain;
  TForm1 form2(plain, dir.path());
  form2.FormCreate();
  EXPECT_EQ(form2.GameFiles().MediaRoot, dir.path());
}

}  // namespace
}  // namespace torvane
