// Building a game directory from a project of readable sources, and the
// source files' parsers. Layout of a project:
//   scripts/N.tvs (or N-name.tvs, .txt)  one script per number
//   messages.txt    numbered message pages, optional voice names
//   voices.txt      extra voice names by message number
//   graphics.txt    graphic number -> picture file (and mask)
//   sound/, voice/  wave files copied to Sound/ and VOICE/
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "assembler.h"
#include "core/formats/graphics_archive.h"

namespace torvane::kit {

struct MessageSource {
  int Line = 0;
  std::vector<std::u16string> Lines;
  std::string Voice;
};

// Parses messages.txt: "@N" or "@N voice=NAME" starts page N, the lines after
// it are its text until the next "@". ";" starts a comment line; "\" at the
// start of a line escapes the character after it ("\" alone is an empty line
// that is kept). Empty lines at the end of a page are dropped.
void ParseMessages(std::string_view text, const std::string& fileName,
                   std::map<int, MessageSource>& out, std::vector<SourceError>& errors);

// Writes pages in the form ParseMessages reads.
std::string FormatMessages(const std::map<int, std::vector<std::u16string>>& pages,
                           const std::map<int, std::string>& voices);

// voices.txt: "N NAME" lines and an optional "records N" (the table's length).
void ParseVoices(std::string_view text, const std::string& fileName,
                 std::map<int, std::string>& out, int& records, std::vector<SourceError>& errors);

// graphics.txt: "N FILE [bmp|jpeg] [mask=FILE]"; FILE may be
// "solid:RRGGBB:WxH" for a plain picture made by the tool.
void ParseGraphics(std::string_view text, const std::string& fileName,
                   const std::filesystem::path& baseDir, std::map<int, GraphicItem>& out,
                   std::vector<SourceError>& errors);

// The four data files of a game, in memory.
struct GameFiles {
  std::vector<uint8_t> Scr, Grp, Msg, Vfn;
  // source file -> name under the game directory ("Sound/M00.wav")
  std::vector<std::pair<std::filesystem::path, std::string>> Copies;
};

// Compiles a project. With errors, `files` is left incomplete.
std::vector<SourceError> CompileProject(const std::filesystem::path& projectDir, GameFiles& files);

// Compiles and, only when nothing is wrong, writes SCR.ifx, GRP.ifx, MSG.dat,
// VFN.dat and the sound and voice files into `gameDir` (created if needed).
std::vector<SourceError> BuildGame(const std::filesystem::path& projectDir,
                                   const std::filesystem::path& gameDir);

bool ReadTextFile(const std::filesystem::path& path, std::string& out);
// The whole of a file; false for anything that is not a readable file, a
// directory included (a stream would open it and throw on the first read).
bool ReadBinaryFile(const std::filesystem::path& path, std::vector<uint8_t>& out);

}  // namespace torvane::kit
