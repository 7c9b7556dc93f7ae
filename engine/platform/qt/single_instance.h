#pragma once

#include <filesystem>
#include <string>

namespace torvane {

// A per-user lock file named after the instance guard, held with flock for
// the life of the process. Returns false when another process holds it.
// The lock lives in $XDG_RUNTIME_DIR when that is an absolute path (made when
// missing) to a directory of the user's, or else in a private 0700 directory
// under /tmp; the file is opened without following links. Call it first, as
// the window system may make $XDG_RUNTIME_DIR.
bool AcquireInstanceLock(const std::string& name);

// The name of the lock file that AcquireSaveFolderLock keeps beside the saves.
constexpr const char* kSaveFolderLockName = ".Torvane.lock";

// A lock on the folder where the saves live, held with flock for the life of
// the process; false when another process holds it. Unlike the instance lock
// it does not depend on the environment: two engines on the same saves meet
// here whatever $XDG_RUNTIME_DIR each was given. The lock is taken on the
// file kSaveFolderLockName in `folder` (made when missing, never through a
// link), or on the folder itself where no such file can be opened, as in a
// folder that takes no new file.
bool AcquireSaveFolderLock(const std::filesystem::path& folder);

}  // namespace torvane
