// LiveReload: a game rebuilt while it runs, read in place between two ticks.
// The new indexes and the current script are taken, and the player is put
// back where they were: on the instruction that shows the page on screen
// (found by its message number), else at the nearest label before the old
// position, else at the script's start; pending calls return to the same
// call instructions. The layers, the music, the variables
// and the message log stay as they are; the page on screen is drawn again
// from the new text. Only an author's game (the debug window's marker file
// beside it) is ever reloaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/formats/archive_format.h"
#include "core/game_files.h"
#include "core/records.h"
#include "core/run_state.h"
#include "messages/message_log.h"
#include "messages/message_window.h"
#include "script/script_runner.h"

namespace torvane {

class LiveReload {
 public:
  LiveReload(GameFiles& files, Records& records, RunState& run, ScriptRunner& script,
             MessageWindow& window, MessageLog& log)
      : files_(files), records_(records), run_(run), script_(script), window_(window), log_(log) {}

  enum class Outcome { Reloaded, Unchanged, Refused };
  struct Result {
    Outcome What = Outcome::Unchanged;
    // Why the new files were refused: "MSG.dat: message 3: ...".
    std::string Reason;
  };

  // Author mode: from now on Reload reads the data files once they change.
  void Start();
  bool Active = false;

  // Reads the data files again when one of them changed since the last look. Files that do not
  // read, or that do not hold the script being played, are refused and the old data stays in use;
  // files that did not change since the last look are left alone, and a
  // refusal is given once for the same files.
  Result Reload();

  // Where play resumes in `newBody` for a game that was at `oldPos` of
  // `oldBody` showing page `msgNo` (0: none): the record of the instruction
  // showing that page nearest the old position, else the nearest label before
  // the old position (the same record after it when that is unchanged), else
  // -1, the script's start.
  static int32_t ResumePos(const std::vector<ScriptInstr>& oldBody, int32_t oldPos,
                           const std::vector<ScriptInstr>& newBody, int32_t msgNo);
  // Where a pending call returns in `newBody` that returned to `oldPos` of
  // `oldBody`: the same call instruction, looked for nearest to where it
  // stands after its nearest label; where it was when it is gone.
  static int32_t ReturnPos(const std::vector<ScriptInstr>& oldBody, int32_t oldPos,
                           const std::vector<ScriptInstr>& newBody);

 private:
  struct Files {
    std::vector<uint8_t> Scr, Msg, GrpIndex;
    uint64_t GrpSize = 0;
    std::vector<size_t> Key;
  };
  // Reads the data files; returns what does not read, empty when all do.
  std::string Read(Files& files);

  std::vector<size_t> seen_;
  // The archive last taken: the bodies the pending calls return into.
  std::vector<uint8_t> scr_;
  GameFiles& files_;
  Records& records_;
  RunState& run_;
  ScriptRunner& script_;
  MessageWindow& window_;
  MessageLog& log_;
};

}  // namespace torvane
