#include "menus/context_menu.h"

namespace torvane {

namespace {

constexpr const char* kHideMsgWindow = "メッセージウィンドウの消去";
constexpr const char* kShowMsgWindow = "メッセージウィンドウの表示";

}  // namespace

ContextMenu::ContextMenu(const GameMenuTargets& targets) : t_(targets) {
  const auto command = [](MenuItem id, const char* caption) {
    return MenuItemInfo{id, caption, false, false, SlotList::None};
  };
  const auto check = [](MenuItem id, const char* caption) {
    return MenuItemInfo{id, caption, false, true, SlotList::None};
  };
  const auto separator = [](MenuItem id) {
    return MenuItemInfo{id, "", true, false, SlotList::None};
  };
  const auto slots = [](MenuItem id, const char* caption, SlotList list) {
    return MenuItemInfo{id, caption, false, false, list};
  };
  entries_ = {
      // N2Click, N3Click: skip every page, or only the pages already read.
      {command(MenuItem::Skip, "メッセージスキップ"), [this] { t_.window.StartSkip(false); }},
      {command(MenuItem::ReadSkip, "既読メッセージスキップ"),
       [this] { t_.window.StartSkip(true); }},
      // N4Click
      {check(MenuItem::AutoAdvance, "メッセージ自動進行"), [this] { t_.window.ToggleAutoMode(); }},
      {command(MenuItem::ToggleMessageWindow, kHideMsgWindow), [this] { N1Click(); }},
      {check(MenuItem::FloatWindow, "メッセージウィンドウのフロート化"),
       [this] { t_.floatWindow.N14Click(); }},
      {separator(MenuItem::SeparatorModes), nullptr},
      {slots(MenuItem::Save, "ＳＡＶＥ", SlotList::Save), nullptr},
      {slots(MenuItem::Load, "ＬＯＡＤ", SlotList::Load), nullptr},
      {separator(MenuItem::SeparatorSlots), nullptr},
      {check(MenuItem::FullScreen, "フルスクリーン"), [this] { t_.fullScreen.N13Click(); }},
      // N9Click: the settings dialog, modal; the frame loop goes on meanwhile.
      {command(MenuItem::Options, "オプション"),
       [this] {
         // The show event loads the controls as the dialog opens.
         t_.configForm.FormShow();
         t_.dialogs.ShowModal(t_.configForm);
       }},
      {separator(MenuItem::SeparatorOptions), nullptr},
      {command(MenuItem::ReturnToTitle, "タイトルへ戻る"), [this] { t_.titleMenu.N11Click(); }},
      // N12Click: asks the main window to close, which asks its question.
      {command(MenuItem::Quit, "終了"), [this] { t_.windows.CloseMainWindow(); }},
  };
}

void ContextMenu::CreatePopupMenu1() {
  std::vector<MenuItemInfo> items;
  items.reserve(entries_.size());
  for (const GameMenuEntry& entry : entries_) items.push_back(entry.Info);
  t_.menus.CreateMenus(items);
  t_.menus.AttachMenu(PopupMenu::None);
}

void ContextMenu::PopupMenu1Popup() {
  // Opening the menu always stops auto-advance.
  t_.run.AutoMode = 0;
  t_.menus.SetMenuChecked(MenuItem::AutoAdvance, false);
  t_.menus.SetMenuChecked(MenuItem::FloatWindow, t_.records.SystemState.FloatMode != 0);
  t_.menus.SetMenuChecked(MenuItem::FullScreen, t_.records.SystemState.FullScreen != 0);
  t_.menus.SetMenuCaption(MenuItem::ToggleMessageWindow,
                          t_.window.MsgWinVisible ? kHideMsgWindow : kShowMsgWindow);
}

void ContextMenu::Pick(MenuItem item) {
  for (const GameMenuEntry& entry : entries_) {
    if (entry.Info.Item == item) {
      if (entry.Handler) entry.Handler();
      return;
    }
  }
}

void ContextMenu::N1Click() {
  // As Space in a wait state, but a menu choice leaves no key to guard against.
  if (t_.window.MsgWinVisible) {
    t_.window.HideMsgWindow(false);
  } else {
    t_.window.ShowMsgWindow(false);
  }
}

}  // namespace torvane
