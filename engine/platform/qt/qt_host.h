// The engine's host on Qt: the main window, the other forms, the frame timer,
// key tracking and dialogs.
#pragma once

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <set>

#include "core/host.h"
#include "form/form1.h"
#include "graphics/surface.h"
#include "platform/qt/forms.h"
#include "platform/sdl/sdl_audio_device.h"

namespace torvane {

class QtHost;

// The main window: shows what the engine drew and hands its events over.
class MainWindow : public QWidget {
 public:
  explicit MainWindow(QtHost& host);

  // The window's picture as the engine drew it.
  QImage Frame;
  // The parts of the window the engine changed since the last paint.
  QRegion OwnUpdates;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  QtHost& host_;
  bool painted_ = false;
};

class QtHost : public Host {
 public:
  // `audio` is the sound card, perhaps already being opened (Prepare).
  explicit QtHost(SdlAudioDevice& audio);
  ~QtHost() override;

  // Creates the engine and the windows in their order, running start-up.
  void Start(const std::filesystem::path& programDir);
  // The orderly end asked for by a termination signal, at any moment: no
  // question; the open dialogs end, FormClose runs once, the windows go and
  // every running event loop is left.
  void CloseBySignal();

  // ---- Host
  uint32_t TickCount() override;
  void Sleep(uint32_t ms) override;
  void ProcessMessages() override;
  void SetFrameTimer(bool enabled) override;
  void SetSoundTimer(bool enabled) override;
  void Mark(const char* step) override;
  bool KeyHeld(HostKey key) override;
  Point CursorPos(HostWindow window) override;
  void Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) override;
  void SetClientSize(int width, int height) override;
  void CreateMenus(const std::vector<MenuItemInfo>& items) override;
  void AttachMenu(PopupMenu menu) override { attachedMenu_ = menu; }
  void SetMenuChecked(MenuItem item, bool checked) override;
  void SetMenuEnabled(MenuItem item, bool enabled) override;
  void SetMenuCaption(MenuItem item, const std::string& caption) override;
  void SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) override;
  void SetSlotChecked(SlotList list, int slot, bool checked) override;
  void PopupMenuAt(PopupMenu menu, Point clientPoint) override;
  void ShowWindow(HostWindow window, bool visible) override;
  void ShowDebugWindow(bool visible) override;
  void ShowError(const std::string& text) override;
  void ShowModal(TQueryForm& form) override;
  void ShowModal(TCommentForm& form) override;
  std::string MountTable() override;
  void CloseMainWindow() override;
  bool OpenAudio(AudioSource& source) override { return audio_.OpenAudio(source); }
  void CloseAudio() override { audio_.CloseAudio(); }

  // ---- from the windows
  void KeyEvent(int qtKey, bool down);
  void ClearKeys() { held_.clear(); }
  // The pointer's screen position, kept from the windows' mouse events: asking
  // the display server every tick would cost a round trip each time.
  void PointerMoved(QPoint global) { pointer_ = global; }
  void PointerLeft();
  TForm1& Engine() { return *engine_; }
  // A right click on the main window: the attached menu, if any, at `global`.
  void OpenAttachedMenu(QPoint global);
  bool ClosingBySignal() const { return closingBySignal_; }

 private:
  void UpdateTimer();
  void TraceDraw(int y, Rect srcRect);
  void FrameTimerFired();
  // Runs a modal menu or dialog: no tick starts while it is up, as none
  // did under the menus and dialogs the game was made for.
  template <typename Fn>
  void RunModal(Fn&& fn);
  QMenu* MenuOf(PopupMenu menu);
  // Pops a menu up at `global` and runs the handler of the item chosen.
  void ExecMenu(QMenu* menu, QPoint global);

  // Outlives the engine, which closes it as it goes.
  SdlAudioDevice& audio_;
  std::unique_ptr<TForm1> engine_;
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<TForm2> form2_;
  std::unique_ptr<DebugWindowView> debugWindow_;
  std::unique_ptr<TConfigForm> configForm_;
  std::unique_ptr<QueryFormView> queryForm_;
  std::unique_ptr<CommentFormView> commentForm_;
  std::unique_ptr<QMenu> gameMenu_, titleLoadMenu_;
  std::map<MenuItem, QAction*> menuActions_;
  std::map<std::pair<SlotList, int>, QAction*> slotActions_;
  PopupMenu attachedMenu_ = PopupMenu::None;
  int modalDepth_ = 0;
  QImage floatFrame_;
  // What each window shows, in the engine's pixel format (black at first,
  // like the pictures).
  Surface mainShadow_, floatShadow_;
  QTimer frameTimer_;
  QTimer soundTimer_;
  bool timerEnabled_ = false;
  bool inTick_ = false;
  bool tickedOnce_ = false;
  enum class TraceStage { None, Picture, Done } tracing_ = TraceStage::None;
  bool closingBySignal_ = false;
  std::set<HostKey> held_;
  QPoint pointer_;
};

}  // namespace torvane
