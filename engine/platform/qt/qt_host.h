// The engine's host on Qt: the main window, the other forms, the frame timer,
// key tracking and dialogs. Its jobs lie in a file each: the clock, timers,
// keys and drawing (qt_host.cpp), the menus (qt_host_menus.cpp), the
// windows' place, size and full screen (qt_host_windows.cpp) and the
// dialogs (qt_host_dialogs.cpp). It implements the ports the engine calls out
// through, and calls the engine only through its one door, WindowEvents.
#pragma once

#include <QAction>
#include <QFileSystemWatcher>
#include <QMargins>
#include <QMenu>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "core/event_queue.h"
#include "core/host.h"
#include "core/window_events.h"
#include "graphics/surface.h"
#include "platform/qt/engine_windows.h"
#include "platform/qt/forms.h"
#include "platform/sdl/sdl_audio_device.h"
#include "platform/sdl/sdl_gamepad.h"

namespace torvane {

class QtHost : public Host {
 public:
  // `audio` is the sound card, perhaps already being opened (Prepare).
  explicit QtHost(SdlAudioDevice& audio);
  ~QtHost() override;

  // Makes the engine behind the door, on this host.
  using EngineFactory = std::function<std::unique_ptr<WindowEvents>(Host& host)>;
  // Creates the engine and the windows in their order, running start-up.
  void Start(const EngineFactory& makeEngine);
  // The orderly end asked for by a termination signal, at any moment: no
  // question; the open dialogs end, FormClose runs once, the windows go and
  // every running event loop is left.
  void CloseBySignal();

  // ---- Host
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  void ProcessMessages(PumpPoint where) override;
  void SetFrameTimer(bool enabled) override;
  void SetSoundTimer(bool enabled) override;
  void Mark(const char* step) override;
  bool KeyHeld(HostKey key) override;
  Point CursorPos(HostWindow window) override;
  void Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) override;
  void SetClientSize(int width, int height) override;
  void CreateMenus(const std::vector<MenuItemInfo>& items) override;
  void AttachMenu(PopupMenu menu) override { attachedMenu_ = menu; }
  PopupMenu Attached() override { return attachedMenu_; }
  void SetMenuChecked(MenuItem item, bool checked) override;
  void SetMenuEnabled(MenuItem item, bool enabled) override;
  void SetMenuCaption(MenuItem item, const std::string& caption) override;
  void SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) override;
  void SetSlotChecked(SlotList list, int slot, bool checked) override;
  void SetSlotPicture(SlotList list, int slot, PixelView picture) override;
  void PopupMenuAt(PopupMenu menu, Point clientPoint) override;
  void ShowWindow(HostWindow window, bool visible) override;
  bool WindowVisible(HostWindow window) override;
  void ShowDebugWindow(TDebugWindow& form, bool visible) override;
  Point ClientToScreen(HostWindow window, Point client) override;
  void MoveWindowTo(HostWindow window, Point screen) override;
  void StartSystemMove(HostWindow window) override;
  bool SetWindowShape(HostWindow window, const std::vector<Rect>& rects) override;
  bool TestFullScreen() override;
  std::vector<SavedWindow> EnumWindows() override;
  void SetFullScreen(bool on) override;
  void SetMainWindowFrame(WindowFrame frame) override;
  void CentreMainWindow() override;
  bool MoveWindow(WindowHandle window, const SavedWindow& place) override;
  void ShowError(const std::string& text, const std::string& detail) override;
  void ShowModal(TQueryForm& form) override;
  void ShowModal(TCommentForm& form) override;
  void ShowModal(TConfigForm& form) override;
  std::string MountTable() override;
  void CloseMainWindow() override;
  void ShowModeMark(ModeMark mark) override;
  bool OpenAudio(AudioSource& source) override { return audio_.OpenAudio(source); }
  void CloseAudio() override { audio_.CloseAudio(); }

  // ---- from the windows
  void KeyEvent(int qtKey, bool down);
  void ClearKeys() { held_.clear(); }
  // The pointer's screen position, kept from the windows' mouse events: asking
  // the display server every tick would cost a round trip each time.
  void PointerMoved(QPoint global) { pointer_ = global; }
  void PointerLeft();
  // A right click on the main window: the attached menu, if any, at `global`.
  void OpenAttachedMenu(QPoint global);
  bool ClosingBySignal() const { return closingBySignal_; }
  // The close box's question, put to the engine.
  bool CloseRequested() { return events_.CloseRequested(); }
  // The main window's size or state changed: a size the player chose is
  // kept for the next start.
  void MainWindowResized();
  // Writes the kept size to the player's settings.
  void SaveWindowSettings();

 private:
  void UpdateTimer();
  // Author mode: the game folder is watched, and a change to it is handed
  // to the engine between two ticks once the writes have settled.
  void WatchDataFiles();
  void DataFilesChanged();
  void TraceDraw(int y, Rect srcRect);
  void FrameTimerFired();
  // Runs a modal menu or dialog: no tick starts while it is up, as none
  // did under the menus and dialogs the game was made for.
  template <typename Fn>
  void RunModal(Fn&& fn);
  QMenu* MenuOf(PopupMenu menu);
  // Runs the window events (not the player's) until `done` holds, for at
  // most kSettleMs: the window manager answers a request in its own time.
  static constexpr int kSettleMs = 500;
  template <typename Done>
  void Settle(Done&& done);
  // A dialog's widget, made on its first use once start-up has reached the
  // dialogs; null before that.
  template <typename View, typename... Args>
  View* Dialog(std::unique_ptr<View>& view, Args&... args);
  // Shows the settings dialog with the frame loop going on behind it.
  void RunConfig(TConfigForm& form);
  QWidget* WidgetOf(HostWindow window);
  // Whether the windows may still change: not once the close has begun.
  bool Closing() const;
  // Pops a menu up at `global` and runs the handler of the item chosen.
  void ExecMenu(QMenu* menu, QPoint global);

  // Outlives the engine, which closes it as it goes.
  SdlAudioDevice& audio_;
  std::unique_ptr<WindowEvents> engine_;
  // Everything the windows, menus, dialogs, timers and pads tell the engine
  // goes through here, to be taken at the engine's pump points.
  EventQueue events_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<Form2View> form2_;
  std::unique_ptr<DebugWindowView> debugWindow_;
  std::unique_ptr<ConfigFormView> configForm_;
  std::unique_ptr<QueryFormView> queryForm_;
  std::unique_ptr<CommentFormView> commentForm_;
  // Given to a slot list once one of its items shows a save's picture: room
  // for pictures that can be told apart. A list without any keeps its style.
  std::unique_ptr<QStyle> slotMenuStyle_;
  std::unique_ptr<QMenu> gameMenu_, titleLoadMenu_;
  std::map<MenuItem, QAction*> menuActions_;
  std::map<std::pair<SlotList, int>, QAction*> slotActions_;
  std::map<SlotList, QMenu*> slotMenus_;
  PopupMenu attachedMenu_ = PopupMenu::None;
  int modalDepth_ = 0;
  QTimer frameTimer_;
  QTimer soundTimer_;
  // Made only in author mode: a player's game watches nothing.
  std::unique_ptr<QFileSystemWatcher> dataWatcher_;
  QTimer dataSettle_;
  bool dataWatchAsked_ = false;
  // The floating window's key poll, running while that window is shown.
  QTimer timer1_;
  // Game controllers, polled about once a frame of the screen while one is
  // plugged in; without, only now and then for one to arrive.
  static constexpr int kPadPollMs = 16;
  static constexpr int kPadWatchMs = 250;
  SdlGamepad gamepad_;
  QTimer padTimer_;
  bool fullScreen_ = false;
  // The main window's size as the player made it, outside full screen, and
  // whether it was maximised. Sizes seen while full screen is being left
  // are the screen's, not the player's.
  QSize windowSize_;
  bool windowMaximized_ = false;
  bool leavingFullScreen_ = false;
  // The settings dialog asked for during a tick, opened once it is over.
  TConfigForm* pendingConfig_ = nullptr;
  // Each recorded window's frame around its client area.
  std::map<WindowHandle, QMargins> frames_;
  // Start-up has come to the debug window and the dialogs.
  bool dialogsReady_ = false;
  bool timerEnabled_ = false;
  bool inTick_ = false;
  bool tickedOnce_ = false;
  enum class TraceStage { None, Picture, Done } tracing_ = TraceStage::None;
  bool closingBySignal_ = false;
  std::set<HostKey> held_;
  QPoint pointer_;
  // The last answer of CursorPos for each window: a tick asks for both, and
  // the mapping walks Qt's window transforms while the pointer and the
  // windows mostly stand still.
  struct CursorAnswer {
    QPoint Pointer;
    QRect Geometry;
    QSize Picture;
    QPoint Client;
  };
  std::optional<CursorAnswer> cursorAnswers_[2];
};

template <typename Fn>
void QtHost::RunModal(Fn&& fn) {
  {
    const EventQueue::Modal modal(events_);
    ++modalDepth_;
    fn();
    --modalDepth_;
  }
  UpdateTimer();
}

}  // namespace torvane
