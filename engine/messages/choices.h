// Choices: a rendered list of up to four rows; the row under the pointer is
// highlighted, and a click or Return on it goes into GameVar[1].
#pragma once

#include "core/input_state.h"
#include "core/menu_host.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/surfaces.h"
#include "messages/message_window.h"

namespace torvane {

class Choices {
 public:
  Choices(Records& records, RunState& run, InputState& input, Surfaces& surfaces,
          MessageWindow& window, WindowSystem& windows, MenuHost& menus)
      : records_(records),
        run_(run),
        input_(input),
        s_(surfaces),
        window_(window),
        windows_(windows),
        menus_(menus) {}

  // The handlers of the two choice states.
  void DispSelect();
  void WaitSelect();

  // The keys 1-9: the next wait tick chooses that row, if the list shows it.
  void ChooseByKey(int row);
  // A game controller's stick lights the rows in turn, from the one lit
  // now, round at the ends; once the pointer moves away from where it was
  // (`pointer`, over the window the list shows in), or clicks, it leads again.
  void MoveKeyHighlight(int step, Point pointer);
  void DropKeyHighlight() { keyRow_ = 0; }
  // The row the stick lit, 0 when the pointer leads.
  int KeyRow() const { return keyRow_; }

 private:
  Records& records_;
  RunState& run_;
  InputState& input_;
  Surfaces& s_;
  MessageWindow& window_;
  WindowSystem& windows_;
  MenuHost& menus_;
  // Lit by the stick, and where the pointer was then.
  int keyRow_ = 0;
  Point keyPointer_;
  // Chosen by a key for the next wait tick; 0: none.
  int keyChoice_ = 0;
};

}  // namespace torvane
