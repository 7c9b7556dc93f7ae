// Start-up: FormCreate builds the engine's world from the game directory;
// InitGame, the first tick, hands over to the script.
#include "form/form1.h"

#include <cstring>
#include <variant>

#include "core/engine_graphics.h"
#include "core/engine_state.h"
#include "core/errors.h"
#include "core/layout.h"
#include "core/scoped_count.h"

namespace torvane {

// Hands the parts the same records, run state and host, so that they all work on one state. C++
// builds members in the order the class declares them, not the order of this list, so moving a
// declaration can change what is ready when a later part is built.
TForm1::TForm1(Host& host, GameDirs dirs, EngineLimits limits, const FileWriteCalls& writes)
    : host_(host),
      files_(std::move(dirs)),
      input_(host, host, run_),
      layers_(records_, files_, surfaces_, run_, host),
      transition_(records_, run_, input_, surfaces_, host, host),
      sound_(records_, run_, input_, files_, host, host, host),
      window_(records_, run_, input_, files_, surfaces_, log_, sound_, host, host),
      choices_(records_, run_, input_, surfaces_, window_, host, host),
      floatWindow_(records_, input_, host, surfaces_, host, host),
      fullScreen_(records_, host, host),
      script_(ScriptTargets{records_, run_, input_, files_, surfaces_, layers_, transition_,
                            window_, log_, sound_, host, host, host, host},
              limits.MaxInstrPerTick, limits.TickBudgetMs),
      slots_(records_, files_, writes),
      configForm_(records_.SystemState, sound_),
      debugWindow_(records_, log_.MsgLog, log_.LogCursor),
      contextMenu_(GameMenuTargets{records_, run_, window_, floatWindow_, fullScreen_, titleMenu_,
                                   configForm_, host, host, host}),
      titleMenu_(TitleMenuTargets{records_, run_, input_, surfaces_, layers_, transition_, sound_,
                                  log_, script_, queryForm_, host, host, host, floatWindow_}),
      snapshots_(SnapshotTargets{records_, run_, input_, surfaces_, layers_, transition_, sound_,
                                 log_, window_, choices_, script_, floatWindow_, host}),
      saveLoad_(SaveLoadTargets{records_, run_, slots_, layers_, transition_, sound_, log_, script_,
                                commentForm_, host, host, floatWindow_, surfaces_, snapshots_}),
      albums_(AlbumsTargets{records_, run_, input_, surfaces_, layers_, transition_, sound_,
                            script_, host, host, floatWindow_}),
      rollBack_(RollBackTargets{run_, snapshots_}),
      reload_(files_, records_, run_, script_, window_, log_) {
  surfaces_.Drawn = limits.Drawn;
}

// Shows a failed status in an error box and turns it into false, so a caller can report and give
// up in one condition.
bool TForm1::ReportIo(const IoStatus& status) {
  if (status.ok()) return true;
  host_.ShowError(status.Text(), status.Detail());
  return false;
}

// The host's timer and timerEnabled_ change together here. After the close, a request to enable
// turns the timer off instead.
void TForm1::EnableTimer(bool enabled) {
  // Nothing runs after the close, whatever was on the stack when it came.
  timerEnabled_ = enabled && !run_.Closed;
  host_.SetFrameTimer(timerEnabled_);
}

// Builds everything a tick needs, in order of dependence: indexes, surfaces and font, save files,
// the first script, the frame pictures. The timers come last, so each early return leaves the
// frame timer unstarted.
void TForm1::FormCreate() {
  // The sound device opens as the form is built, before its own start-up.
  sound_.DXSound1Initialize();
  host_.Mark("sound device opened");
  fullScreen_.SavedWindowList.clear();
  // The blank state must be in place before the slot loop below, which writes it into slots that
  // fail their check.
  records_.GameState = BlankGameState();
  albums_.FillAlbumTables();
  files_.FindMedia(host_);
  files_.MakeDataFilesWritable();
  if (!ReportIo(files_.ReadIndexes())) return;
  host_.Mark("indexes read");

  surfaces_.Create();
  std::string fontError;
  if (!window_.MsgFont.Open(fontError)) {
    host_.ShowError(fontError, {});
    return;
  }
  host_.Mark("surfaces and font ready");

  // Before anything is read: a save that a kill cut off is made whole.
  if (!ReportIo(slots_.FinishInterruptedWrites())) return;
  // A system file that fails its check is replaced by one with default settings, which must be in
  // the records before the file is created.
  if (!slots_.CheckSystemFile()) {
    records_.SystemState = DefaultSystemState();
    if (!ReportIo(slots_.CreateSystemFile())) return;
    std::memset(records_.SystemState.KidokuBits, 0, sizeof records_.SystemState.KidokuBits);
  }
  // Read even when the file was just created, so a new file and an old one go through the same
  // step.
  if (!ReportIo(slots_.ReadSystemFile())) return;
  systemFileLoaded_ = true;
  // The setting comes from the system file, so full screen can't be entered before that has been
  // read.
  if (records_.SystemState.FullScreen != 0) fullScreen_.FullModeWin();

  for (int slot = 1; slot <= kSlotCount; ++slot) {
    // The && saves only when the check fails, so a slot that passes is never overwritten. Slots
    // count from 1 up to and including kSlotCount.
    if (!slots_.CheckSaveFile(slot) && !ReportIo(slots_.Save(slot, records_.GameState))) return;
  }

  host_.Mark("save files ready");
  host_.SetClientSize(layout::kScreenWidth, layout::kScreenHeight);

  layers_.ClearBitmap(kBackgroundLayer);
  layers_.ClearBitmap(kChara1Layer);
  layers_.ClearBitmap(kChara2Layer);
  CopyRect(surfaces_.ScreenBmp, 0, 0, surfaces_.BgBmp, layout::kScreen);
  host_.Draw(HostWindow::Main, 0, 0, surfaces_.BgBmp.View(), layout::kScreen);

  script_.ReadScript(1);
  if (run_.Closed) return;  // closed while its error box was open
  host_.Mark("script 1 read");

  try {
    // ReadGraphic reports a failure by throwing, not by a status, hence the catch here in place of
    // ReportIo.
    layers_.ReadGraphic(kMessageFrame, kMessageFrameGraphic);
    layers_.ReadGraphic(kPartsSheet, kPartsSheetGraphic);
  } catch (const EngineFault& fault) {
    // As an error in a tick: shown, and the frame timer is never started.
    host_.ShowError(fault.what(), fault.Detail);
    return;
  }

  host_.Mark("frame and parts sheet read");
  // Chosen before the frame timer starts, so that the first tick finds InitGame as its handler.
  run_.Enter(state::kInitGame);
  sound_.PlayBGM(0, 0, 0);
  contextMenu_.CreatePopupMenu1();
  host_.SetSoundTimer(true);
  // Must stay last: from here on ticks can run, and they rely on all that was set up above.
  EnableTimer(true);
}

// A fault is shown and stops here, so a failure in building the float window doesn't reach the
// code that delivered the event.
void TForm1::CreateForm2() {
  try {
    floatWindow_.Form2.FormCreate();
  } catch (const EngineFault& fault) {
    host_.ShowError(fault.what(), fault.Detail);
  }
}

// Finishes what needs a running tick, then gives the next tick to the script. The marker file
// alone decides whether the debug window shows and reloading starts.
void TForm1::InitGame() {
  const bool author = FileExists(files_.Path(kDebugMarkerName));
  host_.ShowDebugWindow(debugWindow_, author);
  if (author) reload_.Start();

  layers_.ClearBitmap(kBackgroundLayer);
  layers_.ClearBitmap(kChara1Layer);
  layers_.ClearBitmap(kChara2Layer);
  // Composes from the layers, so it has to follow the clearing; the screen copy and the window
  // then get the same picture.
  layers_.CreateCompBmp();

  CopyRect(surfaces_.ScreenBmp, 0, 0, surfaces_.CompBmp, layout::kScreen);
  host_.Draw(HostWindow::Main, 0, 0, surfaces_.CompBmp.View(), layout::kScreen);

  run_.Enter(state::kTaskScript);
  records_.ScriptPos() = -1;
}

// Depends on reload_, which InitGame starts; asked before the first tick, it would find nothing to
// watch.
std::vector<std::filesystem::path> TForm1::DataFilesToWatch() const {
  if (!reload_.Active) return {};
  std::vector<std::filesystem::path> paths{files_.ProgramDir};
  for (const char* name :
       {kScriptArchiveName, kGraphicsArchiveName, kMessageFileName, kVoiceTableName}) {
    paths.push_back(ResolveGamePath(files_.ProgramDir, name));
  }
  return paths;
}

// Returns text only when the new data was refused; a successful reload and any other outcome give
// an empty string. The refusal also goes to the debug window's lines.
std::string TForm1::DataFilesChanged() {
  const LiveReload::Result result = reload_.Reload();
  // The page waiting on screen is drawn again at once: the window may be
  // in the background, where no tick runs, while its author edits.
  if (result.What == LiveReload::Outcome::Reloaded && run_.State() == state::kWaitMessage) {
    FormPaint();
  }
  if (result.What != LiveReload::Outcome::Refused) return {};
  const std::string line = "reload: " + result.Reason + "; the old data stays in use";
  debugWindow_.DumpLines.push_back(line);
  ++debugWindow_.DumpRevision;
  return line;
}

void TForm1::Handle(const events::DataFilesChanged&) {
  if (run_.Closed) return;
  if (const std::string said = DataFilesChanged(); !said.empty()) LogLine(said);
}

// The two-way choices arrive as separate controls and ignore the event's value; the sliders pass
// it on to SetPosition.
void TForm1::Handle(const events::SettingChanged& e) {
  TConfigForm& form = configForm_;
  switch (e.Control) {
    case Setting::EffectsOn:
      form.RB_EffOnClick();
      break;
    case Setting::EffectsOff:
      form.RB_EffOffClick();
      break;
    case Setting::SpeedNormal:
      form.RB_MsgNrmlClick();
      break;
    case Setting::SpeedFast:
      form.RB_MsgFastClick();
      break;
    case Setting::AutoWait:
      form.SetPosition(form.MsgTime, e.Value);
      break;
    case Setting::BgmVolume:
      form.SetPosition(form.BgmVol, e.Value);
      break;
    case Setting::VoiceVolume:
      form.SetPosition(form.VoiceVol, e.Value);
      break;
    case Setting::SeVolume:
      form.SetPosition(form.SeVol, e.Value);
      break;
    case Setting::Back:
      form.Back();
      break;
  }
}

void TForm1::Handle(const events::DebugAction& e) {
  TDebugWindow& debug = debugWindow_;
  switch (e.Button) {
    case DebugButton::Dump:
      debug.Dump();
      break;
    case DebugButton::MarkOdd:
      debug.MarkOddGraphicsSeen();
      break;
    case DebugButton::MarkEven:
      debug.MarkEvenGraphicsSeen();
      break;
    case DebugButton::ClearSeen:
      debug.ClearGraphicsSeen();
      break;
    case DebugButton::SetVariable:
      // SetVariable takes no arguments and works from the form's own fields, so both are filled in
      // first.
      debug.VariableNumber = e.Number;
      debug.VariableValue = e.Value;
      debug.SetVariable();
      break;
    case DebugButton::GameVars:
    case DebugButton::SysVars:
      // Both buttons share this branch: SysVars passes true, GameVars false.
      debug.ChooseSysVars(e.Button == DebugButton::SysVars);
      break;
  }
}

// Overload resolution picks the Handle for the event's type. A new kind of event needs an overload
// that accepts it, or this line won't compile.
void TForm1::Deliver(const Event& event) {
  std::visit([this](const auto& e) { Handle(e); }, event);
}

bool TForm1::CloseRequested() {
  const ScopedCount running(handlersRunning_);
  // After the close the || answers true without running the query again. The count above drops on
  // every way out, an exception included.
  return run_.Closed || FormCloseQuery();
}

void TForm1::Handle(const events::MenuPicked& e) {
  // Held for the whole pick, so handlersRunning_ stays above zero while anything the pick calls is
  // still running.
  const ScopedCount running(handlersRunning_);
  contextMenu_.Pick(e.Item);
}

void TForm1::Handle(const events::SlotPicked& e) {
  const ScopedCount running(handlersRunning_);
  saveLoad_.Pick(e.List, e.Slot);
}

void TForm1::Handle(const events::Created& e) {
  if (e.Window == HostWindow::Main) {
    FormCreate();
  } else {
    // Any window other than Main is taken to be the float window, here and in the Paint handler.
    CreateForm2();
  }
}

void TForm1::Handle(const events::Paint& e) {
  if (e.Window == HostWindow::Main) {
    FormPaint();
  } else {
    floatWindow_.Form2.FormPaint();
  }
}

void TForm1::Handle(const events::MenuOpening& e) {
  if (e.Menu == PopupMenu::Game) {
    contextMenu_.PopupMenu1Popup();
  } else if (e.Menu == PopupMenu::TitleLoad) {
    // Filled each time the menu opens, so the list isn't left over from an earlier opening. Menus
    // not named here need no preparation.
    saveLoad_.FillSlotList(SlotList::TitleLoad);
  }
}

// Repaints from the bitmaps already composed and composes nothing itself, so it can run between
// ticks, as DataFilesChanged does.
void TForm1::FormPaint() {
  // The window lost its picture: the waiting states draw theirs whole again.
  window_.InvalidateWait();
  titleMenu_.InvalidateTitle();
  host_.Draw(HostWindow::Main, 0, 0, surfaces_.CompBmp.View(), layout::kScreen);
  // Drawn second because the full picture would cover it. The strip appears only in a game with
  // FloatMode 0: InGame 1 and FloatMode 1 draw the picture alone.
  if (run_.InGame != 0 && records_.SystemState.FloatMode == 0) {
    host_.Draw(HostWindow::Main, 0, layout::kMsgTop, surfaces_.MsgBmp.View(), layout::kMsgStrip);
  }
}

}  // namespace torvane
