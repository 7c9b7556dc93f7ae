// SlotFiles: the system file "Save00.dat" with the settings and unlocks, and
// the 30 slot files "Save01.dat" to "Save30.dat" with a saved game each.
// Every file is a record's byte image, written whole.
#pragma once

#include <cstdint>
#include <string>

#include "core/file_io.h"
#include "core/game_files.h"
#include "core/records.h"

namespace torvane {

constexpr int kSlotCount = 30;

class SlotFiles {
 public:
  // Every file is written through `writes`, which must outlive this object.
  SlotFiles(Records& records, GameFiles& files,
            const FileWriteCalls& writes = SystemFileWriteCalls())
      : records_(records), files_(files), writes_(writes) {}

  // Puts right what a kill during a save left in the system file and the
  // slot files (see FinishInterruptedWrite); the first failure is returned.
  IoStatus FinishInterruptedWrites();

  // ---- the system file, from and to SystemState
  bool CheckSystemFile();
  IoStatus CreateSystemFile();
  IoStatus ReadSystemFile();

  // ---- slot files 1..30, each the byte image of a game record
  static std::string SlotFileName(int slot);
  bool CheckSaveFile(int slot);
  // Writes `game` whole into the slot's file (CreateSaveFile).
  IoStatus Save(int slot, const GameStateRecord& game);
  // Reads the slot's file into `game`: the live game to load it
  // (ReadSaveFile), PreviewState to show it in a list (ReadSaveFileW).
  IoStatus Load(int slot, GameStateRecord& game);
  // "yyyy/mm/dd hh:nn" of the slot file's last write, or 16 blanks.
  std::string GetSaveFileTime(int slot);

  // The packed last-write time of each used slot seen by GetSaveFileTime.
  int32_t SlotFileAge[kSlotCount + 1] = {};  // [1..30]

 private:
  const std::filesystem::path& SlotPath(int slot) { return files_.Path(SlotFileName(slot)); }

  Records& records_;
  GameFiles& files_;
  const FileWriteCalls& writes_;
};

}  // namespace torvane
