// `torvane-kit watch`: builds a project, then builds it again whenever one of
// its sources changes, until interrupted.
#pragma once

#include <filesystem>
#include <iosfwd>

namespace torvane::kit {

// Builds once, then watches every folder of the project (inotify) and
// rebuilds after each change, once the changes have settled for a moment.
// Errors go to `err` as "file:line: message"; each build's outcome to `out`.
// Returns when SIGINT or SIGTERM arrives: 0, or 1 when the watch could not
// start.
int WatchProject(const std::filesystem::path& projectDir, const std::filesystem::path& gameDir,
                 std::ostream& out, std::ostream& err);

}  // namespace torvane::kit
