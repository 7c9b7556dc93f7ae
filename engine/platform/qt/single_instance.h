#pragma once

#include <string>

namespace torvane {

// A per-user lock file named after the instance guard, held with flock for
// the life of the process. Returns false when another process holds it.
// The lock lives in $XDG_RUNTIME_DIR, or else in a private 0700 directory
// under /tmp; the file is opened without following links.
bool AcquireInstanceLock(const std::string& name);

}  // namespace torvane
