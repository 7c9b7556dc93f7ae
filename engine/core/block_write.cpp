// WriteBlock and FinishInterruptedWrite: whole-file replacement that never
// leaves a short or mixed file behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "core/file_io.h"

namespace torvane {

namespace {

FileWriteCalls MakeSystemFileWriteCalls() {
  FileWriteCalls calls;
  calls.MakeTemp = [](std::string& pathTemplate) {
    return ::mkostemp(pathTemplate.data(), O_CLOEXEC);
  };
  calls.Write = [](int fd, const void* data, size_t size, off_t offset) {
    return ::pwrite(fd, data, size, offset);
  };
  calls.Sync = [](int fd) { return ::fsync(fd); };
  calls.Truncate = [](int fd, off_t size) { return ::ftruncate(fd, size); };
  calls.Rename = [](const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str());
  };
  return calls;
}

}  // namespace

const FileWriteCalls& SystemFileWriteCalls() {
  static const FileWriteCalls calls = MakeSystemFileWriteCalls();
  return calls;
}

namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now, for the error a close can report.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

IoStatus LastError() {
  return IoStatus::FromErrno(errno);
}

// Follows symbolic links from `path` to the name of the file they lead to,
// which need not exist yet.
IoStatus FollowLinks(std::filesystem::path& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {};
    std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0) return LastError();
    // A link that grew since the lstat is read again.
    if (static_cast<size_t>(n) == target.size()) continue;
    target.resize(static_cast<size_t>(n));
    const std::filesystem::path next(target);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return IoStatus::FromErrno(ELOOP);
}

IoStatus WriteAll(const FileWriteCalls& calls, int fd, const void* src, size_t size, off_t offset) {
  const auto* in = static_cast<const unsigned char*>(src);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = calls.Write(fd, in + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    // Nothing written and no error: the file takes no more.
    if (n == 0) return IoStatus::FromErrno(ENOSPC);
    done += static_cast<size_t>(n);
  }
  return {};
}

IoStatus SyncFd(const FileWriteCalls& calls, int fd) {
  return calls.Sync(fd) == 0 ? IoStatus{} : LastError();
}

IoStatus TruncateFd(const FileWriteCalls& calls, int fd, uint64_t size) {
  return calls.Truncate(fd, static_cast<off_t>(size)) == 0 ? IoStatus{} : LastError();
}

// Makes the rename itself last; a folder that cannot be flushed still holds
// the old file or the new one, so a failure here is no error.
void SyncFolder(const std::filesystem::path& dir) {
  const Fd fd(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.ok()) ::fsync(fd.get());
}

// The folder takes no new file here, or the file cannot be renamed over:
// the write goes on in place.
bool NoNewFileHere(int err) {
  return err == EACCES || err == EPERM || err == EROFS || err == ENOSPC || err == EDQUOT;
}
bool NotReplaceable(int err) {
  return err == EBUSY || err == EXDEV || err == EACCES || err == EPERM || err == EROFS;
}

// ---- writing in place
//
// The file first takes a PendingMark at its end and a copy of the new bytes
// just before the mark, both flushed; then the new bytes are written over the
// start, flushed, and the file is cut to their length. The copy begins no
// lower than the old length and the new one, so it overlaps neither the old
// bytes nor the place they are copied to. The 32-byte mark goes first, at a
// multiple of 32 and so inside one page, where a kill leaves it whole or
// absent.
//
// A kill before the mark leaves the old file; with the mark but a copy that
// does not match its checksum, the file goes back to its old length; with a
// complete copy, the copy is finished. FinishInterruptedWrite does this.

constexpr char kPendingMagic[8] = {'T', 'V', 'P', 'E', 'N', 'D', '0', '1'};

struct PendingMark {
  char Magic[8];
  uint64_t OldSize;
  uint64_t NewSize;
  uint64_t Sum;  // FNV-1a over the new bytes
};
static_assert(sizeof(PendingMark) == 32);

uint64_t Fnv1a(const void* data, size_t size) {
  const auto* p = static_cast<const unsigned char*>(data);
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

uint64_t RoundUp32(uint64_t n) {
  return (n + 31) / 32 * 32;
}

// Reads exactly `size` bytes at `offset`; false when the file gives fewer.
bool ReadExactly(int fd, void* dst, size_t size, off_t offset) {
  auto* out = static_cast<unsigned char*>(dst);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// `fd` is open for writing, and for reading too when `readable`.
IoStatus WriteInPlace(const FileWriteCalls& calls, int fd, bool readable, uint64_t oldSize,
                      const void* src, size_t size) {
  const uint64_t markAt = RoundUp32((oldSize > size ? oldSize : size) + size);
  const uint64_t copyAt = markAt - size;
  PendingMark mark;
  std::memcpy(mark.Magic, kPendingMagic, sizeof mark.Magic);
  mark.OldSize = oldSize;
  mark.NewSize = size;
  mark.Sum = Fnv1a(src, size);

  IoStatus status = WriteAll(calls, fd, &mark, sizeof mark, static_cast<off_t>(markAt));
  if (status.ok()) status = SyncFd(calls, fd);
  if (status.ok()) status = WriteAll(calls, fd, src, size, static_cast<off_t>(copyAt));
  if (status.ok()) status = SyncFd(calls, fd);
  if (!status.ok()) {
    // The start still holds the old bytes; the tail goes again. Should that
    // fail too, the next FinishInterruptedWrite cuts it.
    if (TruncateFd(calls, fd, oldSize).ok()) SyncFd(calls, fd);
    return status;
  }

  // The bytes the copy overwrites are kept, to be put back should it fail:
  // a failed save leaves the old file. Where they cannot be read, the
  // complete copy stays for FinishInterruptedWrite to finish.
  std::vector<unsigned char> overwritten(oldSize < size ? oldSize : size);
  const bool undoable = readable && ReadExactly(fd, overwritten.data(), overwritten.size(), 0);
  status = WriteAll(calls, fd, src, size, 0);
  if (status.ok()) status = SyncFd(calls, fd);
  if (!status.ok()) {
    if (undoable && WriteAll(calls, fd, overwritten.data(), overwritten.size(), 0).ok() &&
        SyncFd(calls, fd).ok() && TruncateFd(calls, fd, oldSize).ok()) {
      SyncFd(calls, fd);
    }
    return status;
  }
  // The new bytes are in place; a failure from here leaves them, with a tail
  // that FinishInterruptedWrite cuts.
  status = TruncateFd(calls, fd, size);
  if (status.ok()) status = SyncFd(calls, fd);
  return status;
}

// ---- replacing through a temporary file

enum class Outcome { Done, InPlace };

Outcome ReplaceByRename(const FileWriteCalls& calls, const std::filesystem::path& target,
                        const struct stat* old, const void* src, size_t size, IoStatus& status) {
  std::string tmp = target.string() + kTempFileInfix + "XXXXXX";
  Fd fd(calls.MakeTemp(tmp));
  if (!fd.ok()) {
    const int err = errno;
    status = IoStatus::FromErrno(err);
    return NoNewFileHere(err) ? Outcome::InPlace : Outcome::Done;
  }
  // The new file keeps the old one's mode, and its owner where the system
  // allows: a save made as root stays the player's.
  ::fchmod(fd.get(), old ? old->st_mode & 07777 : 0644);
  if (old && ::fchown(fd.get(), old->st_uid, old->st_gid) != 0) {
    // Not permitted: the file becomes ours, with the same mode.
  }
  status = WriteAll(calls, fd.get(), src, size, 0);
  if (status.ok()) status = SyncFd(calls, fd.get());
  if (fd.Close() != 0 && status.ok()) status = LastError();
  if (!status.ok()) {
    ::unlink(tmp.c_str());
    return Outcome::Done;
  }
  if (calls.Rename(tmp, target.string()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    status = IoStatus::FromErrno(err);
    return old && NotReplaceable(err) ? Outcome::InPlace : Outcome::Done;
  }
  SyncFolder(target.parent_path());
  return Outcome::Done;
}

// The names in each folder, each folder read once: the files of all the save
// slots are checked at every start.
class FolderNames {
 public:
  const std::vector<std::string>& Of(const std::filesystem::path& dir) {
    auto it = names_.find(dir);
    if (it != names_.end()) return it->second;
    std::vector<std::string>& names = names_[dir];
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

 private:
  std::map<std::filesystem::path, std::vector<std::string>> names_;
};

// Removes the temporary files of killed writes to `target`: regular files
// named as WriteBlock names them, beside it.
void RemoveTempFiles(const std::filesystem::path& target, FolderNames& folders) {
  const std::string prefix = target.filename().string() + kTempFileInfix;
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  for (const std::string& name : folders.Of(dir)) {
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    bool letters = true;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
      const char c = name[i];
      letters =
          letters && ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
    }
    const std::filesystem::path path = dir / name;
    struct stat st;
    if (letters && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(path.c_str());
  }
}

}  // namespace

namespace {

IoStatus WriteBlockTo(const std::filesystem::path& path, const void* src, size_t size,
                      const FileWriteCalls& calls) {
  std::filesystem::path target = path;
  if (IoStatus followed = FollowLinks(target); !followed.ok()) return followed;

  // The open decides whether the file may be written; it changes nothing.
  // Reading as well lets a failed write in place put the old bytes back.
  constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  Fd old(::open(target.c_str(), O_RDWR | kFlags));
  const bool readable = old.ok();
  if (!old.ok() && errno == EACCES) old.Reset(::open(target.c_str(), O_WRONLY | kFlags));
  struct stat st {};
  if (!old.ok()) {
    if (errno != ENOENT) return LastError();
  } else {
    if (::fstat(old.get(), &st) != 0) return LastError();
    // A pipe or a device is no save file.
    if (!S_ISREG(st.st_mode)) return IoStatus::FromErrno(EINVAL);
    if (MarkedReadOnly(st.st_mode)) return {IoStatus::AccessDenied, EACCES};
  }

  IoStatus status;
  if (ReplaceByRename(calls, target, old.ok() ? &st : nullptr, src, size, status) ==
      Outcome::Done) {
    return status;
  }
  // No temporary file here: a new file fails with the folder's error, an
  // existing one is written in place.
  if (!old.ok()) return status;
  return WriteInPlace(calls, old.get(), readable, static_cast<uint64_t>(st.st_size), src, size);
}

}  // namespace

IoStatus WriteBlock(const std::filesystem::path& path, const void* src, size_t size,
                    const FileWriteCalls& calls) {
  const IoStatus status = WriteBlockTo(path, src, size, calls);
  if (status.ok() || !status.file.empty()) return status;
  struct stat st;
  std::string cause = status.code != 0 ? ErrnoText(status.code) : status.Text();
  if (::stat(path.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) cause = NotRegularReason(st.st_mode);
  } else if (std::error_code ec; std::filesystem::is_symlink(path, ec)) {
    // Where the link leads is what the author has to mend.
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (!ec) cause = "a symbolic link to " + to.string() + ": " + cause;
  }
  return status.Named(path, "cannot be written: " + cause);
}

namespace {

IoStatus FinishInterruptedWrite(const std::filesystem::path& path, const FileWriteCalls& calls,
                                FolderNames& folders) {
  std::filesystem::path target = path;
  if (!FollowLinks(target).ok()) return {};
  RemoveTempFiles(target, folders);
  // A write that replaced the link itself left its files beside the link.
  if (target != path) RemoveTempFiles(path, folders);

  const Fd fd(::open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st;
  if (!fd.ok() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      MarkedReadOnly(st.st_mode)) {
    return {};
  }
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  PendingMark mark;
  if (fileSize < sizeof mark ||
      ::pread(fd.get(), &mark, sizeof mark, static_cast<off_t>(fileSize - sizeof mark)) !=
          static_cast<ssize_t>(sizeof mark) ||
      std::memcmp(mark.Magic, kPendingMagic, sizeof mark.Magic) != 0) {
    return {};
  }
  // Only a mark that WriteInPlace could have written counts.
  const uint64_t markAt = fileSize - sizeof mark;
  if (markAt % 32 != 0 || mark.NewSize > markAt || markAt - mark.NewSize < mark.NewSize ||
      markAt - mark.NewSize < mark.OldSize) {
    return {};
  }
  const uint64_t copyAt = markAt - mark.NewSize;

  std::vector<unsigned char> copy(mark.NewSize);
  DataFile reader(target);
  const bool whole = reader.ReadAt(static_cast<int64_t>(copyAt), copy.data(), copy.size()).ok() &&
                     Fnv1a(copy.data(), copy.size()) == mark.Sum;
  IoStatus status;
  if (whole) {
    status = WriteAll(calls, fd.get(), copy.data(), copy.size(), 0);
    if (status.ok()) status = SyncFd(calls, fd.get());
    if (status.ok()) status = TruncateFd(calls, fd.get(), mark.NewSize);
  } else {
    // The copy was cut short: the start still holds the old bytes.
    status = TruncateFd(calls, fd.get(), mark.OldSize);
  }
  if (status.ok()) status = SyncFd(calls, fd.get());
  return status;
}

}  // namespace

IoStatus FinishInterruptedWrite(const std::filesystem::path& path, const FileWriteCalls& calls) {
  FolderNames folders;
  return FinishInterruptedWrite(path, calls, folders);
}

IoStatus FinishInterruptedWrites(const std::vector<std::filesystem::path>& paths,
                                 const FileWriteCalls& calls) {
  FolderNames folders;
  for (const std::filesystem::path& path : paths) {
    if (IoStatus status = FinishInterruptedWrite(path, calls, folders); !status.ok()) return status;
  }
  return {};
}

}  // namespace torvane
