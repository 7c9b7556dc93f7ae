#include "menus/context_menu.h"

namespace torvane {

namespace {

constexpr const char* kHideMsgWindow = "メッセージウィンドウの消去";
constexpr const char* kShowMsgWindow = "メッセージウィンドウの表示";

}  // namespace

std::vector<MenuItemInfo> ContextMenu::Items() {
  const auto item = [](MenuItem id, const char* caption, bool checkable = false) {
    return MenuItemInfo{id, caption, false, checkable, SlotList::None};
  };
  const auto separator = [](MenuItem id) {
    return MenuItemInfo{id, "", true, false, SlotList::None};
  };
  return {
      item(MenuItem::N2, "メッセージスキップ"),
      item(MenuItem::N3, "既読メッセージスキップ"),
      item(MenuItem::N4, "メッセージ自動進行", true),
      item(MenuItem::N1, kHideMsgWindow),
      item(MenuItem::N14, "メッセージウィンドウのフロート化", true),
      separator(MenuItem::N5),
      {MenuItem::pm1Save, "ＳＡＶＥ", false, false, SlotList::pm1Save},
      {MenuItem::pm1Load, "ＬＯＡＤ", false, false, SlotList::pm1Load},
      separator(MenuItem::N8),
      item(MenuItem::N13, "フルスクリーン", true),
      item(MenuItem::N9, "オプション"),
      separator(MenuItem::N10),
      item(MenuItem::N11, "タイトルへ戻る"),
      item(MenuItem::N12, "終了"),
  };
}

void ContextMenu::CreatePopupMenu1() {
  menus_.CreateMenus(Items());
  menus_.AttachMenu(PopupMenu::None);
}

void ContextMenu::PopupMenu1Popup() {
  // Opening the menu always stops auto-advance.
  run_.AutoMode = 0;
  menus_.SetMenuChecked(MenuItem::N4, false);
  menus_.SetMenuChecked(MenuItem::N14, records_.SystemState.FloatMode != 0);
  menus_.SetMenuChecked(MenuItem::N13, records_.SystemState.FullScreen != 0);
  menus_.SetMenuCaption(MenuItem::N1, window_.MsgWinVisible ? kHideMsgWindow : kShowMsgWindow);
}

void ContextMenu::N1Click() {
  // As Space in a wait state, but a menu choice leaves no key to guard against.
  if (window_.MsgWinVisible) {
    window_.HideMsgWindow(false);
  } else {
    window_.ShowMsgWindow(false);
  }
}

}  // namespace torvane
