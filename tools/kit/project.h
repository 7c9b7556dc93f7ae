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

// Where a page comes from: the script line (or messages.txt line) that
// shows it, and its voice.
struct PageOrigin {
  std::string File;
  int Line = 0;
  std::string Voice;
};

// The four data files of a game, in memory.
struct GameFiles {
  std::vector<uint8_t> Scr, Grp, Msg, Vfn;
  // source file -> name under the game directory ("Sound/M00.wav")
  std::vector<std::pair<std::filesystem::path, std::string>> Copies;
  // What the build says but does not stop for.
  std::vector<SourceError> Warnings;
  // Each page's source, by message number.
  std::map<int, PageOrigin> Origins;
  // The compiled translations, by file name ("MSG.en.dat").
  std::map<std::string, std::vector<uint8_t>> Translations;
};

// What builds of one project keep from one to the next, so that a rebuild
// makes again only what its sources changed: the graphics archive and what
// was last written to each file of the game.
struct BuildCache {
  bool GraphicsValid = false;
  std::string GraphicsKey;
  std::vector<uint8_t> Grp;
  std::vector<SourceError> GraphicsErrors;
  struct Stamp {
    uintmax_t Size = 0;
    int64_t Sec = 0, Nsec = 0;
    uint64_t Inode = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::map<std::string, std::pair<size_t, Stamp>> Written;  // game file -> (hash, stamp)
  std::map<std::string, std::pair<Stamp, Stamp>> Copied;    // game file -> (source, copy)
};

// Compiles a project. With errors, `files` is left incomplete. With a cache,
// pictures are made again only when their sources changed.
std::vector<SourceError> CompileProject(const std::filesystem::path& projectDir, GameFiles& files,
                                        BuildCache* cache = nullptr);

// Compiles and, only when nothing is wrong, writes SCR.ifx, GRP.ifx, MSG.dat,
// VFN.dat and the sound and voice files into `gameDir` (created if needed).
// Every file lands whole, renamed over the old one, and a file that would
// not change is not written at all; the indexes come last.
std::vector<SourceError> BuildGame(const std::filesystem::path& projectDir,
                                   const std::filesystem::path& gameDir,
                                   std::vector<SourceError>* warnings = nullptr);
// The same, keeping `cache` between builds; `written` receives the names of
// the files written, under the game directory.
std::vector<SourceError> BuildGame(const std::filesystem::path& projectDir,
                                   const std::filesystem::path& gameDir, BuildCache& cache,
                                   std::vector<SourceError>* warnings = nullptr,
                                   std::vector<std::string>* written = nullptr);

// Replaces `path` with `bytes` through a temporary file beside it renamed
// over it: a reader sees the old file or the new one, never part of one.
bool ReplaceFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
                 std::string& error);

bool ReadTextFile(const std::filesystem::path& path, std::string& out);
// The whole of a file; false for anything that is not a readable file, a
// directory included (a stream would open it and throw on the first read).
bool ReadBinaryFile(const std::filesystem::path& path, std::vector<uint8_t>& out);

}  // namespace torvane::kit
