// WriteBlock and FinishInterruptedWrite: the old bytes or the new ones, whole,
// whatever fails, wherever the file lies and whenever the process dies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>

#include "core/file_io.h"
#include "support/child_process.h"
#include "support/temp_dir.h"
#include "support/write_faults.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::ChildResult;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::WriteFaults;
using testing::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

const std::string kDenied = "ファイルへのアクセスが拒否されました";
const std::string kDiskFull = IoStatus::FromErrno(ENOSPC).Text();  // "I/O エラー (28)"

// `size` bytes that differ from those of any other seed at every place.
Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + seed * 31 + (i >> 8));
  return b;
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

IoStatus Write(const fs::path& path, const Bytes& bytes,
               const FileWriteCalls& calls = SystemFileWriteCalls()) {
  return WriteBlock(path, bytes.data(), bytes.size(), calls);
}

bool StartsWith(const Bytes& file, const Bytes& prefix) {
  return file.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), file.begin());
}

// The two ways a file is replaced: through a temporary file beside it, or,
// where the folder takes no new file, in place.
enum class Way { Rename, InPlace };
const char* WayName(Way way) {
  return way == Way::Rename ? "through a temporary file" : "in place";
}

struct Sizes {
  size_t Old;  // 0: no old file
  size_t New;
};
// The system file's size and the slot files', a longer old file and a
// shorter one.
constexpr Sizes kSizes[] = {{15580, 15580}, {1376, 1376}, {16000, 15580}, {1000, 15580}};

// A folder whose save file holds the old bytes.
struct Scene {
  explicit Scene(Sizes s) : Old(Pattern(s.Old, 1)), New(Pattern(s.New, 2)) {
    WriteFileBytes(File, Old);
  }
  TempDir Dir;
  fs::path File = Dir / "Save00.dat";
  Bytes Old, New;
};

// The calls a write makes when nothing fails.
std::vector<WriteFaults::Call> CallsOf(Way way, Sizes sizes) {
  Scene scene(sizes);
  WriteFaults faults;
  if (way == Way::InPlace) faults.NoTempFiles();
  EXPECT_TRUE(Write(scene.File, scene.New, faults.Calls()).ok());
  return faults.Seen;
}

TEST(WriteBlock, ReplacesTheFileEitherWayKeepingItsMode) {
  for (Way way : {Way::Rename, Way::InPlace}) {
    for (Sizes sizes : kSizes) {
      SCOPED_TRACE(::testing::Message()
                   << WayName(way) << ", " << sizes.Old << " -> " << sizes.New);
      Scene scene(sizes);
      ::chmod(scene.File.c_str(), 0640);
      WriteFaults faults;
      if (way == Way::InPlace) faults.NoTempFiles();
      ASSERT_TRUE(Write(scene.File, scene.New, faults.Calls()).ok());
      EXPECT_EQ(ReadFileBytes(scene.File), scene.New);
      struct stat st;
      ASSERT_EQ(::stat(scene.File.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0640u);
      EXPECT_EQ(Names(scene.Dir.path()), std::set<std::string>{"Save00.dat"});
    }
  }
  // A new file needs a new name in the folder.
  TempDir dir;
  WriteFaults faults;
  faults.NoTempFiles(EROFS);
  EXPECT_EQ(Write(dir / "Save00.dat", Pattern(100, 1), faults.Calls()).Text(), kDenied);
  EXPECT_TRUE(Names(dir.path()).empty());
}

// A full disk, a failing device: each call in turn fails. The error is the
// system's, in the program's own text, and the file holds the old bytes, or
// (when only the last steps failed) the new ones, with a tail that the next
// start cuts.
TEST(WriteBlock, AFailureAtAnyCallKeepsTheOldBytesAndIsReported) {
  for (Way way : {Way::Rename, Way::InPlace}) {
    for (Sizes sizes : kSizes) {
      const auto calls = CallsOf(way, sizes);
      for (size_t k = 0; k < calls.size(); ++k) {
        for (int err : {ENOSPC, EIO}) {
          SCOPED_TRACE(::testing::Message()
                       << WayName(way) << ", " << sizes.Old << " -> " << sizes.New << ", call " << k
                       << " (" << testing::WriteCallName(calls[k].Kind) << ") fails with " << err);
          const bool makeTemp = calls[k].Kind == testing::WriteCall::MakeTemp;
          // In place the temporary file fails already.
          if (makeTemp && way == Way::InPlace) continue;
          Scene scene(sizes);
          IoStatus status;
          {
            WriteFaults faults;
            if (way == Way::InPlace) faults.NoTempFiles();
            faults.FailAt(static_cast<int>(k), err);
            status = Write(scene.File, scene.New, faults.Calls());
          }
          if (makeTemp && err == ENOSPC) {
            // No room for a new name in the folder: the file takes the bytes.
            EXPECT_TRUE(status.ok()) << status.Text();
            EXPECT_EQ(ReadFileBytes(scene.File), scene.New);
            continue;
          }
          EXPECT_EQ(status.Text(), IoStatus::FromErrno(err).Text());
          const Bytes after = ReadFileBytes(scene.File);
          const bool old = after == scene.Old;
          EXPECT_TRUE(old || (way == Way::InPlace && StartsWith(after, scene.New)));
          EXPECT_EQ(Names(scene.Dir.path()), std::set<std::string>{"Save00.dat"});
          ASSERT_TRUE(FinishInterruptedWrite(scene.File).ok());
          const Bytes finished = ReadFileBytes(scene.File);
          EXPECT_EQ(finished, old ? scene.Old : scene.New);
        }
      }
    }
  }
}

// The folder's files by name, to run the same interrupted state again.
using Snapshot = std::map<std::string, Bytes>;
Snapshot Take(const fs::path& dir) {
  Snapshot s;
  for (const std::string& name : Names(dir)) s[name] = ReadFileBytes(dir / name);
  return s;
}
void Restore(const Snapshot& s, const fs::path& dir) {
  for (const auto& [name, bytes] : s) WriteFileBytes(dir / name, bytes);
}

// The process is killed at each call of the write in turn, and then at each
// call of the clean-up at the next start, which runs once more after that:
// the file holds the old bytes or the new ones, and nothing else is left.
TEST(WriteBlock, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
  for (Way way : {Way::Rename, Way::InPlace}) {
    for (Sizes sizes : kSizes) {
      for (int k = 0;; ++k) {
        ASSERT_LT(k, 100) << "the write never ends";
        SCOPED_TRACE(::testing::Message() << WayName(way) << ", " << sizes.Old << " -> "
                                          << sizes.New << ", killed at call " << k);
        Scene scene(sizes);
        const ChildResult write = testing::RunInChild([&] {
          WriteFaults faults;
          if (way == Way::InPlace) faults.NoTempFiles();
          faults.KillAt(k);
          return Write(scene.File, scene.New, faults.Calls()).Text();
        });
        if (write.ExitCode == 0) {
          // The write ran to its end before call k.
          EXPECT_EQ(write.Output, "");
          EXPECT_EQ(ReadFileBytes(scene.File), scene.New);
          EXPECT_EQ(Names(scene.Dir.path()), std::set<std::string>{"Save00.dat"});
          break;
        }
        ASSERT_EQ(write.ExitCode, testing::kKilledExit) << write.Output;
        const Snapshot killed = Take(scene.Dir.path());
        for (int j = 0;; ++j) {
          SCOPED_TRACE(::testing::Message() << "clean-up killed at call " << j);
          TempDir again;
          Restore(killed, again.path());
          const fs::path file = again / "Save00.dat";
          const ChildResult cleanup = testing::RunInChild([&] {
            WriteFaults faults;
            faults.KillAt(j);
            return FinishInterruptedWrite(file, faults.Calls()).Text();
          });
          ASSERT_TRUE(cleanup.ExitCode == 0 || cleanup.ExitCode == testing::kKilledExit)
              << cleanup.Output;
          ASSERT_TRUE(FinishInterruptedWrite(file).ok());
          const Bytes after = ReadFileBytes(file);
          EXPECT_TRUE(after == scene.Old || after == scene.New)
              << after.size() << " bytes, neither the old file nor the new";
          EXPECT_EQ(Names(again.path()), std::set<std::string>{"Save00.dat"});
          if (cleanup.ExitCode == 0) break;
        }
        if (HasFailure()) return;
      }
    }
  }
}

TEST(WriteBlock, WritesThroughSymbolicLinksToTheirTarget) {
  enum class Link { Relative, Absolute, Chain, Dangling };
  for (Way way : {Way::Rename, Way::InPlace}) {
    for (Link link : {Link::Relative, Link::Absolute, Link::Chain, Link::Dangling}) {
      SCOPED_TRACE(::testing::Message() << WayName(way) << ", link " << static_cast<int>(link));
      TempDir dir;
      fs::create_directories(dir / "game");
      fs::create_directories(dir / "keep");
      fs::create_directories(dir / "links");
      const fs::path target = dir / "keep" / "system.dat";
      const Bytes old = Pattern(15580, 1), fresh = Pattern(15580, 2);
      if (link != Link::Dangling) WriteFileBytes(target, old);
      const fs::path save = dir / "game" / "Save00.dat";
      switch (link) {
        case Link::Relative:
        case Link::Dangling:
          fs::create_symlink("../keep/system.dat", save);
          break;
        case Link::Absolute:
          fs::create_symlink(target, save);
          break;
        case Link::Chain:
          fs::create_symlink("../links/system", save);
          fs::create_symlink("../keep/system.dat", dir / "links" / "system");
          break;
      }
      WriteFaults faults;
      if (way == Way::InPlace) faults.NoTempFiles();
      const IoStatus status = Write(save, fresh, faults.Calls());
      EXPECT_TRUE(fs::is_symlink(save));
      EXPECT_EQ(Names(dir / "game"), std::set<std::string>{"Save00.dat"});
      if (way == Way::InPlace && link == Link::Dangling) {
        // Nothing to write in place, and no new file may be made.
        EXPECT_EQ(status.Text(), kDenied);
        EXPECT_TRUE(Names(dir / "keep").empty());
        continue;
      }
      ASSERT_TRUE(status.ok()) << status.Text();
      EXPECT_EQ(ReadFileBytes(target), fresh);
      EXPECT_EQ(Names(dir / "keep"), std::set<std::string>{"system.dat"});
    }
  }
}

TEST(FinishInterruptedWrite, RemovesOnlyTheTemporaryFilesOfThatFile) {
  TempDir dir;
  fs::create_directories(dir / "game");
  fs::create_directories(dir / "keep");
  WriteFileBytes(dir / "keep" / "system.dat", Pattern(100, 1));
  fs::create_symlink("../keep/system.dat", dir / "game" / "Save00.dat");
  const std::set<std::string> kept = {"system.dat",  // and what is not a temporary file of it:
                                      "system.dat.tmp-ABCDEFG",
                                      "system.dat.tmp-abc",
                                      "system.dat.tmp-ab_c.d",
                                      "other.dat.tmp-ABCDEF",
                                      "system.dat.tmp-QWERTY",
                                      "system.dat.tmp-LINKED"};
  for (const char* name : {"system.dat.tmp-Ab12Cd", "system.dat.tmp-ABCDEFG", "system.dat.tmp-abc",
                           "system.dat.tmp-ab_c.d", "other.dat.tmp-ABCDEF"}) {
    WriteFileBytes(dir / "keep" / name, {1});
  }
  fs::create_directories(dir / "keep" / "system.dat.tmp-QWERTY");
  fs::create_symlink("system.dat", dir / "keep" / "system.dat.tmp-LINKED");
  // Left beside the link by a write that replaced the link itself.
  WriteFileBytes(dir / "game" / "Save00.dat.tmp-Zx9Yw8", {1});

  ASSERT_TRUE(FinishInterruptedWrite(dir / "game" / "Save00.dat").ok());
  EXPECT_EQ(Names(dir / "keep"), kept);
  EXPECT_EQ(Names(dir / "game"), std::set<std::string>{"Save00.dat"});
  EXPECT_EQ(ReadFileBytes(dir / "keep" / "system.dat"), Pattern(100, 1));
}

// All the save files at once, as a start checks them: each file's own
// temporary files go, in every folder, whichever file's folder was read first.
TEST(FinishInterruptedWrite, ManyFilesInSeveralFolders) {
  TempDir dir;
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "b");
  for (const char* name : {"a/Save01.dat", "a/Save02.dat", "b/Save03.dat"}) {
    WriteFileBytes(dir / name, Pattern(64, 1));
  }
  for (const char* name :
       {"a/Save01.dat.tmp-Ab12Cd", "a/Save02.dat.tmp-Ef34Gh", "a/Save02.dat.tmp-Ij56Kl",
        "b/Save03.dat.tmp-Mn78Op", "b/Save04.dat.tmp-Qr90St"}) {
    WriteFileBytes(dir / name, {1});
  }
  ASSERT_TRUE(FinishInterruptedWrites({dir / "a" / "Save01.dat", dir / "a" / "Save02.dat",
                                       dir / "b" / "Save03.dat", dir / "b" / "Missing.dat"})
                  .ok());
  EXPECT_EQ(Names(dir / "a"), (std::set<std::string>{"Save01.dat", "Save02.dat"}));
  // Save04.dat was not asked for.
  EXPECT_EQ(Names(dir / "b"), (std::set<std::string>{"Save03.dat", "Save04.dat.tmp-Qr90St"}));
}

// Whether a file may be written is the open's answer, and a file without its
// owner's write bit is read-only for the game even to root.
TEST(WriteBlock, AFileTheGameMayNotWriteIsRefusedAndLeftAlone) {
  for (Way way : {Way::Rename, Way::InPlace}) {
    SCOPED_TRACE(WayName(way));
    Scene scene({1376, 1376});
    ::chmod(scene.File.c_str(), 0444);
    WriteFaults faults;
    if (way == Way::InPlace) faults.NoTempFiles();
    EXPECT_EQ(Write(scene.File, scene.New, faults.Calls()).Text(), kDenied);
    EXPECT_EQ(ReadFileBytes(scene.File), scene.Old);
    EXPECT_EQ(Names(scene.Dir.path()), std::set<std::string>{"Save00.dat"});
  }
  TempDir dir;
  fs::create_directories(dir / "Save00.dat");
  EXPECT_FALSE(Write(dir / "Save00.dat", Pattern(10, 1)).ok());
  EXPECT_TRUE(fs::is_directory(dir / "Save00.dat"));
}

TEST(WriteBlock, AFileOfAnotherUserIsNotReplacedThroughItsFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give the file to another user";
  // A folder everyone may change, and root's file in it, writable by root
  // alone: its owner's write bit is set, but the game runs as someone else.
  Scene scene({1376, 1376});
  ::chmod(scene.Dir.path().c_str(), 0777);
  ::chmod(scene.File.c_str(), 0644);
  const ChildResult child = testing::RunInChild([&]() -> std::string {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return "setuid failed";
    return Write(scene.File, scene.New).Text();
  });
  EXPECT_EQ(child.Output, kDenied);
  EXPECT_EQ(ReadFileBytes(scene.File), scene.Old);
  struct stat st;
  ASSERT_EQ(::stat(scene.File.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(Names(scene.Dir.path()), std::set<std::string>{"Save00.dat"});
}

// ---- real file systems, where the machine lets a test mount them

class MountedWriteTest : public ::testing::Test {
 protected:
  // Runs `body` with its own mounts; skips the test when there are none.
  std::string WithMounts(const std::function<std::string()>& body) {
    std::string skip;
    const ChildResult r = testing::RunWithOwnMounts(body, skip);
    if (!skip.empty()) {
      skipped_ = skip;
      return "";
    }
    EXPECT_EQ(r.ExitCode, 0) << r.Output;
    return r.Output;
  }
  std::string skipped_;
};

#define SKIP_WITHOUT_MOUNTS() \
  if (!skipped_.empty()) GTEST_SKIP() << "no mounts on this machine: " << skipped_

// A packaged game: the folder is read-only, Save00.dat a writable file
// mounted into it. Another file of the folder is as read-only as the folder.
TEST_F(MountedWriteTest, AReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
  Scene scene({15580, 15580});
  const fs::path other = scene.Dir / "Save01.dat";
  WriteFileBytes(other, scene.Old);
  const std::string out = WithMounts([&]() -> std::string {
    const std::string dir = scene.Dir.path().string();
    std::string e = testing::BindMount(scene.File.string(), scene.File.string(), false);
    if (e.empty()) e = testing::BindMount(dir, dir, true);
    if (!e.empty()) return e;
    return Write(scene.File, scene.New).Text() + "|" + Write(other, scene.New).Text();
  });
  SKIP_WITHOUT_MOUNTS();
  EXPECT_EQ(out, "|" + kDenied);
  EXPECT_EQ(ReadFileBytes(scene.File), scene.New);
  EXPECT_EQ(ReadFileBytes(other), scene.Old);
  EXPECT_EQ(Names(scene.Dir.path()), (std::set<std::string>{"Save00.dat", "Save01.dat"}));
}

// A file mounted on its own cannot be renamed over: writable, it is written
// in place; read-only, the open refuses it although its mode allows writing.
TEST_F(MountedWriteTest, AFileMountedOnItsOwnIsWrittenInPlaceOrRefused) {
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only" : "writable");
    Scene scene({1376, 1376});
    const std::string out = WithMounts([&]() -> std::string {
      const std::string e = testing::BindMount(scene.File.string(), scene.File.string(), readOnly);
      return e.empty() ? Write(scene.File, scene.New).Text() : e;
    });
    SKIP_WITHOUT_MOUNTS();
    EXPECT_EQ(out, readOnly ? kDenied : "");
    EXPECT_EQ(ReadFileBytes(scene.File), readOnly ? scene.Old : scene.New);
    EXPECT_EQ(Names(scene.Dir.path()), std::set<std::string>{"Save00.dat"});
  }
}

// What a body on a small file system reports: the write's error text, whether
// the save file holds the old bytes, the new ones or neither, and the names
// in the folder.
std::string Outcome(const Scene& scene, const IoStatus& status) {
  const Bytes after = ReadFileBytes(scene.File);
  std::string names;
  for (const std::string& n : Names(scene.Dir.path())) names += " " + n;
  return status.Text() + "|" +
         (after == scene.Old   ? "old"
          : after == scene.New ? "new"
                               : "neither (" + std::to_string(after.size()) + " bytes)") +
         "|" + names;
}

// Fills the file system of `dir` up to its last byte.
void Fill(const fs::path& dir) {
  const int fd = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const Bytes block(4096, 0x55);
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  while (::write(fd, block.data(), 1) > 0) {
  }
  ::close(fd);
}

TEST_F(MountedWriteTest, AFullFileSystemKeepsTheOldFileEitherWay) {
  // In place when no inode is left for a temporary file either.
  for (const char* options : {"size=64k", "size=64k,nr_inodes=3"}) {
    SCOPED_TRACE(options);
    Scene scene({15580, 15580});
    const std::string out = WithMounts([&]() -> std::string {
      if (std::string e = testing::MountTmpfs(scene.Dir.path().string(), options); !e.empty()) {
        return e;
      }
      WriteFileBytes(scene.File, scene.Old);
      Fill(scene.Dir.path());
      return Outcome(scene, Write(scene.File, scene.New));
    });
    SKIP_WITHOUT_MOUNTS();
    EXPECT_EQ(out, kDiskFull + "|old| Save00.dat filler");
  }
}

TEST_F(MountedWriteTest, AFolderWithoutAFreeInodeIsWrittenInPlace) {
  Scene scene({15580, 15580});
  const std::string out = WithMounts([&]() -> std::string {
    // The folder itself and Save00.dat take both inodes.
    const std::string e = testing::MountTmpfs(scene.Dir.path().string(), "size=256k,nr_inodes=2");
    if (!e.empty()) return e;
    WriteFileBytes(scene.File, scene.Old);
    return Outcome(scene, Write(scene.File, scene.New));
  });
  SKIP_WITHOUT_MOUNTS();
  EXPECT_EQ(out, "|new| Save00.dat");
}

}  // namespace
}  // namespace torvane
