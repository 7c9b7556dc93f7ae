// A host without a window system: a virtual clock, scripted input and dialog
// answers, and a record of everything the engine showed.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/host.h"
#include "graphics/surface.h"

namespace torvane::testing {

class TestHost : public Host {
 public:
  TestHost();

  // ---- Host
  // Each look at the clock first moves it on by ClockStepPerRead: it stands
  // for the time the engine's work between two looks takes.
  uint32_t TickCount() override {
    Now += ClockStepPerRead;
    return Now;
  }
  // Runs OnSoundTimer at every 100 ms of the virtual clock the sleep passes
  // while the sound timer is enabled.
  void Sleep(uint32_t ms) override {
    const uint32_t before = Now;
    Now += ms;
    SleptMs += ms;
    if (SoundTimer && OnSoundTimer) {
      for (uint32_t beat = before / 100 + 1; beat <= Now / 100; ++beat) OnSoundTimer();
    }
  }
  void ProcessMessages(PumpPoint where) override;
  void SetFrameTimer(bool enabled) override { FrameTimer = enabled; }
  void SetSoundTimer(bool enabled) override { SoundTimer = enabled; }
  bool KeyHeld(HostKey key) override { return HeldKeys.count(key) > 0; }
  Point CursorPos(HostWindow window) override {
    return window == HostWindow::Main ? CursorMain : CursorFloat;
  }
  void Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) override;
  void SetClientSize(int width, int height) override {
    ClientWidth = width;
    ClientHeight = height;
  }
  void CreateMenus(const std::vector<MenuItemInfo>& items) override { GameMenu = items; }
  void AttachMenu(PopupMenu menu) override { AttachedMenu = menu; }
  PopupMenu Attached() override { return AttachedMenu; }
  void SetMenuChecked(MenuItem item, bool checked) override { MenuChecked[item] = checked; }
  void SetMenuEnabled(MenuItem item, bool enabled) override { MenuEnabled[item] = enabled; }
  void SetMenuCaption(MenuItem item, const std::string& caption) override {
    MenuCaption[item] = caption;
  }
  void SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) override {
    SlotItemState& item = SlotItems[{list, slot}];
    item.Caption = caption;
    item.Enabled = enabled;
  }
  void SetSlotChecked(SlotList list, int slot, bool checked) override {
    SlotItems[{list, slot}].Checked = checked;
  }
  // Keeps a copy of the picture; an empty view leaves an empty surface.
  void SetSlotPicture(SlotList list, int slot, PixelView picture) override;
  // Records the place, runs OnPopup for the menu, then the player's choice:
  // the next of MenuChoices, if any.
  void PopupMenuAt(PopupMenu menu, Point clientPoint) override;
  void ShowWindow(HostWindow window, bool visible) override {
    (window == HostWindow::Main ? MainVisible : FloatVisible) = visible;
  }
  bool WindowVisible(HostWindow window) override {
    return window == HostWindow::Main ? MainVisible : FloatVisible;
  }
  void ShowDebugWindow(TDebugWindow&, bool visible) override { DebugVisible = visible; }
  // The windows have no frame here: a client point is the window's place
  // plus the point.
  Point ClientToScreen(HostWindow window, Point client) override {
    const Point at = PlaceOf(window);
    return {at.X + client.X, at.Y + client.Y};
  }
  void MoveWindowTo(HostWindow window, Point screen) override;
  void StartSystemMove(HostWindow window) override { SystemMoves.push_back(window); }
  bool SetWindowShape(HostWindow window, const std::vector<Rect>& rects) override {
    if (RefuseShape) return false;
    Shapes[window] = rects;
    return true;
  }
  bool TestFullScreen() override { return !RefuseFullScreen; }
  std::vector<SavedWindow> EnumWindows() override;
  void SetFullScreen(bool on) override { FullScreenOn = on; }
  void SetMainWindowFrame(WindowFrame frame) override { MainFrame = frame; }
  void CentreMainWindow() override;
  bool MoveWindow(WindowHandle window, const SavedWindow& place) override;
  // Records the text; runs EventsInDialogs first.
  void ShowError(const std::string& text, const std::string& detail) override;
  // Records the question and presses the next scripted button; runs
  // EventsInDialogs first.
  void ShowModal(TQueryForm& form) override;
  // Records what Edit1 showed, types the next of CommentAnswers and presses
  // "セーブ", or presses "中止" for an empty answer or none left; runs
  // EventsInDialogs first.
  void ShowModal(TCommentForm& form) override;
  // Runs the next of ConfigSessions (what the player does while the dialog
  // is up; its show event has run); runs EventsInDialogs first.
  void ShowModal(TConfigForm& form) override;
  std::string MountTable() override { return Mounts; }
  void CloseMainWindow() override { CloseRequests++; }
  void ShowModeMark(ModeMark mark) override { ModeMarks.push_back(mark); }
  // A sound device that plays only when the test pulls: no thread, no clock.
  bool OpenAudio(AudioSource& source) override {
    if (RefuseAudio) return false;
    Audio = &source;
    return true;
  }
  void CloseAudio() override { Audio = nullptr; }
  // The next `frames` frames of mixed sound, left and right interleaved.
  std::vector<int16_t> PullAudio(size_t frames);

  // ---- script and inspection
  uint32_t Now = 1000;
  uint32_t ClockStepPerRead = 0;
  uint64_t SleptMs = 0;
  int MessagePumps = 0;
  // The pump point of each ProcessMessages, in order.
  std::vector<PumpPoint> PumpsSeen;
  bool FrameTimer = false;
  bool SoundTimer = false;
  // What the sound timer runs; tests point it at the engine's handler.
  std::function<void()> OnSoundTimer;
  std::set<HostKey> HeldKeys;
  Point CursorMain, CursorFloat;
  int ClientWidth = 0, ClientHeight = 0;
  PopupMenu AttachedMenu = PopupMenu::Game;
  std::vector<MenuItemInfo> GameMenu;
  std::map<MenuItem, bool> MenuChecked;
  std::map<MenuItem, bool> MenuEnabled;
  std::map<MenuItem, std::string> MenuCaption;
  struct SlotItemState {
    std::string Caption = kEmptySlotCaption;
    bool Checked = false;
    bool Enabled = true;
    Surface Picture;
  };
  std::map<std::pair<SlotList, int>, SlotItemState> SlotItems;
  // Each pop-up: the menu, where it opened, and the menu attached meanwhile.
  struct Popup {
    PopupMenu Menu;
    Point At;
    PopupMenu Attached;
  };
  std::vector<Popup> Popups;
  // What opening a menu runs: the tests point it at the engine's handler.
  std::function<void(PopupMenu)> OnPopup;
  // The player's picks, one per pop-up; none left: the menu is dismissed.
  std::deque<std::function<void()>> MenuChoices;
  bool MainVisible = true, FloatVisible = false, DebugVisible = false;
  std::vector<std::string> Errors;
  // Beside each of Errors: the detail for the log line (which file, and why).
  std::vector<std::string> ErrorDetails;
  std::vector<std::string> Queries;
  std::deque<bool> QueryAnswers;  // answers to give, in order; none left: "キャンセル"
  // What each comment dialog showed in Edit1.
  std::vector<std::u16string> CommentsShown;
  // Texts to type, in order; nullopt or none left: "中止".
  std::deque<std::optional<std::u16string>> CommentAnswers;
  std::deque<std::function<void(TConfigForm&)>> ConfigSessions;
  int ConfigShown = 0;
  std::string Mounts;
  int CloseRequests = 0;
  // Every mark the main window was told to show, in order.
  std::vector<ModeMark> ModeMarks;

  // The desktop: every top-level window by handle (the main window is 1, the
  // floating one 2, others the tests add), with its outer rectangle.
  static constexpr WindowHandle kMainHandle = 1, kFloatHandle = 2;
  std::map<WindowHandle, SavedWindow> Desktop;
  Point PlaceOf(HostWindow window) {
    const SavedWindow& w = Desktop[window == HostWindow::Main ? kMainHandle : kFloatHandle];
    return {w.Left, w.Top};
  }
  std::vector<HostWindow> SystemMoves;
  std::map<HostWindow, std::vector<Rect>> Shapes;
  bool RefuseShape = false;
  bool RefuseFullScreen = false;
  bool FullScreenOn = false;
  WindowFrame MainFrame = WindowFrame::Dialog;
  // The screen CentreMainWindow centres the main window on.
  int ScreenWidth = 1280, ScreenHeight = 1024;
  // Set: no device opens, as on a machine without a sound card.
  bool RefuseAudio = false;
  AudioSource* Audio = nullptr;

  // Run once, each, by the next ProcessMessages (events "between ticks").
  std::deque<std::function<void()>> PendingEvents;
  // Run once, each, while the next dialog is open: a modal dialog runs the
  // window events too.
  std::deque<std::function<void()>> EventsInDialogs;

  // What the windows show, as the engine drew it.
  Surface MainImage, FloatImage;
  // Every drawing sent, in the window's coordinates; tests clear it.
  struct DrawCall {
    HostWindow Window;
    Rect Area;
    bool operator==(const DrawCall&) const = default;
  };
  std::vector<DrawCall> Draws;

 private:
  void RunEventsInDialog();
};

}  // namespace torvane::testing
