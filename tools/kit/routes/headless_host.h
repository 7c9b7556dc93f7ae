// The machine as the route explorer gives it to the engine: no window, no
// sound, no clock of its own. Time moves only when the engine sleeps or the
// explorer moves it on, so waits, fades and pages take no time at all.
#pragma once

#include <string>
#include <vector>

#include "core/host.h"

namespace torvane::kit {

class HeadlessHost : public Host {
 public:
  uint32_t TickCount() override { return Now; }
  void Sleep(uint32_t ms) override { Now += ms; }
  void SetFrameTimer(bool) override {}
  // The explorer never runs the sound timer: what it counts (the wait
  // marker, auto-advance) never decides where a script goes.
  void SetSoundTimer(bool) override {}
  bool KeyHeld(HostKey) override { return false; }
  Point CursorPos(HostWindow window) override {
    return window == HostWindow::Main ? CursorMain : CursorFloat;
  }
  void ProcessMessages(PumpPoint) override {}
  void Draw(HostWindow, int, int, PixelView, Rect) override {}
  void SetClientSize(int, int) override {}
  void ShowWindow(HostWindow, bool) override {}
  bool WindowVisible(HostWindow) override { return false; }
  void ShowDebugWindow(TDebugWindow&, bool) override {}
  Point ClientToScreen(HostWindow, Point client) override { return client; }
  void MoveWindowTo(HostWindow, Point) override {}
  void StartSystemMove(HostWindow) override {}
  bool SetWindowShape(HostWindow, const std::vector<Rect>&) override { return true; }
  bool TestFullScreen() override { return false; }
  std::vector<SavedWindow> EnumWindows() override { return {}; }
  void SetFullScreen(bool) override {}
  void SetMainWindowFrame(WindowFrame) override {}
  void CentreMainWindow() override {}
  bool MoveWindow(WindowHandle, const SavedWindow&) override { return false; }
  void CloseMainWindow() override {}
  void ShowModeMark(ModeMark) override {}
  void AttachMenu(PopupMenu) override {}
  PopupMenu Attached() override { return PopupMenu::None; }
  void CreateMenus(const std::vector<MenuItemInfo>&) override {}
  void SetMenuChecked(MenuItem, bool) override {}
  void SetMenuEnabled(MenuItem, bool) override {}
  void SetMenuCaption(MenuItem, const std::string&) override {}
  void SetSlotItem(SlotList, int, const std::string&, bool) override {}
  void SetSlotChecked(SlotList, int, bool) override {}
  // No menu is ever chosen from: the explorer takes the script's paths only.
  void PopupMenuAt(PopupMenu, Point) override {}
  void ShowError(const std::string& text, const std::string&) override { Errors.push_back(text); }
  // No dialog is ever answered "ＯＫ": nothing the explorer does closes the game.
  void ShowModal(TQueryForm&) override {}
  void ShowModal(TCommentForm&) override {}
  void ShowModal(TConfigForm&) override {}
  std::string MountTable() override { return {}; }
  // A device that takes the mixer and never pulls from it: no sound is mixed
  // at all, which costs nothing, and the scripts cannot tell.
  bool OpenAudio(AudioSource&) override { return true; }
  void CloseAudio() override {}

  uint32_t Now = 0;
  Point CursorMain, CursorFloat;
  // Every error box the engine showed, in order.
  std::vector<std::string> Errors;
};

}  // namespace torvane::kit
