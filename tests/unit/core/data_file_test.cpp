// DataFile and the error lines: what is no regular file is refused at once,
// and every refusal names its file and why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "core/errors.h"
#include "core/file_io.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFileBytes;

// Checks how file access reports failure, from the status of a single open up to the line that
// reaches the log. A table of paths that are not readable regular files is tried through DataFile
// and ReadBlock, which must agree, and similar obstacles are then put in the way of WriteBlock.
// Each status carries a short text for the message box and a detail with the path and cause;
// ErrorLine joins the two, and LogLine sends a line to the sink or to stderr.
struct SpecialCase {
  const char* name;
  // Receives a path that does not exist yet and puts the obstacle there; the "missing" row leaves
  // it absent.
  std::function<void(const fs::path&)> make;
  IoStatus::Kind kind;
  int code;
  const char* cause;
};

// A dangling link and a missing file share NotFound and ENOENT, so only the cause text tells them
// apart. The loop is a link whose target is its own name.
const SpecialCase kSpecialCases[] = {
    // Without a writer, a blocking open of a pipe would wait for ever.
    {"named pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
     IoStatus::Other, EINVAL, "a named pipe, not a regular file"},
    {"character device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
     IoStatus::Other, EINVAL, "a character device, not a regular file"},
    {"folder", [](const fs::path& p) { fs::create_directory(p); }, IoStatus::Other, EISDIR,
     "a folder, not a regular file"},
    {"link loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }, IoStatus::Other,
     ELOOP, "Too many levels of symbolic links"},
    {"dangling link", [](const fs::path& p) { fs::create_symlink("gone/x.dat", p); },
     IoStatus::NotFound, ENOENT, "a symbolic link to a file that does not exist"},
    {"missing", [](const fs::path&) {}, IoStatus::NotFound, ENOENT, "No such file or directory"},
};

TEST(DataFile, WhatIsNoRegularFileIsRefusedAtOnceAndNamed) {
  for (const SpecialCase& c : kSpecialCases) {
    for (bool forUpdate : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (forUpdate ? ", for update" : ""));
      // A new folder for each pass, since make could not create the same name twice.
      TempDir dir;
      const fs::path path = dir / "MSG.dat";
      c.make(path);
      DataFile file(path, forUpdate);
      EXPECT_FALSE(file.ok());
      EXPECT_EQ(file.Status().kind, c.kind);
      EXPECT_EQ(file.Status().code, c.code);
      EXPECT_EQ(file.Status().Detail(), path.string() + ": " + c.cause);
      uint8_t byte = 0;
      // A refused file stays usable as an object: reading from it reports failure too.
      EXPECT_FALSE(file.ReadAt(0, &byte, 1).ok());
      // The whole-block read says the same.
      const IoStatus read = ReadBlock(path, &byte, 1, forUpdate);
      EXPECT_EQ(read.Text(), file.Status().Text());
      EXPECT_EQ(read.Detail(), file.Status().Detail());
    }
  }
}

TEST(DataFile, ARegularFileBehindALinkStillReadsAndAShortReadSaysHowShort) {
  TempDir dir;
  WriteFileBytes(dir / "real.dat", {1, 2, 3});
  // The relative target is resolved from the link's own folder, so this reaches real.dat beside
  // it.
  fs::create_symlink("real.dat", dir / "SCR.ifx");
  DataFile file(dir / "SCR.ifx");
  ASSERT_TRUE(file.ok()) << file.Status().Detail();
  uint8_t bytes[3] = {};
  ASSERT_TRUE(file.ReadAt(0, bytes, 3).ok());
  EXPECT_EQ(bytes[2], 3);
  // Reads of a regular file wait for their data as always: not non-blocking.
  const IoStatus past = file.ReadAt(2, bytes, 2);
  EXPECT_EQ(past.Text(), "ファイルの末尾以降を読み込みました");
  EXPECT_EQ(past.Detail(),
            (dir / "SCR.ifx").string() + ": needs 2 bytes at offset 2, the file has 3");
}

TEST(DataFile, ASaveThatCannotBeWrittenNamesItsFileAndWhy) {
  TempDir dir;
  fs::create_directory(dir / "Save01.dat");
  // Points at itself, so following it ends in ELOOP, number 40 in the expected text on Linux.
  fs::create_symlink("Save02.dat", dir / "Save02.dat");
  // The folder "gone" is absent as well, so writing through the link cannot create the target and
  // ends in ENOENT.
  fs::create_symlink("gone/Save03.dat", dir / "Save03.dat");
  // Nobody reads from this pipe, so a blocking open for writing would hang the test.
  ASSERT_EQ(::mkfifo((dir / "Save04.dat").c_str(), 0644), 0);
  const struct {
    const char* file;
    const char* text;
    std::string cause;
  } cases[] = {
      {"Save01.dat", "I/O エラー (21)", "a folder, not a regular file"},
      {"Save02.dat", "I/O エラー (40)",
       "a symbolic link to Save02.dat: Too many levels of symbolic links"},
      {"Save03.dat", "ファイルが見つかりません",
       "a symbolic link to gone/Save03.dat: No such file or directory"},
      {"Save04.dat", "I/O エラー (22)", "a named pipe, not a regular file"},
  };
  const uint8_t bytes[4] = {1, 2, 3, 4};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const IoStatus status = WriteBlock(dir / c.file, bytes, sizeof bytes);
    EXPECT_EQ(status.Text(), c.text);
    EXPECT_EQ(status.Detail(), (dir / c.file).string() + ": cannot be written: " + c.cause);
  }
}

TEST(ErrorLine, TheBoxTextThenTheFileAndWhy) {
  // The detail already starts with the path, so ErrorLine adds only the prefix and the
  // parentheses.
  EXPECT_EQ(ErrorLine("ファイルが見つかりません", "/g/GRP.ifx: No such file or directory"),
            "error: ファイルが見つかりません (/g/GRP.ifx: No such file or directory)");
  // Nothing known beyond the box, or only the box again: the text alone.
  EXPECT_EQ(ErrorLine("Script Read Error No.3", ""), "error: Script Read Error No.3");
  EXPECT_EQ(ErrorLine("I/O エラー (5)", "I/O エラー (5)"), "error: I/O エラー (5)");
}

TEST(LogLine, GoesToTheSinkAndBackToTheTerminal) {
  std::vector<std::string> lines;
  SetLogSink([&](const std::string& line) { lines.push_back(line); });
  LogLine("sound file skipped: x");
  // An empty function brings back stderr. This has to happen before lines goes out of scope,
  // because the sink holds a reference to it.
  SetLogSink({});
  EXPECT_EQ(lines, std::vector<std::string>{"sound file skipped: x"});
  ::testing::internal::CaptureStderr();
  LogLine("error: y");
  // The program name and the line end are added only on the way to stderr; the sink above received
  // the bare text.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Torvane: error: y\n");
}

}  // namespace
}  // namespace torvane
