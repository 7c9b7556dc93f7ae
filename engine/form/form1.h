// TForm1, the main form and the composition root: it owns the records, the
// surfaces and one object per subsystem, wires them together, and keeps the
// main form's own event handlers. The game's logic lives in the subsystems.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/comment_form.h"
#include "core/config_form.h"
#include "core/debug_window.h"
#include "core/file_io.h"
#include "core/game_files.h"
#include "core/host.h"
#include "core/input_state.h"
#include "core/query_form.h"
#include "core/records.h"
#include "core/run_state.h"
#include "form/live_reload.h"
#include "graphics/full_screen.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "graphics/transition.h"
#include "menus/albums.h"
#include "menus/context_menu.h"
#include "menus/save_load_menus.h"
#include "menus/title_menu.h"
#include "messages/choices.h"
#include "messages/float_window.h"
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
  // save file is opened there. Save files are written through `writes`,
  // which must outlive the form.
  TForm1(Host& host, std::filesystem::path programDir, EngineLimits limits = {},
         const FileWriteCalls& writes = SystemFileWriteCalls());
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // ---- start-up and the frame loop
  void FormCreate();
  // The floating window's own start-up, once it exists: its shape. An error
  // is shown and leaves it rectangular; start-up goes on.
  void CreateForm2();
  void InitGame();
  // One tick: input, then the handler of EngineState.
  void DXTimer1Timer();
  void DispatchState();
  void SetDebugInfo();
  // The sound timer, every 100 ms; the debug window shows the auto-advance
  // time it counted.
  void SoundTimerTimer() {
    sound_.SoundTimerTimer();
    debugWindow_.SetLabel5(run_.AutoTimer);
  }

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

  // ---- the game menu PopupMenu1
  void PopupMenu1Popup() { contextMenu_.PopupMenu1Popup(); }
  void N1Click() { contextMenu_.N1Click(); }
  void N2Click() { window_.StartSkip(false); }
  void N3Click() { window_.StartSkip(true); }
  void N4Click() { window_.ToggleAutoMode(); }
  // The settings dialog, modal; the frame loop goes on meanwhile.
  void N9Click() { host_.ShowModal(configForm_); }
  void N13Click() { fullScreen_.N13Click(); }
  void N14Click() { floatWindow_.N14Click(); }
  void N11Click() { titleMenu_.N11Click(); }
  // "終了" asks the main window to close, which asks its question.
  void N12Click() { host_.CloseMainWindow(); }
  // The item the player chose, by id.
  void MenuClick(MenuItem item);

  // ---- the slot lists: the game menu's submenus and the title's PopupMenu2
  void pm1SaveClick() { saveLoad_.pm1SaveClick(); }
  void pm1LoadClick() { saveLoad_.pm1LoadClick(); }
  void PopupMenu2Popup() { saveLoad_.PopupMenu2Popup(); }
  void pm1Save1Click(int tag) { saveLoad_.pm1Save1Click(tag); }
  void pm1Load1Click(int tag) { saveLoad_.pm1Load1Click(tag); }
  // The slot item the player chose: saves into it or loads it.
  void SlotClick(SlotList list, int tag);

  // ---- author mode (the debug window's marker file beside the game): the
  // host watches the data files and calls this between two ticks when they
  // change. The rebuilt game is read in place; returns why new files were
  // refused (the old data stays in use), empty otherwise. Said once per
  // refusal in the debug window too.
  std::string DataFilesChanged();
  bool AuthorMode() const { return reload_.Active; }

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
  torvane::FloatWindow& FloatWindow() { return floatWindow_; }
  torvane::FullScreen& FullScreen() { return fullScreen_; }
  torvane::TConfigForm& ConfigForm() { return configForm_; }
  torvane::ScriptRunner& ScriptRunner() { return script_; }
  torvane::SlotFiles& SlotFiles() { return slots_; }
  torvane::TQueryForm& QueryForm() { return queryForm_; }
  torvane::TCommentForm& CommentForm() { return commentForm_; }
  torvane::TitleMenu& TitleMenu() { return titleMenu_; }
  torvane::SaveLoadMenus& SaveLoadMenus() { return saveLoad_; }
  torvane::Albums& Albums() { return albums_; }
  torvane::TDebugWindow& DebugWindow() { return debugWindow_; }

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
  torvane::FloatWindow floatWindow_;
  torvane::FullScreen fullScreen_;
  torvane::ScriptRunner script_;
  torvane::SlotFiles slots_;
  torvane::TQueryForm queryForm_;
  torvane::TCommentForm commentForm_;
  torvane::TConfigForm configForm_;
  torvane::TDebugWindow debugWindow_;
  torvane::ContextMenu contextMenu_;
  torvane::TitleMenu titleMenu_;
  torvane::SaveLoadMenus saveLoad_;
  torvane::Albums albums_;
  torvane::LiveReload reload_;

  bool timerEnabled_ = false;
  // Set once the system file has been read: only then may the close write it
  // back (a start-up that failed before must not overwrite the player's file).
  bool systemFileLoaded_ = false;
};

}  // namespace torvane
