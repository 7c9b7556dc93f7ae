// Whole-block file transfers with the engine's own I/O error texts.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace torvane {

// What went wrong with a file transfer; Ok when nothing did.
struct IoStatus {
  enum Kind { Ok, NotFound, AccessDenied, ReadPastEnd, Other };
  Kind kind = Ok;
  int code = 0;  // errno for Other

  bool ok() const { return kind == Ok; }
  // The text of the error box: "ファイルが見つかりません" and so on.
  std::string Text() const;

  static IoStatus FromErrno(int err);
};

// Reads exactly `size` bytes from the start of the file into `dst`. A shorter
// file fails with ReadPastEnd and leaves `dst` untouched. With `forUpdate` the
// file is opened as the engine's default file mode does, for reading and
// writing, so a read-only file fails with AccessDenied.
IoStatus ReadBlock(const std::filesystem::path& path, void* dst, size_t size, bool forUpdate);

// Replaces the file with exactly `size` bytes. The bytes go to a temporary
// file in the same directory first and are renamed over the old file, so a
// failed write never destroys it. A read-only target fails with AccessDenied.
IoStatus WriteBlock(const std::filesystem::path& path, const void* src, size_t size);

// A data file opened for reading, its size taken once at the open: every read
// is checked against that size before a byte is read, so an index entry that
// points outside the file fails instead of reading beyond it.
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
};

bool FileExists(const std::filesystem::path& path);

// Finds `name` inside `dir`, each component matched without regard to case
// (the game's data names its files in any case). Separators may be '\' or '/'.
// Names that are absolute or contain ".." are refused: the result is empty.
// A component that does not exist is kept as written, so the result can be
// used to create a file.
std::filesystem::path ResolveGamePath(const std::filesystem::path& dir, const std::string& name);

}  // namespace torvane
