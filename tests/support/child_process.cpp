/*
 * Runs a function in a forked process and carries the string it returns back to the parent through
 * a pipe. RunWithOwnMounts wraps its body in checks and hands the whole to RunInChild, so the
 * unshare and the mounts happen in the child alone. The mount helpers report failure as text,
 * which a body can simply return.
 */
#include "support/child_process.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace torvane::testing {

namespace {

void WriteAllTo(int fd, const std::string& text) {
  size_t done = 0;
  // A write may take only part of the text, so `done` marks where the next one starts.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0 && errno != EINTR) return;
    if (n > 0) done += static_cast<size_t>(n);
  }
}

std::string Failed(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

}  // namespace

ChildResult RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  ChildResult result;
  if (::pipe(fds) != 0) {
    result.Output = Failed("pipe");
    return result;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    WriteAllTo(fds[1], body());
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    result.Output = Failed("fork");
    ::close(fds[0]);
    return result;
  }
  char buf[4096];
  for (;;) {
    // The read gives 0 once no write end is open, which is why the parent closed its own before
    // this loop. Draining comes before waitpid because a child with more text than the pipe holds
    // would block in write and never exit.
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    result.Output.append(buf, static_cast<size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ChildResult RunWithOwnMounts(const std::function<std::string()>& body, std::string& skip) {
  constexpr const char* kSkip = "skip: ";
  ChildResult result = RunInChild([&body]() -> std::string {
    if (::unshare(CLONE_NEWNS) != 0) return kSkip + Failed("no mount table of its own (unshare)");
    // Private first: nothing mounted below may reach the parent's table.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return kSkip + Failed("mounts cannot be made private");
    }
    // A machine may allow the table but no mounts in it.
    char probe[] = "/tmp/torvane-probe-XXXXXX";
    if (!::mkdtemp(probe)) return kSkip + Failed("mkdtemp");
    const std::string tried = MountTmpfs(probe, "size=16k");
    ::umount(probe);
    ::rmdir(probe);
    if (!tried.empty()) return kSkip + tried;
    return body();
  });
  // The reason crosses the pipe as ordinary output, so the prefix alone marks a skip; a body's own
  // text must not begin with it. `Output` keeps the prefix and `skip` gets the rest.
  if (result.Output.rfind(kSkip, 0) == 0) skip = result.Output.substr(std::strlen(kSkip));
  return result;
}

std::string MountTmpfs(const std::string& dir, const std::string& options) {
  if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return Failed("tmpfs on " + dir);
  }
  return "";
}

std::string BindMount(const std::string& from, const std::string& onto, bool readOnly) {
  if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
    return Failed("bind " + from + " on " + onto);
  }
  // Linux ignores MS_RDONLY when a bind mount is made, so read-only takes a second, remounting
  // call.
  if (readOnly &&
      ::mount(nullptr, onto.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    return Failed("read-only " + onto);
  }
  return "";
}

}  // namespace torvane::testing
