#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace torvane {

// The root of the first mounted optical medium (iso9660 or udf, in the order
// of the mount table) that holds the launcher "Start.exe" or "Start"; empty
// when there is none. `mounts` has the format of /proc/self/mounts.
std::filesystem::path FindMediaRoot(
    const std::string& mounts, const std::function<bool(const std::filesystem::path&)>& fileExists);

}  // namespace torvane
