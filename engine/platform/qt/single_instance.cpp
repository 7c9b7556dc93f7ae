#include "platform/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace torvane {

namespace {

// Makes `path` and any of its parents that are missing, private to the user.
void MakePath(const std::string& path) {
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return;
    if (slash == std::string::npos) return;
  }
}

// The directory is chosen from the environment alone, never from what exists
// at the moment: the window system makes a missing $XDG_RUNTIME_DIR after the
// first instance looked, and the second must still choose the same place. So
// a missing one is made here, before anything else can make it.
std::string LockDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    MakePath(runtime);
    struct stat st;
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) {
      return runtime;
    }
  }
  std::string dir = "/tmp/torvane-" + std::to_string(::getuid());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {};
  // Refuse a directory that someone else made for us, or one others may write.
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
      (st.st_mode & 077) != 0) {
    return {};
  }
  return dir;
}

}  // namespace

bool AcquireInstanceLock(const std::string& name) {
  const std::string dir = LockDirectory();
  if (dir.empty()) return true;  // no safe place for a lock: run unguarded
  const std::string path = dir + "/" + name;
  // Deliberately never closed: the lock lasts until the process ends.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return true;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return errno != EWOULDBLOCK;
  }
  return true;
}

bool AcquireSaveFolderLock(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / kSaveFolderLockName;
  // O_NONBLOCK: whatever lies there, the open does not wait; only a regular
  // file is locked. Readable by all, so that another user's engine on a
  // shared folder can open it too (flock needs no write access).
  constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  if (fd < 0) fd = ::open(path.c_str(), O_RDONLY | kFlags);
  struct stat st;
  if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    ::close(fd);
    fd = -1;
  }
  if (fd < 0) fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return true;  // nothing there to lock: the saves fail on their own
  // Deliberately never closed: the lock lasts until the process ends.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    return err != EWOULDBLOCK;
  }
  return true;
}

}  // namespace torvane
