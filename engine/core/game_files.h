// GameFiles: the game directory and its data files. Names are resolved once
// (without regard to case) and kept; the archive indexes are read once at
// start-up and kept for the whole run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/file_io.h"
#include "core/media_source.h"

namespace torvane {

constexpr const char* kScriptArchiveName = "SCR.ifx";
constexpr const char* kGraphicsArchiveName = "GRP.ifx";
constexpr const char* kMessageFileName = "MSG.dat";
constexpr const char* kVoiceTableName = "VFN.dat";
constexpr const char* kDebugMarkerName = "開発用窓表示許可札.txt";

class GameFiles {
 public:
  // `programDir` is the directory of the engine executable; every data and
  // save file is opened there.
  explicit GameFiles(std::filesystem::path programDir) : ProgramDir(std::move(programDir)) {}

  // The file `name` in the game directory, resolved on first use.
  const std::filesystem::path& Path(const std::string& name);

  // Clears a read-only mark on the data files; failures do not matter.
  void MakeDataFilesWritable();
  // Reads the three archive indexes, in the order GRP, SCR, MSG; the first
  // failure is returned and the indexes read so far are kept.
  IoStatus ReadIndexes();
  // The root of the game's medium when one is mounted, else the game directory.
  void FindMedia(MediaSource& media);

  const std::filesystem::path ProgramDir;
  std::filesystem::path MediaRoot;
  std::vector<uint8_t> GrpIndex, ScrIndex, MsgIndex;

 private:
  std::unordered_map<std::string, std::filesystem::path> resolved_;
};

}  // namespace torvane
