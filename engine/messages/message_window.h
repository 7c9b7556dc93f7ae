// MessageWindow: pages of "MSG.dat" rendered into the message window, typed
// out cell by cell, then waiting for the player, with skip, auto-advance,
// hiding and paging back through the log.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_files.h"
#include "core/input_state.h"
#include "core/layout.h"
#include "core/menu_host.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/surfaces.h"
#include "messages/message_log.h"
#include "sound/sound.h"
#include "text/msg_font.h"

namespace torvane {

class MessageWindow {
 public:
  MessageWindow(Records& records, RunState& run, InputState& input, GameFiles& files,
                Surfaces& surfaces, MessageLog& log, Sound& sound, WindowSystem& windows,
                MenuHost& menus)
      : records_(records),
        run_(run),
        input_(input),
        files_(files),
        s_(surfaces),
        log_(log),
        sound_(sound),
        windows_(windows),
        menus_(menus) {}

  // Reads page `msgNo` of "MSG.dat" into MsgLineLen and MsgLineCount and
  // returns its lines in CP932. Throws EngineFault naming the message for
  // index data outside the file's limits, and for file errors.
  std::vector<std::string> ReadMsgPage(int msgNo);
  // Renders a page into MsgBmp and FloatMsgBmp (0: the empty window).
  void CreateMessage(int msgNo);
  // Renders a choice list, and its highlighted rows into the Hi surfaces.
  void CreateSelect(int msgNo);
  // Starts typing out a page just created.
  void BeginPage();

  // The handlers of the two message states.
  void DispMessage();
  // Shows the whole page just created at once and waits: what holding Ctrl
  // or Return while a page types out does.
  void ShowWholePage();
  void WaitMessage();

  // What the skip and auto-advance menu items do.
  void StartSkip(bool readOnly);
  void ToggleAutoMode();

  // Hides the window to show the whole scene, or shows it again. The Space
  // key guards itself from acting again at once; the menu item needs no guard.
  void HideMsgWindow(bool guardKeys = true);
  void ShowMsgWindow(bool guardKeys = true);

  // Forgets what the waiting page last showed, so that the next wait tick
  // draws the window whole. Whatever draws over a waiting page calls it;
  // every tick that is not a wait tick does.
  void InvalidateWait() { shown_.Valid = false; }

  uint8_t MsgWinVisible = 0;
  int32_t RevealCol = 0, RevealLine = 0;
  int32_t MsgLineLen[layout::kMaxMsgLines + 1] = {};  // [1..4]
  int32_t MsgLineCount = 0;
  // The message font, resolved at start-up and kept for the whole run.
  MsgFontFace MsgFont;

 private:
  int32_t LineLen(int line) const;
  void ShowBackBuffer();
  void DrawWaitCursor();
  void LeaveLogView();
  // The wait marker's frame for the sound timer's count now; and the same,
  // or -1 when the waiting page shows no marker.
  int32_t AnimFrame() const;
  int32_t MarkerFrame() const;

  // What the last wait tick left on the window: a tick that would show the
  // same sends nothing, and one where only the marker moved sends its square.
  struct WaitPicture {
    bool Valid = false;
    bool Floating = false, Visible = false;
    int32_t Frame = -1;
  };
  WaitPicture shown_;

  Records& records_;
  RunState& run_;
  InputState& input_;
  GameFiles& files_;
  Surfaces& s_;
  MessageLog& log_;
  Sound& sound_;
  WindowSystem& windows_;
  MenuHost& menus_;
};

}  // namespace torvane
