// ContextMenu: the game menu a right click opens while a page or a choice
// waits. One table holds each item's id, caption and handler; opening the
// menu refreshes its checks, and one item hides the message window.
#pragma once

#include <functional>
#include <vector>

#include "core/config_form.h"
#include "core/dialog_host.h"
#include "core/menu_host.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/full_screen.h"
#include "menus/title_menu.h"
#include "messages/float_window.h"
#include "messages/message_window.h"

namespace torvane {

// Where the items of the game menu lead.
struct GameMenuTargets {
  Records& records;
  RunState& run;
  MessageWindow& window;
  FloatWindow& floatWindow;
  FullScreen& fullScreen;
  TitleMenu& titleMenu;
  TConfigForm& configForm;
  MenuHost& menus;
  DialogHost& dialogs;
  WindowSystem& windows;
};

// One row of the game menu: what the host shows, and what choosing it does
// (nothing for the separators and the two slot submenus, whose slot items
// have handlers of their own).
struct GameMenuEntry {
  MenuItemInfo Info;
  std::function<void()> Handler;
};

class ContextMenu {
 public:
  explicit ContextMenu(const GameMenuTargets& targets);
  ContextMenu(const ContextMenu&) = delete;
  ContextMenu& operator=(const ContextMenu&) = delete;

  // The items, in display order.
  const std::vector<GameMenuEntry>& Entries() const { return entries_; }
  // Hands the items to the host, detached (PopupMenu1's creation).
  void CreatePopupMenu1();

  // Runs each time the menu opens.
  void PopupMenu1Popup();
  // Runs the handler of the item chosen.
  void Pick(MenuItem item);
  // Hides the message window to show the whole scene, or brings it back.
  void N1Click();

 private:
  GameMenuTargets t_;
  std::vector<GameMenuEntry> entries_;
};

}  // namespace torvane
