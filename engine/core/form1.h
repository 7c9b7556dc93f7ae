// TForm1, the engine root: owns the records, the runtime flags, the surfaces
// and the archive indexes for the whole run, and holds every state handler.
// The handlers live in the files of their subsystems.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/engine_state.h"
#include "core/file_io.h"
#include "core/formats/archive_format.h"
#include "core/records.h"
#include "platform/host.h"
#include "presentation/abitmap.h"
#include "presentation/surface.h"
#include "text/msg_font.h"

namespace torvane {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kMsgWinHeight = 120;
constexpr int kSlotCount = 30;
constexpr size_t kGrpIndexSize = 65536;
constexpr size_t kScrIndexSize = 65536;
constexpr size_t kMsgIndexSize = 800000;

// An error that ends the current tick: the frame loop shows its text in an
// error box and leaves the frame timer off, so the game stops advancing.
struct EngineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class TForm1 {
 public:
  // `programDir` is the directory of the engine executable; every data and
  // save file is opened there.
  TForm1(Host& host, std::filesystem::path programDir);

  // ---- start-up and frame loop
  void FormCreate();
  void InitGame();
  void DXTimer1Timer();
  void CheckKey();
  void Delay(int32_t ms);
  void DispatchState();
  void SetDebugInfo();

  // ---- window events
  void FormMouseDown(bool leftButton);
  void FormMouseWheelUp() { WheelUpPending = 1; }
  void FormMouseWheelDown() { WheelDownPending = 1; }
  // Returns whether the close may go ahead.
  bool FormCloseQuery();
  // The orderly end: also what a termination signal runs, without the question.
  void FormClose();

  // ---- system file
  bool CheckSystemFile() const;
  IoStatus CreateSystemFile();
  IoStatus ReadSystemFile();

  // ---- slot files
  static std::string SlotFileName(int slot);
  bool CheckSaveFile(int slot) const;
  IoStatus CreateSaveFile(int slot);
  IoStatus ReadSaveFile(int slot);
  IoStatus ReadSaveFileW(int slot);
  // "yyyy/mm/dd hh:nn" of the slot file's last write, or 16 blanks.
  std::string GetSaveFileTime(int slot);

  // ---- variables
  int32_t& ScriptPos() { return GameState.CallStack[0].Pos; }
  int32_t& CurScript() { return GameState.CallStack[0].ScriptNo; }
  int16_t GameVar(int i) const { return GetVar(GameState.GameVar, i); }
  int16_t SysVar(int i) const { return GetVar(SystemState.SysVar, i); }
  void SetGameVar(int i, int32_t v) { SetVar(GameState.GameVar, i, v); }
  void SetSysVar(int i, int32_t v) { SetVar(SystemState.SysVar, i, v); }
  bool CheckKidoku(int msgNo) const { return GetKidoku(SystemState, msgNo); }

  std::filesystem::path DataPath(const std::string& name) const;

  // ---- calls into subsystems that the script instructions and start-up use.
  // Until a subsystem lands, its entries have placeholder bodies in
  // core/pending_hooks.cpp; the subsystem moves each into its own file.
  void ClearBitmap(int layer);
  void ReadGraphic(int kind, int graphicNo);
  void CreateCompBmp();
  void PlayBGM(int no, int loop, int restart);
  void PlaySE(int channel, int no, int mode);
  void PlayVOICE(int no);
  void SetMsgLog(int msgNo);
  void ClearMsgLog();
  void CreateMessage(int msgNo);
  void CreateSelect(int msgNo);

  // ---- message text, display, choices and log
  // Reads page `msgNo` of "MSG.dat" into MsgLineLen and MsgLineCount and
  // returns its lines in CP932. Throws EngineFault naming the message for
  // index data outside the file's limits, and for file errors.
  std::vector<std::string> ReadMsgPage(int msgNo);
  void DispMessage();
  void WaitMessage();
  void DispSelect();
  void WaitSelect();
  void N2Click();
  void N3Click();
  void N4Click();
  // Every 100 ms: the wait-marker animation and the auto-advance count.
  void SoundTimerTimer();

  // ---- pictures: layers, compositor, cross-fade
  // Throws EngineFault when GRP.ifx cannot be read or a picture does not decode.
  void RestoreGraphic();
  void FormPaint();
  void DispEffect_01();
  // Starts the cross-fade from the screen to CompBmp, which the caller has
  // composed: sets FxDuration, NextState, FxFrame, FxStartTick and the state.
  void StartTransition(int32_t durationMs, int32_t nextState);

  // ---- script archive and interpreter
  enum class ScriptLoad { Loaded, Rejected, IoFailed };
  // Loads script `n` from "SCR.ifx" into ScriptBuffer and makes it CurScript.
  // Rejected: the "Script Read Error No." box was shown; IoFailed: the I/O
  // error box was shown. Either way the previous script stays loaded.
  ScriptLoad ReadScript(int n);
  // Record index of the first label named `c`, `d` in all of ScriptBuffer
  // (stale records included), or 0.
  int32_t GetLabelAddr(int32_t c, int32_t d) const;
  // State 0: runs instructions until one needs the screen or the player.
  void TaskScript();
  // A script that never reaches a returning instruction yields after this many
  // instructions in one tick and goes on in the next, so the window stays live.
  static constexpr int64_t kMaxInstrPerTick = 1000000;
  // Sized once: records behind a shorter body keep what a longer one left.
  std::vector<ScriptInstr> ScriptBuffer = std::vector<ScriptInstr>(kMaxScriptRecords);
  // First record of each label name in all of ScriptBuffer, rebuilt by
  // ReadScript (the buffer's only writer), so a jump costs no scan.
  std::unordered_map<uint64_t, int32_t> LabelIndex;

  // Shows the error box and returns false when `status` is not Ok.
  bool ReportIo(const IoStatus& status);

  Host& host;
  std::filesystem::path ProgramDir;
  std::filesystem::path MediaRoot;

  // ---- records
  GameStateRecord GameState;
  GameStateRecord PreviewState;
  SystemStateRecord SystemState;
  Random Rng;
  int32_t SlotFileAge[kSlotCount + 1] = {};  // [1..30]

  // ---- engine state and input
  int32_t EngineState = state::kInitGame;
  int32_t NextState = 0;
  uint8_t CtrlKey = 0, ReturnKey = 0, SpaceKey = 0, UpKey = 0, DownKey = 0;
  uint8_t ClickPending = 0, WheelUpPending = 0, WheelDownPending = 0;
  int32_t KeyGuard = 0;
  Point CursorMain, CursorFloat;
  uint8_t SkipActive = 0, ReadSkipMode = 0, AutoMode = 0;
  uint8_t QueryResult = 0;
  uint8_t InGame = 0, SceneReplay = 0;
  int32_t ReplayReturnPos = 0;

  // True between FormCreate's last step and the close: the tick may run.
  bool DXTimer1Enabled = false;
  bool Closed = false;
  // Set once the system file has been read: only then may the close write it
  // back (a start-up that failed before must not overwrite the player's file).
  bool SystemFileLoaded = false;

  // ---- transition, message window and log state shared by the instructions
  int32_t FxDuration = 0;
  uint32_t FxStartTick = 0;
  int32_t FxFrame = 0;
  int32_t LogCursor = 1;
  uint8_t LogView = 0;
  uint8_t MsgWinVisible = 0;
  int32_t RevealCol = 0, RevealLine = 0;
  static constexpr int kMaxMsgLines = 4;
  static constexpr int kMsgLogSize = 20;
  static constexpr int kLogReach = 16;  // browsing reaches the newest 16
  int32_t MsgLineLen[kMaxMsgLines + 1] = {};  // [1..4]
  int32_t MsgLineCount = 0;
  int32_t MsgLog[kMsgLogSize + 1] = {};  // [1..20], newest first, 0 empty
  int32_t AutoTimer = 0;
  int32_t AnimTick = 0;

  // ---- archive indexes, read once at start-up
  std::vector<uint8_t> GrpIndex, ScrIndex, MsgIndex;

  // Windows the full-screen mode moved aside, to put back when it ends.
  std::vector<Rect> SavedWindowList;

  // ---- surfaces
  Surface BgBmp, Chara1Bmp, Chara1Mask, Chara2Bmp, Chara2Mask, PartsBmp, CompBmp;
  Surface UnderStripBmp, ScreenBmp;
  Surface FloatScreenBmp, MsgWinBmp, MsgWinMask, MsgBaseBmp, MsgBmp, FloatMsgBmp;
  Surface SelectHiBmp, FloatSelectHiBmp;
  TABitmap FadeBmp1, FadeBmp2, FadeBmp3;

  // The message font, resolved at start-up and kept for the whole run.
  MsgFontFace MsgFont;

 private:
  void EnableTimer(bool enabled);
  int32_t LineLen(int line) const;
  int32_t LogEntry(int pos) const;
  void ShowBackBuffer();
  void HideMsgWindow();
  void ShowMsgWindow();
  void DrawWaitCursor();
  void MoveInLog();
  void LeaveLogView();
  void CreateSurfaces();
};

}  // namespace torvane
