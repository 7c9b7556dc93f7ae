// Full-screen mode: the game fills the screen without a frame, and the windows
// go back to their places when it ends. The mode is kept in the system file.
#pragma once

#include <vector>

#include "core/menu_host.h"
#include "core/records.h"
#include "core/window_system.h"

namespace torvane {

class FullScreen {
 public:
  FullScreen(Records& records, WindowSystem& windows, MenuHost& menus)
      : records_(records), windows_(windows), menus_(menus) {}

  void FullModeWin();
  void ReturnFullModeWin();
  // Menu item N13: full screen on or off.
  void N13Click();

  // Our windows' places before the switch; empty outside full screen.
  std::vector<SavedWindow> SavedWindowList;

 private:
  Records& records_;
  WindowSystem& windows_;
  MenuHost& menus_;
};

}  // namespace torvane
