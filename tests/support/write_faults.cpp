/*
 * Wraps each system file write call in a check that numbers and records it, then lets it through,
 * fails it or ends the process. Since refused calls count too, a test can run once without faults,
 * look at `Seen`, and aim a fault at any number found there.
 */
#include "support/write_faults.h"

#include <unistd.h>

namespace torvane::testing {

namespace {
constexpr off_t kPage = 4096;
}

std::string WriteCallName(WriteCall call) {
  switch (call) {
    case WriteCall::MakeTemp:
      return "MakeTemp";
    case WriteCall::Write:
      return "Write";
    case WriteCall::Sync:
      return "Sync";
    case WriteCall::Truncate:
      return "Truncate";
    case WriteCall::Rename:
      return "Rename";
  }
  return "?";
}

WriteFaults::WriteFaults() {
  const FileWriteCalls& system = SystemFileWriteCalls();
  FileWriteCalls& calls = calls_;
  // Each wrapper keeps its own copy of the system calls but points back to this object, which must
  // therefore outlive them.
  calls.MakeTemp = [this, system](std::string& pathTemplate) {
    if (!Allow(WriteCall::MakeTemp)) return -1;
    return system.MakeTemp(pathTemplate);
  };
  calls.Write = [this, system](int fd, const void* data, size_t size, off_t offset) -> ssize_t {
    if (!Allow(WriteCall::Write, fd, data, size, offset)) return -1;
    return system.Write(fd, data, size, offset);
  };
  calls.Sync = [this, system](int fd) { return Allow(WriteCall::Sync) ? system.Sync(fd) : -1; };
  calls.Truncate = [this, system](int fd, off_t size) {
    return Allow(WriteCall::Truncate) ? system.Truncate(fd, size) : -1;
  };
  calls.Rename = [this, system](const std::string& from, const std::string& to) {
    return Allow(WriteCall::Rename) ? system.Rename(from, to) : -1;
  };
}

bool WriteFaults::Allow(WriteCall kind, int fd, const void* data, size_t size, off_t offset) {
  const int index = static_cast<int>(Seen.size());
  Seen.push_back({kind, size});
  // Tested before the failure, so a kill wins when both name the same call.
  if (index == killAt_) {
    // The end of the page holding `offset`: from 0 it is 4096, so a 15580-byte write leaves 4096
    // bytes; from 5000 it is 8192, leaving 3192. A write that ends within its page leaves nothing.
    const off_t firstPageEnd = (offset / kPage + 1) * kPage;
    if (kind == WriteCall::Write && offset + static_cast<off_t>(size) > firstPageEnd) {
      (void)!::pwrite(fd, data, static_cast<size_t>(firstPageEnd - offset), offset);
    }
    ::_exit(kKilledExit);
  }
  if (index == failAt_) {
    if (kind == WriteCall::Write && size > 1) (void)!::pwrite(fd, data, size / 2, offset);
    // Set after the partial write, which may change errno itself.
    errno = failError_;
    return false;
  }
  // Comes after the numbered failure, so FailAt's error takes precedence on a MakeTemp call it
  // names.
  if (kind == WriteCall::MakeTemp && tempError_ != 0) {
    errno = tempError_;
    return false;
  }
  return true;
}

}  // namespace torvane::testing
