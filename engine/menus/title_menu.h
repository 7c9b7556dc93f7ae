// TitleMenu: the screen between games, six buttons over the title picture,
// and the way back to it from a game.
#pragma once

#include "core/dialog_host.h"
#include "core/input_state.h"
#include "core/menu_host.h"
#include "core/query_form.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/layers.h"
#include "graphics/surfaces.h"
#include "graphics/transition.h"
#include "messages/float_window.h"
#include "messages/message_log.h"
#include "script/script_runner.h"
#include "sound/sound.h"

namespace torvane {

// The title's buttons, numbered from the top; 0 is none.
enum TitleButton : int {
  kNoTitleButton = 0,
  kNewGameButton = 1,
  kLoadButton = 2,
  kCgAlbumButton = 3,
  kSceneAlbumButton = 4,
  kMusicAlbumButton = 5,
  kQuitButton = 6,
};

// The title's pictures and music.
constexpr int kTitleGraphic = 21;
constexpr int kTitlePartsGraphic = 22;
constexpr int kTitleBgm = 1;
constexpr int32_t kTitleFadeMs = 500;

struct TitleMenuTargets {
  Records& records;
  RunState& run;
  InputState& input;
  Surfaces& surfaces;
  Layers& layers;
  Transition& transition;
  Sound& sound;
  MessageLog& log;
  ScriptRunner& script;
  TQueryForm& queryForm;
  WindowSystem& windows;
  MenuHost& menus;
  DialogHost& dialogs;
  // Put back to its empty frame at its place as a game starts.
  FloatWindow& floatWindow;
};

class TitleMenu {
 public:
  explicit TitleMenu(const TitleMenuTargets& targets) : t_(targets) {}

  // The button under a client point of the main window.
  static int FindTitleButton(Point p);

  // State 0x700101: builds the title screen and fades into it.
  void DispTitleMenu();
  // State 0x700102: highlights the button under the pointer and acts on a
  // click.
  void WaitTitleMenu();
  // "タイトルへ戻る": after the question, back to script 1 at TITLE in
  // silence.
  void N11Click();
  // The new-game button: the game starts after the title-menu instruction.
  void NewGame();
  // Up and Down (or a game controller's stick) light the buttons in turn,
  // from the one lit now, round at the ends. `pointer` is where the pointer
  // is: once it moves away from there, or clicks, it lights again.
  void MoveKeyHighlight(int step, Point pointer);
  void DropKeyHighlight() { keyButton_ = kNoTitleButton; }
  // The button the keys lit, kNoTitleButton when the pointer leads.
  int KeyButton() const { return keyButton_; }
  // Presses the button the keys lit in the next wait tick (a controller's A).
  void PressKeyButton() { pressKeyButton_ = keyButton_ != kNoTitleButton; }
  // Forgets what the title last showed, so that the next wait tick draws it
  // whole; every tick of another state does.
  void InvalidateTitle() { shownButton_ = -1; }

 private:
  // The button lit on the window (kNoTitleButton: none), -1 when unknown.
  int shownButton_ = -1;
  // Lit by the keys, and where the pointer was then.
  int keyButton_ = kNoTitleButton;
  Point keyPointer_;
  bool pressKeyButton_ = false;
  TitleMenuTargets t_;
};

}  // namespace torvane
