/*
 * Opens, checks and reads data files, and turns failures into an IoStatus that can name the file
 * and the cause. ReadBlock goes through DataFile, whose constructor records how the open went and
 * how large the file was; ReadAt consults both before it touches the descriptor. FromErrno sorts
 * errno values into kinds, and Named adds path and reason to a failure that has none yet.
 * ResolveGamePath turns a name in any letter case into a path for such a read.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

namespace torvane {

std::string IoStatus::Text() const {
  switch (kind) {
    case Ok:
      return "";
    case NotFound:
      return "ファイルが見つかりません";
    case AccessDenied:
      return "ファイルへのアクセスが拒否されました";
    case ReadPastEnd:
      return "ファイルの末尾以降を読み込みました";
    case Other:
      break;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "I/O エラー (%d)", code);
  return buf;
}

IoStatus IoStatus::FromErrno(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return {NotFound, err};
    case EACCES:
    case EPERM:
    case EROFS:
    case ETXTBSY:
      return {AccessDenied, err};
    default:
      return {Other, err};
  }
}

std::string IoStatus::Detail() const {
  return file.empty() ? Text() : file + ": " + Why();
}

std::string IoStatus::Why() const {
  return cause.empty() ? Text() : cause;
}

std::string IoStatus::Describe() const {
  // The text for Other gives only a number, so a cause is always worth adding there. For the rest,
  // a cause that is just the system's words for `code` is dropped: ENOENT with its standard
  // message yields the text alone, while the dangling-link cause from OpenFailure is appended.
  const bool saysMore = !cause.empty() && (kind == Other || cause != ErrnoText(code));
  return saysMore ? Text() + ": " + cause : Text();
}

IoStatus IoStatus::ForFile(const std::filesystem::path& path, int err) {
  return FromErrno(err).Named(path, ErrnoText(err));
}

IoStatus IoStatus::Named(const std::filesystem::path& path, const std::string& why) const {
  IoStatus status = *this;
  // The first name given wins, so a caller further out can call Named again without hiding the
  // more exact cause.
  if (!ok() && status.file.empty()) {
    status.file = path.string();
    status.cause = why;
  }
  return status;
}

std::string ErrnoText(int err) {
  return std::error_code(err, std::generic_category()).message();
}

std::string NotRegularReason(mode_t mode) {
  const char* what = nullptr;
  if (S_ISREG(mode)) return "";
  if (S_ISDIR(mode)) {
    what = "a folder";
  } else if (S_ISFIFO(mode)) {
    what = "a named pipe";
  } else if (S_ISCHR(mode)) {
    what = "a character device";
  } else if (S_ISBLK(mode)) {
    what = "a block device";
  } else if (S_ISSOCK(mode)) {
    what = "a socket";
  } else {
    what = "a special file";
  }
  return std::string(what) + ", not a regular file";
}

bool MarkedReadOnly(mode_t mode) {
  return (mode & S_IWUSR) == 0;
}

IoStatus ReadBlock(const std::filesystem::path& path, void* dst, size_t size, bool forUpdate) {
  DataFile file(path, forUpdate);
  if (!file.ok()) return file.Status();
  // Read into a scratch buffer so that a short file leaves `dst` as it was.
  std::vector<unsigned char> scratch(size);
  const IoStatus status = file.ReadAt(0, scratch.data(), size);
  if (status.ok()) std::memcpy(dst, scratch.data(), size);
  return status;
}

namespace {

// Why a path that does not open names no file, in an author's words: a link
// whose file is gone reads better than "No such file or directory".
std::string OpenFailure(const std::filesystem::path& path, int err) {
  struct stat st;
  if (err == EISDIR) return NotRegularReason(S_IFDIR);  // opened for writing
  // lstat looks at the link itself: when it succeeds after ENOENT and finds a link, the name is
  // there and what it points to is missing.
  if (err == ENOENT && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    return "a symbolic link to a file that does not exist";
  }
  return ErrnoText(err);
}

}  // namespace

DataFile::DataFile(const std::filesystem::path& path, bool forUpdate) : path_(path) {
  // O_NONBLOCK: a named pipe opens without waiting for a writer, and is
  // refused below like every other file that is not regular. O_NOCTTY: a
  // terminal in the game folder never becomes ours.
  fd_ = ::open(path.c_str(), (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    // Saved at once, because the lstat inside OpenFailure may overwrite errno.
    const int err = errno;
    status_ = IoStatus::FromErrno(err).Named(path, OpenFailure(path, err));
    return;
  }
  struct stat st;
  if (::fstat(fd_, &st) != 0) {
    status_ = IoStatus::ForFile(path, errno);
  } else if (!S_ISREG(st.st_mode)) {
    status_ = IoStatus::FromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL)
                  .Named(path, NotRegularReason(st.st_mode));
  } else if (forUpdate && MarkedReadOnly(st.st_mode)) {
    status_ = IoStatus{IoStatus::AccessDenied, EACCES}.Named(path, "marked read-only");
  } else if (const int flags = ::fcntl(fd_, F_GETFL);
             flags < 0 || ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    // Reads of a regular file block as they always do.
    status_ = IoStatus::ForFile(path, errno);
  } else {
    // Only a file that passed every check keeps its descriptor. The failing branches fall through
    // to the close below, and fd_ goes back to -1 so that the destructor does not close the same
    // number twice.
    size_ = static_cast<uint64_t>(st.st_size);
    return;
  }
  ::close(fd_);
  fd_ = -1;
}

DataFile::~DataFile() {
  if (fd_ >= 0) ::close(fd_);
}

// Compares by subtraction, since offset + size could overflow; the earlier test offset <= size_
// keeps the difference from wrapping. With size_ 100, offset 90 and size 10 fit (10 <= 10), size
// 11 does not, and offset 100 with size 0 does.
bool DataFile::Holds(int64_t offset, int64_t size) const {
  return ok() && offset >= 0 && size >= 0 && static_cast<uint64_t>(offset) <= size_ &&
         static_cast<uint64_t>(size) <= size_ - static_cast<uint64_t>(offset);
}

IoStatus DataFile::ReadAt(int64_t offset, void* dst, size_t size) {
  if (!ok()) return status_;
  // A `size` too large for int64_t turns negative in the cast, and Holds refuses it.
  if (!Holds(offset, static_cast<int64_t>(size))) {
    return IoStatus{IoStatus::ReadPastEnd, 0}.Named(
        path_, "needs " + std::to_string(size) + " bytes at offset " + std::to_string(offset) +
                   ", the file has " + std::to_string(size_));
  }
  auto* out = static_cast<unsigned char*>(dst);
  size_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on from `done`; a call interrupted
  // by a signal is repeated. Zero bytes before the end means that the file is now shorter than the
  // size taken at the open. By then part of `dst` may be filled, which is why ReadBlock passes a
  // scratch buffer.
  while (done < size) {
    const ssize_t n = ::pread(fd_, out + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return IoStatus::ForFile(path_, errno);
    }
    if (n == 0) {
      return IoStatus{IoStatus::ReadPastEnd, 0}.Named(path_, "the file shrank while it was read");
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

// stat follows links, so a link to a missing file counts as absent, and so does a folder. Anything
// else, a device included, counts as present.
bool FileExists(const std::filesystem::path& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::filesystem::path ResolveGamePath(const std::filesystem::path& dir, const std::string& name) {
  if (name.empty() || name[0] == '\\' || name[0] == '/') return {};
  std::vector<std::string> parts;
  std::string cur;
  // Empty components vanish, so "a//b\c" gives a, b and c, and a trailing separator changes
  // nothing.
  for (char c : name) {
    if (c == '\\' || c == '/') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  if (parts.empty()) return {};

  std::filesystem::path result = dir;
  for (const std::string& part : parts) {
    // One refused component refuses the whole name. A ':' is refused wherever it stands, so "C:"
    // cannot pass as a folder name.
    if (part == "." || part == ".." || part.find(':') != std::string::npos) return {};
    std::filesystem::path exact = result / part;
    std::error_code ec;
    // The exact spelling wins before the folder is searched. This matters where two entries differ
    // only in case; without an exact match the first one the listing yields is taken, in no fixed
    // order.
    if (std::filesystem::exists(exact, ec)) {
      result = exact;
      continue;
    }
    std::filesystem::path found;
    // If `result` does not exist, the iterator reports through `ec` and starts at its end, so the
    // loop body is skipped and the part is kept as written.
    for (const auto& entry : std::filesystem::directory_iterator(result, ec)) {
      std::string entryName = entry.path().filename().string();
      if (strcasecmp(entryName.c_str(), part.c_str()) == 0) {
        found = entry.path();
        break;
      }
    }
    result = found.empty() ? exact : found;
  }
  return result;
}

}  // namespace torvane
