// The pop-up menus: the engine names menus and items by id and says what each
// item shows; the host owns the widgets, shows them and reports the choice.
#pragma once

#include <string>
#include <vector>

#include "core/geometry.h"

namespace torvane {

// The menu a right click on the main window opens.
enum class PopupMenu { None, Game, TitleLoad };

// The items of the game menu, in display order. The comment after each gives
// the item's name in the menu's original design, which its handler keeps
// (N13Click and so on).
enum class MenuItem {
  Skip,                 // N2
  ReadSkip,             // N3
  AutoAdvance,          // N4
  ToggleMessageWindow,  // N1
  FloatWindow,          // N14
  SeparatorModes,       // N5
  Save,                 // pm1Save, the submenu of save slots
  Load,                 // pm1Load, the submenu of load slots
  SeparatorSlots,       // N8
  FullScreen,           // N13
  Options,              // N9
  SeparatorOptions,     // N10
  ReturnToTitle,        // N11
  Quit,                 // N12
};

// The lists of the 30 slots: the game menu's two submenus (pm1Save, pm1Load)
// and the title's load menu (PopupMenu2). A slot item is named by its list and
// its slot number (its Tag), 1..30.
enum class SlotList { None, Save, Load, TitleLoad };
constexpr int kSlotItemCount = 30;
constexpr const char* kEmptySlotCaption = "- セーブされていません -";

// One item of the game menu as the engine defines it.
struct MenuItemInfo {
  MenuItem Item;
  std::string Caption;  // shown as written: no access keys are made from it
  bool Separator = false;
  bool Checkable = false;
  // A submenu of slot items, or None.
  SlotList Slots = SlotList::None;
};

class MenuHost {
 public:
  virtual ~MenuHost() = default;
  // Makes the game menu from `items`, in order, and the slot lists, each
  // with its 30 items captioned kEmptySlotCaption. Once, at start-up.
  virtual void CreateMenus(const std::vector<MenuItemInfo>& items) = 0;
  virtual void AttachMenu(PopupMenu menu) = 0;
  virtual void SetMenuChecked(MenuItem item, bool checked) = 0;
  virtual void SetMenuEnabled(MenuItem item, bool enabled) = 0;
  virtual void SetMenuCaption(MenuItem item, const std::string& caption) = 0;
  virtual void SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) = 0;
  virtual void SetSlotChecked(SlotList list, int slot, bool checked) = 0;
  // Pops `menu` up with its top-left corner at a client point of the main
  // window and returns once it has closed and the chosen item's handler has
  // run.
  virtual void PopupMenuAt(PopupMenu menu, Point clientPoint) = 0;
};

// The game menu while a page or a choice waits: saving and loading are not
// offered during a scene replay.
inline void AttachGameMenu(MenuHost& menus, bool sceneReplay) {
  menus.AttachMenu(PopupMenu::Game);
  menus.SetMenuEnabled(MenuItem::Save, !sceneReplay);
  menus.SetMenuEnabled(MenuItem::Load, !sceneReplay);
}

}  // namespace torvane
