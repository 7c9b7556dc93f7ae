// TForm1, the main form and the composition root: it owns the records, the
// surfaces and one object per subsystem, wires them together, and keeps the
// main form's own event handlers. The game's logic lives in the subsystems.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/file_io.h"
#include "core/game_files.h"
#include "core/host.h"
#include "core/input_state.h"
#include "core/query_form.h"
#include "core/records.h"
#include "core/run_state.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "graphics/transition.h"
#include "messages/choices.h"
#include "messages/message_log.h"
#include "messages/message_window.h"
#include "persistence/slot_files.h"
#include "script/script_runner.h"
#include "sound/sound.h"

namespace torvane {

// Limits that exist for safety, as parameters so that a test can use small ones.
struct EngineLimits {
  int64_t MaxInstrPerTick = ScriptRunner::kMaxInstrPerTick;
  // How long a script may work in one tick before the window events run.
  uint32_t TickBudgetMs = ScriptRunner::kTickBudgetMs;
};

class TForm1 {
 public:
  // `programDir` is the directory of the engine executable; every data and
  // save file is opened there.
  TForm1(Host& host, std::filesystem::path programDir, EngineLimits limits = {});
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // ---- start-up and the frame loop
  void FormCreate();
  void InitGame();
  // One tick: input, then the handler of EngineState.
  void DXTimer1Timer();
  void DispatchState();
  void SetDebugInfo();
  // The sound timer, every 100 ms.
  void SoundTimerTimer() { sound_.SoundTimerTimer(); }

  // ---- window events
  void FormMouseDown(bool leftButton);
  void FormMouseWheelUp() { input_.WheelUpPending = 1; }
  void FormMouseWheelDown() { input_.WheelDownPending = 1; }
  // Repaints the scene after the window system lost the window's picture.
  void FormPaint();
  // Returns whether the close may go ahead.
  bool FormCloseQuery();
  // The orderly end: also what a termination signal runs, without the question.
  void FormClose();

  // ---- menu items
  void N2Click() { window_.StartSkip(false); }
  void N3Click() { window_.StartSkip(true); }
  void N4Click() { window_.ToggleAutoMode(); }

  // True between FormCreate's last step and the close: the tick may run.
  bool DXTimer1Enabled() const { return timerEnabled_; }
  bool Closed() const { return run_.Closed; }

  // ---- the owned objects
  torvane::GameFiles& GameFiles() { return files_; }
  torvane::Records& Records() { return records_; }
  torvane::RunState& RunState() { return run_; }
  torvane::InputState& InputState() { return input_; }
  torvane::Surfaces& Surfaces() { return surfaces_; }
  torvane::Layers& Layers() { return layers_; }
  torvane::Transition& Transition() { return transition_; }
  torvane::Sound& Sound() { return sound_; }
  torvane::MessageLog& MessageLog() { return log_; }
  torvane::MessageWindow& MessageWindow() { return window_; }
  torvane::Choices& Choices() { return choices_; }
  torvane::ScriptRunner& ScriptRunner() { return script_; }
  torvane::SlotFiles& SlotFiles() { return slots_; }
  torvane::TQueryForm& QueryForm() { return queryForm_; }

 private:
  void EnableTimer(bool enabled);
  // Shows the error box and returns false when `status` is not Ok.
  bool ReportIo(const IoStatus& status);

  Host& host_;
  torvane::GameFiles files_;
  torvane::Records records_;
  torvane::RunState run_;
  torvane::InputState input_;
  torvane::Surfaces surfaces_;
  torvane::Layers layers_;
  torvane::Transition transition_;
  torvane::Sound sound_;
  torvane::MessageLog log_;
  torvane::MessageWindow window_;
  torvane::Choices choices_;
  torvane::ScriptRunner script_;
  torvane::SlotFiles slots_;
  torvane::TQueryForm queryForm_;

  bool timerEnabled_ = false;
  // Set once the system file has been read: only then may the close write it
  // back (a start-up that failed before must not overwrite the player's file).
  bool systemFileLoaded_ = false;
};

}  // namespace torvane
