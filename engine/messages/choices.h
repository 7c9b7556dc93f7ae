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

 private:
  Records& records_;
  RunState& run_;
  InputState& input_;
  Surfaces& s_;
  MessageWindow& window_;
  WindowSystem& windows_;
  MenuHost& menus_;
};

}  // namespace torvane
