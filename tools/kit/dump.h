// Readable listings of every data file, and sources that rebuild them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>

namespace torvane::kit {

enum class FileKind { Unknown, Scripts, Graphics, Messages, Voices, System, Slot };

// By name ("SCR.ifx", "Save07.dat", any case), else by the size of a record file.
FileKind DetectKind(const std::filesystem::path& path, uint64_t size);

// Prints a listing of one file; false with `error` set when it cannot.
bool DumpFile(const std::filesystem::path& path, std::ostream& out, std::string& error);

// Writes the project sources that build this file again (scripts/,
// graphics.txt and graphics/, messages.txt, voices.txt). Given a game
// directory, dumps its four data files and copies Sound/ and VOICE/.
bool DumpToProject(const std::filesystem::path& path, const std::filesystem::path& projectDir,
                   std::string& error);

}  // namespace torvane::kit
