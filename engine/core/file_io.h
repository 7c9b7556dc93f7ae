// Whole-block file transfers with the engine's own I/O error texts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace torvane {

// What went wrong with a file transfer; Ok when nothing did.
struct IoStatus {
  enum Kind { Ok, NotFound, AccessDenied, ReadPastEnd, Other };
  Kind kind = Ok;
  int code = 0;  // errno for Other
  // For the log, beside the box: which file and why, where the failing call
  // knew its file; both empty otherwise.
  std::string file = {};
  std::string cause = {};

  bool ok() const { return kind == Ok; }
  // The text of the error box: "ファイルが見つかりません" and so on.
  std::string Text() const;

  static IoStatus FromErrno(int err);
  // "FILE: CAUSE", or the box's text alone when no file is known.
  std::string Detail() const;
  // The cause alone, or the box's text when none is known.
  std::string Why() const;
  // The box's text, followed by ": CAUSE" when the cause says more than the
  // text does ("I/O エラー (22): a named pipe, not a regular file").
  std::string Describe() const;

  // FromErrno naming `path`, with the system's words for `err`.
  static IoStatus ForFile(const std::filesystem::path& path, int err);
  // The same status naming `path` and `why`, unless it names a file already.
  IoStatus Named(const std::filesystem::path& path, const std::string& why) const;
};

// The system's words for an errno value, as strerror gives them.
std::string ErrnoText(int err);

// Why a file that opened is still no data file: "a folder", "a named pipe",
// "a character device", ... followed by ", not a regular file"; empty for a
// regular file.
std::string NotRegularReason(mode_t mode);

// Reads exactly `size` bytes from the start of the file into `dst`. A shorter
// file fails with ReadPastEnd and leaves `dst` untouched. With `forUpdate` the
// file is opened as the engine's default file mode does, for reading and
// writing, so a read-only file fails with AccessDenied.
IoStatus ReadBlock(const std::filesystem::path& path, void* dst, size_t size, bool forUpdate);

// Whether a file's mode marks it read-only for the game: without its owner's
// write bit. The mark holds even for root, whom the system lets write it.
bool MarkedReadOnly(mode_t mode);

// The calls through which WriteBlock and FinishInterruptedWrite change files,
// with the system's own semantics (-1 and errno on failure). A test hands in
// its own to fail, cut short or end the process at any of them.
struct FileWriteCalls {
  std::function<int(std::string& pathTemplate)> MakeTemp;                             // mkstemp
  std::function<ssize_t(int fd, const void* data, size_t size, off_t offset)> Write;  // pwrite
  std::function<int(int fd)> Sync;                                                    // fsync
  std::function<int(int fd, off_t size)> Truncate;                                    // ftruncate
  std::function<int(const std::string& from, const std::string& to)> Rename;          // rename
};
// The system's calls; they live as long as the program.
const FileWriteCalls& SystemFileWriteCalls();

// Replaces the file with exactly `size` bytes, so that the old bytes or the
// new ones are whole in it at every moment, whatever fails and whenever the
// process is killed. A symbolic link is followed and the file it names is
// replaced; the link stays. Whether the file may be written is the answer of
// opening it for writing, and a file MarkedReadOnly fails too: either way
// with AccessDenied, and the file is not touched.
//
// The new bytes go to a temporary file beside the target, are flushed and
// renamed over it. Where the folder takes no new file or the file cannot be
// renamed over (a packaged game, a file mounted on its own), the file itself
// holds them until they are safe: see FinishInterruptedWrite.
IoStatus WriteBlock(const std::filesystem::path& path, const void* src, size_t size,
                    const FileWriteCalls& calls = SystemFileWriteCalls());

// Completes what a killed WriteBlock of `path` left: removes its temporary
// files beside the target, and finishes or takes back a write in place, so
// that the file holds the old bytes or the new ones exactly. A file that is
// missing, read-only or has nothing pending is left alone.
IoStatus FinishInterruptedWrite(const std::filesystem::path& path,
                                const FileWriteCalls& calls = SystemFileWriteCalls());
// The same for each of `paths` in turn, up to the first failure; each folder
// is read once.
IoStatus FinishInterruptedWrites(const std::vector<std::filesystem::path>& paths,
                                 const FileWriteCalls& calls = SystemFileWriteCalls());

// How the temporary file of a write to "NAME" is named: "NAME.tmp-" and six
// letters or digits.
constexpr const char* kTempFileInfix = ".tmp-";

// A data file opened for reading, its size taken once at the open: every read
// is checked against that size before a byte is read, so an index entry that
// points outside the file fails instead of reading beyond it.
//
// The open never waits: a named pipe without a writer, a device or a socket
// opens at once and is refused, as a folder is, because only a regular file
// (after following links) is data. A folder fails with errno EISDIR, anything
// else that is not a regular file with EINVAL, as the save writer refuses it.
class DataFile {
 public:
  // With `forUpdate` the file is opened for reading and writing, as the
  // engine's default file mode does, so a read-only file fails with
  // AccessDenied.
  explicit DataFile(const std::filesystem::path& path, bool forUpdate = false);
  ~DataFile();
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;

  // How the open went; a failed open leaves the file empty.
  const IoStatus& Status() const { return status_; }
  bool ok() const { return status_.ok(); }
  uint64_t Size() const { return size_; }
  // Whether [offset, offset + size) lies wholly inside the file.
  bool Holds(int64_t offset, int64_t size) const;
  // Reads exactly `size` bytes at `offset`. A range outside the file fails
  // with ReadPastEnd and reads nothing.
  IoStatus ReadAt(int64_t offset, void* dst, size_t size);

 private:
  int fd_ = -1;
  uint64_t size_ = 0;
  IoStatus status_;
  std::filesystem::path path_;
};

bool FileExists(const std::filesystem::path& path);

// Finds `name` inside `dir`, each component matched without regard to case
// (the game's data names its files in any case). Separators may be '\' or '/'.
// Names that are absolute or contain ".." are refused: the result is empty.
// A component that does not exist is kept as written, so the result can be
// used to create a file.
std::filesystem::path ResolveGamePath(const std::filesystem::path& dir, const std::string& name);

}  // namespace torvane
