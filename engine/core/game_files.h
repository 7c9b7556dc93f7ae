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
constexpr const char* kSystemFileName = "Save00.dat";

// The game's two folders: its data files lie beside the engine (ProgramDir);
// the files the engine writes lie in SaveDir, the same folder unless the
// player may not write there (ChooseSaveDir).
struct GameDirs {
  // A game whose saves lie beside it.
  GameDirs(std::filesystem::path programDir)
      : ProgramDir(programDir), SaveDir(std::move(programDir)) {}
  GameDirs(const char* programDir) : GameDirs(std::filesystem::path(programDir)) {}
  GameDirs(std::filesystem::path programDir, std::filesystem::path saveDir)
      : ProgramDir(std::move(programDir)), SaveDir(std::move(saveDir)) {}

  std::filesystem::path ProgramDir;
  std::filesystem::path SaveDir;
};

class GameFiles {
 public:
  // Every data file is opened in `dirs.ProgramDir`, the directory of the
  // engine executable; every file the engine writes in `dirs.SaveDir`.
  explicit GameFiles(GameDirs dirs)
      : ProgramDir(std::move(dirs.ProgramDir)), SaveDir(std::move(dirs.SaveDir)) {}

  // The data file `name` in the game directory, resolved on first use.
  const std::filesystem::path& Path(const std::string& name);
  // The file `name` in the save folder, resolved on first use.
  const std::filesystem::path& SavePath(const std::string& name);

  // Clears a read-only mark on the data files; failures do not matter.
  void MakeDataFilesWritable();
  // Reads the three archive indexes, in the order GRP, SCR, MSG; the first
  // failure is returned and the indexes read so far are kept.
  IoStatus ReadIndexes();
  // The root of the game's medium when one is mounted, else the game directory.
  void FindMedia(MediaSource& media);

  const std::filesystem::path ProgramDir;
  const std::filesystem::path SaveDir;
  std::filesystem::path MediaRoot;
  std::vector<uint8_t> GrpIndex, ScrIndex, MsgIndex;

 private:
  std::unordered_map<std::string, std::filesystem::path> resolved_, resolvedSaves_;
};

}  // namespace torvane
