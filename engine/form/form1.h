// TForm1, the main form and the composition root: it owns the records, the
// surfaces and one object per subsystem, wires them together, and keeps the
// main form's own event handlers. The game's logic lives in the subsystems.
// It is the engine's one door: the platform calls it only as WindowEvents.
#pragma once

#include <filesystem>
#include <vector>

#include "core/config_form.h"
#include "core/debug_window.h"
#include "core/game_files.h"
#include "core/host.h"
#include "core/window_events.h"
#include "form/engine_limits.h"
#include "form/live_reload.h"
#include "graphics/full_screen.h"
#include "menus/albums.h"
#include "menus/context_menu.h"
#include "menus/roll_back.h"
#include "menus/save_load_menus.h"
#include "menus/snapshot.h"
#include "menus/title_menu.h"
#include "messages/choices.h"
#include "messages/message_window.h"
#include "persistence/slot_files.h"
#include "script/script_runner.h"
#include "sound/sound.h"

namespace torvane {

namespace testing {
class EngineProbe;
}  // namespace testing

class TForm1 : public WindowEvents {
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;
  // Tests look at the subsystems the program itself never reaches from outside.
  friend class testing::EngineProbe;

 public:
  // `dirs.ProgramDir` is the directory of the engine executable, where every
  // data file is opened; the save files lie in `dirs.SaveDir` (given a single
  // folder, the same one). Save files are written through `writes`, which
  // must outlive the form.
  TForm1(Host& host, GameDirs dirs, EngineLimits limits = {},
         const FileWriteCalls& writes = SystemFileWriteCalls());

  // ---- start-up and the frame loop
  void FormCreate();
  // The floating window's own start-up, once it exists: its shape. An error
  // is shown and leaves it rectangular; start-up goes on.
  void CreateForm2();
  void InitGame();
  // One tick: input, then the handler of the run's state.
  void DXTimer1Timer();
  void DispatchState();
  void SetDebugInfo();
  // The sound timer, every 100 ms; the debug window shows the auto-advance
  // time it counted.
  void SoundTimerTimer() {
    sound_.SoundTimerTimer();
    debugWindow_.SetAutoTimerLabel(run_.AutoTimer);
  }

  // ---- the main window's handlers
  void FormMouseDown(bool leftButton);
  void FormMouseWheelUp() { input_.WheelUp(); }
  void FormMouseWheelDown() { input_.WheelDown(); }
  // Repaints the scene after the window system lost the window's picture.
  void FormPaint();
  // Returns whether the close may go ahead.
  bool FormCloseQuery();
  // The orderly end: also what a termination signal runs, without the question.
  void FormClose();

  // ---- WindowEvents: each event goes to the handler of the window or the
  // subsystem it concerns (Handle, below).
  void Deliver(const Event& event) override;
  bool CloseRequested() override;
  bool Closed() const override { return run_.Closed; }
  std::vector<std::filesystem::path> DataFilesToWatch() const override;
  // An author's rebuilt game is read in place (LiveReload). Returns a line
  // for the author when the new files were refused (the old data stays in
  // use), said once in the debug window too; empty otherwise.
  std::string DataFilesChanged();
  bool AuthorMode() const { return reload_.Active; }

  // True between FormCreate's last step and the close: the tick may run.
  bool DXTimer1Enabled() const { return timerEnabled_; }

  // ---- the owned objects
  torvane::GameFiles& GameFiles() { return files_; }
  torvane::Records& Records() { return records_; }
  torvane::RunState& RunState() { return run_; }
  torvane::Transition& Transition() { return transition_; }
  torvane::MessageWindow& MessageWindow() { return window_; }
  torvane::ScriptRunner& ScriptRunner() { return script_; }
  torvane::TitleMenu& TitleMenu() { return titleMenu_; }
  // The game taken and put back as one value.
  GameSnapshots& Snapshots() { return snapshots_; }

 private:
  // One handler per kind of event (frame_loop.cpp, form1.cpp). A menu's
  // opening is PopupMenu1Popup or PopupMenu2Popup; the settings dialog's
  // controls and the debug window's buttons run the forms' own handlers.
  void Handle(const events::Created& e);
  void Handle(const events::Paint& e);
  void Handle(const events::Close&) { FormClose(); }
  void Handle(const events::MouseDown& e);
  void Handle(const events::Wheel& e);
  void Handle(const events::KeyPressed& e);
  void Handle(const events::PadChanged& e);
  void Handle(const events::MenuOpening& e);
  void Handle(const events::SlotListOpening& e) { saveLoad_.FillSlotList(e.List); }
  void Handle(const events::MenuPicked& e);
  void Handle(const events::SlotPicked& e);
  void Handle(const events::TimerFired& e);
  void Handle(const events::SettingChanged& e);
  void Handle(const events::DebugAction& e);
  void Handle(const events::DataFilesChanged&);

  void EnableTimer(bool enabled);
  // Escape, or a controller's B: the menu a right click would open.
  void OpenGameMenuByKey();
  // Tells the window whether skip or auto-advance is on, when that changed.
  void UpdateModeMark();
  // Shows the error box and returns false when `status` is not Ok.
  bool ReportIo(const IoStatus& status);
  // Acts on the keys of roll back, quick save and quick load pressed since
  // the last tick, in order; each is refused where it does not apply.
  void RunPressedKeys();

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
  torvane::GameSnapshots snapshots_;
  torvane::SaveLoadMenus saveLoad_;
  torvane::Albums albums_;
  torvane::RollBack rollBack_;
  torvane::LiveReload reload_;

  // Keys pressed between two ticks that the next tick acts on: a tick runs
  // only when no menu or dialog is up, and between two handlers.
  std::vector<PressedKey> pressedKeys_;
  // The handlers running now: a menu's choice, the close question, the
  // tick's handler. A key that arrives meanwhile came through a dialog or
  // a menu one of them opened, and is refused.
  int handlersRunning_ = 0;
  bool timerEnabled_ = false;
  ModeMark shownMark_ = ModeMark::None;
  // Set once the system file has been read: only then may the close write it
  // back (a start-up that failed before must not overwrite the player's file).
  bool systemFileLoaded_ = false;
};

}  // namespace torvane
