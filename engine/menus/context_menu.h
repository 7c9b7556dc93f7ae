// ContextMenu: the game menu a right click opens while a page or a choice
// waits: its items, what opening it refreshes, and hiding the message window.
#pragma once

#include <vector>

#include "core/menu_host.h"
#include "core/records.h"
#include "core/run_state.h"
#include "messages/message_window.h"

namespace torvane {

class ContextMenu {
 public:
  ContextMenu(Records& records, RunState& run, MessageWindow& window, MenuHost& menus)
      : records_(records), run_(run), window_(window), menus_(menus) {}

  // The items of PopupMenu1, in display order.
  static std::vector<MenuItemInfo> Items();
  // Hands the items to the host, detached.
  void CreatePopupMenu1();

  // Runs each time the menu opens.
  void PopupMenu1Popup();
  // Hides the message window to show the whole scene, or brings it back.
  void N1Click();

 private:
  Records& records_;
  RunState& run_;
  MessageWindow& window_;
  MenuHost& menus_;
};

}  // namespace torvane
