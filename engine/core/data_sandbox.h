// A place where an engine plays a game without writing into it.
#pragma once

#include <filesystem>
#include <string>

namespace torvane {

// A new temporary folder holding `gameDir`'s data files, for an engine that
// must write nothing into the game: each file is linked there, or copied
// when it is not writable (start-up marks its data files writable). Returns
// the folder, or an empty path with `error` saying why; a folder made before
// a later step failed is removed again.
std::filesystem::path MakeDataSandbox(const std::filesystem::path& gameDir, const char* prefix,
                                      std::string& error);

}  // namespace torvane
