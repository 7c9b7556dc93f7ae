#pragma once

#include <string>

namespace torvane {

// A per-user lock file named after the instance guard, held with flock for
// the life of the process. Returns false when another process holds it.
// The lock lives in $XDG_RUNTIME_DIR when that is an absolute path (made when
// missing) to a directory of the user's, or else in a private 0700 directory
// under /tmp; the file is opened without following links. Call it first, as
// the window system may make $XDG_RUNTIME_DIR.
bool AcquireInstanceLock(const std::string& name);

}  // namespace torvane
