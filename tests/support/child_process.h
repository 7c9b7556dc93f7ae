// Test bodies that must run in a process of their own: ones that end the
// process on purpose, change their user, or mount file systems.
#pragma once

#include <functional>
#include <string>

namespace torvane::testing {

struct ChildResult {
  std::string Output;  // what the body returned, or wrote before it ended
  int ExitCode = -1;   // -1 when a signal ended the child
};

// Runs `body` in a forked child and returns its text and exit code. The
// child ends with _exit(0) after the body, running no destructors of the
// parent's objects; a body may end it sooner with _exit.
ChildResult RunInChild(const std::function<std::string()>& body);

// Runs `body` in a child with its own mount table, so that whatever it
// mounts vanishes with it and nobody else sees it. When the machine grants no
// mount table of its own, `body` does not run and `skip` says why.
ChildResult RunWithOwnMounts(const std::function<std::string()>& body, std::string& skip);

// Mount helpers for such a body; each returns "" or what failed.
std::string MountTmpfs(const std::string& dir, const std::string& options);
std::string BindMount(const std::string& from, const std::string& onto, bool readOnly);

}  // namespace torvane::testing
