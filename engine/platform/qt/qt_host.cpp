#include "platform/qt/qt_host.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/layout.h"
#include "platform/qt/start_trace.h"

namespace torvane {

namespace {

// Copies a rectangle of an engine surface into a window picture, touching
// only what changed. The picture keeps the engine's own pixel layout (blue,
// green, red), so it is the only copy of what the window shows: unchanged
// rows are found with a plain memcmp against it, and the engine's redrawing
// of whole screens while it waits reaches neither the picture nor the
// display server. Returns the rectangle that changed.
QRect CopyChanged(QImage& image, int x, int y, PixelView src, Rect r) {
  if (!ClipCopy(r, x, y, src.Width(), src.Height(), image.width(), image.height())) return {};

  const int bpp = src.BytesPerPixel();
  const size_t rowBytes = static_cast<size_t>(r.Width) * 3;
  std::vector<uint8_t> packed(bpp == 3 ? 0 : rowBytes);
  QRect changed;
  for (int row = 0; row < r.Height; ++row) {
    const uint8_t* s = src.Row(r.Top + row) + r.Left * bpp;
    if (bpp != 3) {
      for (int col = 0; col < r.Width; ++col) std::memcpy(&packed[col * 3], s + col * bpp, 3);
      s = packed.data();
    }
    uint8_t* d = image.scanLine(y + row) + x * 3;
    if (std::memcmp(s, d, rowBytes) == 0) continue;
    int first = 0, last = r.Width - 1;
    while (std::memcmp(s + first * 3, d + first * 3, 3) == 0) ++first;
    while (std::memcmp(s + last * 3, d + last * 3, 3) == 0) --last;
    std::memcpy(d + first * 3, s + first * 3, static_cast<size_t>(last - first + 1) * 3);
    changed |= QRect(x + first, y + row, last - first + 1, 1);
  }
  return changed;
}

// A caption as written: "&" would otherwise mark an access key and a tab
// would start a shortcut text.
// The slot lists' pictures as large as the screen allows while the 30 items
// still fit on it: at least the usual icon size, at most half the picture.
class SlotMenuStyle : public QProxyStyle {
 public:
  static constexpr int kRowMargin = 8;
  static constexpr int kLargestSide = 80;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int usual = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric != PM_SmallIconSize) return usual;
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen) return usual;
    const int row = screen->availableGeometry().height() / (kSlotItemCount + 1);
    return std::clamp(row - kRowMargin, usual, std::max(usual, kLargestSide));
  }
};

QString MenuText(const std::string& caption) {
  QString text = QString::fromStdString(caption);
  text.replace('&', "&&");
  text.replace('\t', ' ');
  return text;
}

// What an action stands for: a game menu item, or a slot item of a list.
constexpr int kSlotListBase = 1000;
int SlotData(SlotList list, int slot) {
  return kSlotListBase * static_cast<int>(list) + slot;
}

// The player's own settings of this program: a file in the user's
// configuration folder, apart from the installation's.
std::unique_ptr<QSettings> PlayerSettings() {
  auto settings = std::make_unique<QSettings>(QSettings::UserScope, "Torvane", "Torvane");
  settings->setFallbacksEnabled(false);
  return settings;
}

constexpr const char* kWindowSizeKey = "window/size";
constexpr const char* kWindowMaximizedKey = "window/maximized";

}  // namespace

// ---------------------------------------------------------------- QtHost

QtHost::QtHost(SdlAudioDevice& audio) : audio_(audio) {
  frameTimer_.setInterval(0);
  QObject::connect(&frameTimer_, &QTimer::timeout, [this] { FrameTimerFired(); });
  timer1_.setInterval(kFloatKeysTimerMs);
  QObject::connect(&timer1_, &QTimer::timeout,
                   [this] { events_.TimerFired(EngineTimer::FloatKeys); });
  padTimer_.setInterval(kPadWatchMs);
  QObject::connect(&padTimer_, &QTimer::timeout, [this] {
    if (!engine_ || Closing()) return;
    // The pads are looked for at the first watch, not before: a start
    // reaches its first page without SDL's device search.
    if (!gamepad_.Open()) {
      padTimer_.stop();
      return;
    }
    // Under a menu or a dialog, or with another program active, the pads
    // only let go of what they held.
    const bool presses =
        modalDepth_ == 0 && QGuiApplication::applicationState() == Qt::ApplicationActive;
    gamepad_.Poll(events_, presses);
    const int interval = gamepad_.HasPads() ? kPadPollMs : kPadWatchMs;
    if (padTimer_.interval() != interval) padTimer_.setInterval(interval);
  });
  soundTimer_.setInterval(kSoundTimerMs);
  QObject::connect(&soundTimer_, &QTimer::timeout, [this] {
    events_.TimerFired(EngineTimer::Sound);
    if (debugWindow_) debugWindow_->Mirror();
  });
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [this](Qt::ApplicationState) {
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) {
      held_.clear();
    } else {
      TraceMark("application active");
    }
    UpdateTimer();
  });
}

QtHost::~QtHost() = default;

void QtHost::Mark(const char* step) {
  TraceMark(step);
}

void QtHost::TraceDraw(int y, Rect srcRect) {
  // The first picture, and the first character cell typed into the message
  // window: the first page's text.
  if (tracing_ == TraceStage::None) {
    TraceMark("first picture drawn");
    tracing_ = TraceStage::Picture;
  }
  if (y >= layout::kMsgTop && srcRect.Height <= layout::kCell) {
    TraceMark("first page text drawn");
    tracing_ = TraceStage::Done;
  }
}

void QtHost::Start(const EngineFactory& makeEngine) {
  engine_ = makeEngine(*this);
  events_.SetEngine(engine_.get());
  main_ = std::make_unique<MainWindow>(*this, events_);
  // Made before start-up runs, so that all it draws lands; its own start-up
  // comes after the main form's.
  form2_ = std::make_unique<Form2View>(*this, events_);
  events_.Created(HostWindow::Main);
  if (closingBySignal_) return;  // during a start-up error box
  events_.Created(HostWindow::Float);
  if (closingBySignal_) return;
  // The debug window and the dialogs come next; their widgets are made the
  // first time each shows (Dialog), as most starts never open one.
  dialogsReady_ = true;
  if (fullScreen_) {
    main_->showFullScreen();
  } else if (windowMaximized_) {
    // Asked for before the window maps: the window manager maximises it as
    // it appears.
    main_->showMaximized();
  } else {
    main_->show();
    CentreOnScreen(main_.get());
  }
  main_->activateWindow();
  TraceMark("window shown");
  padTimer_.start();
  pointer_ = QCursor::pos();
}

void QtHost::CloseBySignal() {
  // Once: a second signal during the close changes nothing.
  if (closingBySignal_) return;
  SaveWindowSettings();
  closingBySignal_ = true;
  // The orderly close, without the question: Save00.dat is written here,
  // whatever dialog is open or however deep in a tick the signal came.
  events_.DeliverNow(events::Close{});
  // End the open dialogs (the close question, an error box): their modal
  // loops return into code that finds the engine closed. No new one opens.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible()) {
      dialog->reject();
    }
  }
  for (QWidget* window : QApplication::topLevelWidgets()) window->hide();
  // Leaves every event loop running now; one not started yet is not started
  // (see main).
  QCoreApplication::exit(0);
}

uint32_t QtHost::TickCount() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return static_cast<uint32_t>(clock.elapsed());
}

void QtHost::Sleep(uint32_t ms) {
  QThread::msleep(ms);
}

void QtHost::ProcessMessages(PumpPoint where) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  events_.Pump(where);
}

void QtHost::SetFrameTimer(bool enabled) {
  // Every tick switches the timer off and on again; only the flag changes
  // then. A timer left off is stopped the next time it fires.
  timerEnabled_ = enabled;
  if (enabled) UpdateTimer();
}

void QtHost::FrameTimerFired() {
  if (!timerEnabled_ || QGuiApplication::applicationState() != Qt::ApplicationActive) {
    frameTimer_.stop();
    return;
  }
  if (inTick_ || modalDepth_ > 0) {
    // The tick's own message processing, or a menu or dialog is up: the
    // timer stays quiet until the tick ends or the modal loop returns.
    frameTimer_.stop();
    return;
  }
  if (!tickedOnce_) TraceMark("first tick");
  tickedOnce_ = true;
  inTick_ = true;
  events_.TimerFired(EngineTimer::Frame);
  inTick_ = false;
  if (!std::exchange(dataWatchAsked_, true)) WatchDataFiles();
  // The debug window shows what this tick's SetDebugInfo left in its form.
  if (debugWindow_) debugWindow_->Mirror();
  if (TConfigForm* form = std::exchange(pendingConfig_, nullptr)) {
    if (!engine_->Closed() && !closingBySignal_) RunConfig(*form);
  }
}

void QtHost::WatchDataFiles() {
  const std::vector<std::filesystem::path> watched = engine_->DataFilesToWatch();
  if (watched.empty()) return;
  dataWatcher_ = std::make_unique<QFileSystemWatcher>();
  // The folder sees a build rename a new file over each old one; a watch on
  // each file sees one written over in place. A file's watch ends with the
  // file it named, so the files are watched again after every change.
  const auto watch = [this, watched] {
    QStringList paths;
    for (const auto& p : watched) {
      if (std::filesystem::exists(p)) paths << QString::fromStdString(p.string());
    }
    dataWatcher_->addPaths(paths);
  };
  watch();
  // A build writes its files one after another; they are read once it is done.
  constexpr int kSettleMs = 30;
  dataSettle_.setSingleShot(true);
  dataSettle_.setInterval(kSettleMs);
  QObject::connect(&dataSettle_, &QTimer::timeout, [this, watch] {
    watch();
    DataFilesChanged();
  });
  QObject::connect(dataWatcher_.get(), &QFileSystemWatcher::directoryChanged,
                   [this](const QString&) { dataSettle_.start(); });
  QObject::connect(dataWatcher_.get(), &QFileSystemWatcher::fileChanged,
                   [this](const QString&) { dataSettle_.start(); });
}

void QtHost::DataFilesChanged() {
  if (!engine_ || engine_->Closed() || closingBySignal_) return;
  // Taken between two ticks only, and not under a menu or a dialog: the
  // queue holds it until then.
  events_.Deliver(events::DataFilesChanged{});
  if (debugWindow_) debugWindow_->Mirror();
}

void QtHost::UpdateTimer() {
  // The game stands still while another program is active.
  const bool run = timerEnabled_ && QGuiApplication::applicationState() == Qt::ApplicationActive;
  if (run && !frameTimer_.isActive()) frameTimer_.start();
  if (!run && frameTimer_.isActive()) frameTimer_.stop();
}

void QtHost::SetSoundTimer(bool enabled) {
  if (enabled && !soundTimer_.isActive()) soundTimer_.start();
  if (!enabled) soundTimer_.stop();
}

bool QtHost::KeyHeld(HostKey key) {
  return held_.count(key) > 0;
}

void QtHost::PointerLeft() {
  pointer_ = QCursor::pos();
}

void QtHost::KeyEvent(int qtKey, bool down) {
  HostKey key;
  switch (qtKey) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      key = HostKey::Return;
      break;
    case Qt::Key_Space:
      key = HostKey::Space;
      break;
    case Qt::Key_Up:
      key = HostKey::Up;
      break;
    case Qt::Key_Down:
      key = HostKey::Down;
      break;
    case Qt::Key_Control:
      key = HostKey::Ctrl;
      break;
    default:
      return;
  }
  if (down) {
    held_.insert(key);
  } else {
    held_.erase(key);
  }
}

QWidget* QtHost::WidgetOf(HostWindow window) {
  return window == HostWindow::Main ? static_cast<QWidget*>(main_.get()) : form2_.get();
}

Point QtHost::CursorPos(HostWindow window) {
  QWidget* w = WidgetOf(window);
  if (!w) return {};
  // Both windows are top-level: their geometry is where they stand on the
  // screen, and with the picture's size it is all the mapping depends on.
  const bool main = window == HostWindow::Main;
  std::optional<CursorAnswer>& last = cursorAnswers_[main ? 0 : 1];
  const QRect geometry = w->geometry();
  const QSize picture = main ? main_->Frame.size() : QSize();
  if (!last || last->Pointer != pointer_ || last->Geometry != geometry ||
      last->Picture != picture) {
    last = CursorAnswer{pointer_, geometry, picture,
                        main ? main_->ToClient(pointer_) : w->mapFromGlobal(pointer_)};
  }
  return {last->Client.x(), last->Client.y()};
}

void QtHost::Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) {
  if (window == HostWindow::Main && tracing_ != TraceStage::Done) TraceDraw(y, srcRect);
  if (window == HostWindow::Main) {
    if (!main_) return;
    const QRect changed = CopyChanged(main_->Frame, x, y, src, srcRect);
    if (!changed.isEmpty()) main_->UpdatePicture(changed);
  } else {
    if (!form2_) return;
    const QRect changed = CopyChanged(form2_->Frame, x, y, src, srcRect);
    if (!changed.isEmpty()) {
      form2_->OwnUpdates += changed;
      form2_->update(changed);
    }
  }
}

void QtHost::SetClientSize(int width, int height) {
  // In full screen the window is the screen's size; the picture keeps its own.
  if (!main_ || fullScreen_) return;
  leavingFullScreen_ = false;
  main_->setMinimumSize(width / 2, height / 2);
  main_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  // The picture's own size at the first start; from then on the size the
  // player gave the window, as far as the screen holds it.
  if (!windowSize_.isValid()) {
    const auto settings = PlayerSettings();
    windowSize_ = settings->value(kWindowSizeKey, QSize(width, height)).toSize();
    windowMaximized_ = settings->value(kWindowMaximizedKey, false).toBool();
    if (!windowSize_.isValid()) windowSize_ = QSize(width, height);
  }
  QSize size = windowSize_.expandedTo(main_->minimumSize());
  if (const QScreen* screen = main_->screen()) {
    size = size.boundedTo(screen->availableGeometry().size());
  }
  main_->resize(size);
}

void QtHost::MainWindowResized() {
  if (!main_ || fullScreen_ || leavingFullScreen_ || Closing()) return;
  const Qt::WindowStates state = main_->windowState();
  if (state & (Qt::WindowFullScreen | Qt::WindowMinimized)) return;
  windowMaximized_ = state & Qt::WindowMaximized;
  if (!windowMaximized_ && main_->isVisible()) windowSize_ = main_->size();
}

void QtHost::SaveWindowSettings() {
  if (!windowSize_.isValid()) return;  // start-up never got so far
  const auto settings = PlayerSettings();
  settings->setValue(kWindowSizeKey, windowSize_);
  settings->setValue(kWindowMaximizedKey, windowMaximized_);
}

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

void QtHost::CreateMenus(const std::vector<MenuItemInfo>& items) {
  const auto addSlots = [this](QMenu* menu, SlotList list) {
    for (int slot = 1; slot <= kSlotItemCount; ++slot) {
      QAction* action = menu->addAction(MenuText(kEmptySlotCaption));
      action->setCheckable(true);
      action->setData(SlotData(list, slot));
      slotActions_[{list, slot}] = action;
    }
    slotMenus_[list] = menu;
  };
  gameMenu_ = std::make_unique<QMenu>();
  QObject::connect(gameMenu_.get(), &QMenu::aboutToShow,
                   [this] { events_.MenuOpening(PopupMenu::Game); });
  for (const MenuItemInfo& info : items) {
    if (info.Separator) {
      menuActions_[info.Item] = gameMenu_->addSeparator();
    } else if (info.Slots != SlotList::None) {
      QMenu* submenu = gameMenu_->addMenu(MenuText(info.Caption));
      const SlotList list = info.Slots;
      QObject::connect(submenu, &QMenu::aboutToShow,
                       [this, list] { events_.SlotListOpening(list); });
      addSlots(submenu, list);
      menuActions_[info.Item] = submenu->menuAction();
    } else {
      QAction* action = gameMenu_->addAction(MenuText(info.Caption));
      action->setCheckable(info.Checkable);
      action->setData(static_cast<int>(info.Item));
      menuActions_[info.Item] = action;
    }
  }
  titleLoadMenu_ = std::make_unique<QMenu>();
  QObject::connect(titleLoadMenu_.get(), &QMenu::aboutToShow,
                   [this] { events_.MenuOpening(PopupMenu::TitleLoad); });
  addSlots(titleLoadMenu_.get(), SlotList::TitleLoad);
}

void QtHost::SetMenuChecked(MenuItem item, bool checked) {
  if (auto it = menuActions_.find(item); it != menuActions_.end()) it->second->setChecked(checked);
}

void QtHost::SetMenuEnabled(MenuItem item, bool enabled) {
  // A waiting page sets the same state every tick. The menus' actions are
  // never hidden nor grouped, so isEnabled is the state last asked for.
  if (auto it = menuActions_.find(item);
      it != menuActions_.end() && it->second->isEnabled() != enabled) {
    it->second->setEnabled(enabled);
  }
}

void QtHost::SetMenuCaption(MenuItem item, const std::string& caption) {
  if (auto it = menuActions_.find(item); it != menuActions_.end()) {
    it->second->setText(MenuText(caption));
  }
}

void QtHost::SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) {
  if (auto it = slotActions_.find({list, slot}); it != slotActions_.end()) {
    it->second->setText(MenuText(caption));
    it->second->setEnabled(enabled);
  }
}

void QtHost::SetSlotChecked(SlotList list, int slot, bool checked) {
  if (auto it = slotActions_.find({list, slot}); it != slotActions_.end()) {
    it->second->setChecked(checked);
  }
}

void QtHost::SetSlotPicture(SlotList list, int slot, PixelView picture) {
  const auto it = slotActions_.find({list, slot});
  if (it == slotActions_.end()) return;
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    it->second->setIcon(QIcon());
    return;
  }
  const QImage::Format format =
      picture.Format() == PixelFormat::Bgr24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
  // Copied: the pixels are only lent for this call.
  const QImage image =
      QImage(picture.Row(0), picture.Width(), picture.Height(), picture.Stride(), format).copy();
  it->second->setIcon(QIcon(QPixmap::fromImage(image)));
  QMenu* menu = slotMenus_[list];
  if (!slotMenuStyle_) slotMenuStyle_ = std::make_unique<SlotMenuStyle>();
  if (menu && menu->style() != slotMenuStyle_.get()) menu->setStyle(slotMenuStyle_.get());
}

QMenu* QtHost::MenuOf(PopupMenu menu) {
  switch (menu) {
    case PopupMenu::Game:
      return gameMenu_.get();
    case PopupMenu::TitleLoad:
      return titleLoadMenu_.get();
    case PopupMenu::None:
      break;
  }
  return nullptr;
}

void QtHost::ExecMenu(QMenu* menu, QPoint global) {
  if (!menu || closingBySignal_) return;
  QAction* chosen = nullptr;
  RunModal([&] { chosen = menu->exec(global); });
  // The handler runs once the menu has closed, as a choice's command does.
  if (!chosen || engine_->Closed() || closingBySignal_) return;
  bool ok = false;
  const int data = chosen->data().toInt(&ok);
  if (!ok) return;
  if (data >= kSlotListBase) {
    const auto list = static_cast<SlotList>(data / kSlotListBase);
    RunModal([&] { events_.SlotPicked(list, data % kSlotListBase); });
  } else {
    RunModal([&] { events_.MenuPicked(static_cast<MenuItem>(data)); });
  }
}

void QtHost::OpenAttachedMenu(QPoint global) {
  ExecMenu(MenuOf(attachedMenu_), global);
}

void QtHost::PopupMenuAt(PopupMenu menu, Point clientPoint) {
  if (!main_) return;
  ExecMenu(MenuOf(menu), main_->ToGlobal(QPoint(clientPoint.X, clientPoint.Y)));
}

void QtHost::ShowWindow(HostWindow window, bool visible) {
  QWidget* w = WidgetOf(window);
  if (!w) return;
  w->setVisible(visible);
  if (window == HostWindow::Float) {
    if (visible) {
      timer1_.start();
    } else {
      timer1_.stop();
    }
  }
}

bool QtHost::WindowVisible(HostWindow window) {
  QWidget* w = WidgetOf(window);
  return w && w->isVisible();
}

Point QtHost::ClientToScreen(HostWindow window, Point client) {
  QWidget* w = WidgetOf(window);
  if (!w) return client;
  const QPoint p = window == HostWindow::Main ? main_->ToGlobal(QPoint(client.X, client.Y))
                                              : w->mapToGlobal(QPoint(client.X, client.Y));
  return {p.x(), p.y()};
}

void QtHost::MoveWindowTo(HostWindow window, Point screen) {
  QWidget* w = WidgetOf(window);
  // A window in full screen is where the window manager put it.
  if (!w || (window == HostWindow::Main && fullScreen_) || Closing()) return;
  w->move(screen.X, screen.Y);
}

void QtHost::StartSystemMove(HostWindow window) {
  QWidget* w = WidgetOf(window);
  if (w && w->windowHandle()) w->windowHandle()->startSystemMove();
}

bool QtHost::SetWindowShape(HostWindow window, const std::vector<Rect>& rects) {
  QWidget* w = WidgetOf(window);
  if (!w) return false;
  // The runs come row by row, left to right, one pixel high: already the
  // banded form a region is made of.
  std::vector<QRect> bands;
  bands.reserve(rects.size());
  for (const Rect& r : rects) bands.emplace_back(r.Left, r.Top, r.Width, r.Height);
  QRegion region;
  region.setRects(bands.data(), static_cast<int>(bands.size()));
  w->setMask(region);
  return true;
}

template <typename Done>
void QtHost::Settle(Done&& done) {
  QElapsedTimer waited;
  waited.start();
  while (!done() && waited.elapsed() < kSettleMs) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    QThread::msleep(5);
  }
}

bool QtHost::Closing() const {
  // Once the close has begun the windows are on their way out; moving them
  // now would only show them again.
  return closingBySignal_ || (engine_ && engine_->Closed());
}

bool QtHost::TestFullScreen() {
  return QGuiApplication::primaryScreen() != nullptr;
}

std::vector<SavedWindow> QtHost::EnumWindows() {
  std::vector<SavedWindow> windows;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (!w->isVisible() || qobject_cast<QMenu*>(w)) continue;
    const QRect outer = w->frameGeometry();
    const QRect client = w->geometry();
    const auto handle = reinterpret_cast<WindowHandle>(w);
    windows.push_back({outer.left(), outer.top(), outer.width(), outer.height(), handle});
    frames_[handle] = QMargins(client.left() - outer.left(), client.top() - outer.top(),
                               outer.right() - client.right(), outer.bottom() - client.bottom());
  }
  return windows;
}

void QtHost::SetFullScreen(bool on) {
  if (!main_ || Closing()) return;
  // The window manager's answer is waited for in a loop of its own.
  const EventQueue::Modal modal(events_);
  fullScreen_ = on;
  // Until the engine gives the window its size back (SetClientSize).
  leavingFullScreen_ = !on;
  if (on) {
    main_->setMinimumSize(0, 0);
    main_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Before start-up shows it, the window opens in full screen (Start).
    if (main_->isVisible()) main_->showFullScreen();
  } else if (main_->isVisible()) {
    // Through the window itself: the widget's own showNormal() leaves the
    // window manager's full-screen state behind.
    main_->setWindowState(Qt::WindowNoState);
    main_->windowHandle()->setWindowStates(Qt::WindowNoState);
    // The window manager takes its time; what follows (the frame, the
    // size, the place) only holds once it has let the window go.
    const QSize screen = main_->screen()->geometry().size();
    Settle([&] { return main_->size() != screen; });
  }
  main_->update();
}

void QtHost::SetMainWindowFrame(WindowFrame frame) {
  if (!main_ || Closing()) return;
  // A full-screen window has no frame anyway, the window manager sees to
  // that; changing the flags would make a new window behind its back.
  if (fullScreen_) return;
  const bool frameless = frame == WindowFrame::None;
  if (main_->windowFlags().testFlag(Qt::FramelessWindowHint) == frameless) return;
  const bool visible = main_->isVisible();
  main_->setWindowFlag(Qt::FramelessWindowHint, frameless);
  // Changing the flags hides a shown window.
  if (visible) main_->show();
}

void QtHost::CentreMainWindow() {
  if (main_ && !Closing()) CentreOnScreen(main_.get());
}

bool QtHost::MoveWindow(WindowHandle window, const SavedWindow& place) {
  if (Closing()) return false;
  const EventQueue::Modal modal(events_);
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (reinterpret_cast<WindowHandle>(w) != window) continue;
    // Placed by its client area, with the frame it had when it was
    // recorded: a frame given back just now is not known to Qt yet.
    // Window managers differ in whether a requested place is the frame's
    // or the client's, and a frame given back just now becomes known only
    // a moment later: the window is moved, and moved again by what it missed.
    const QMargins frame = frames_[window];
    const QRect client = QRect(place.Left, place.Top, place.Width, place.Height) - frame;
    const QPoint before = w->geometry().topLeft();
    w->move(place.Left, place.Top);
    w->resize(client.size());
    Settle([&] { return w->geometry().topLeft() != before; });
    const QPoint missed = client.topLeft() - w->geometry().topLeft();
    if (!missed.isNull()) w->move(w->pos() + missed);
    return true;
  }
  return false;  // closed meanwhile
}

template <typename View, typename... Args>
View* QtHost::Dialog(std::unique_ptr<View>& view, Args&... args) {
  if (!view && dialogsReady_ && main_) view = std::make_unique<View>(main_.get(), args...);
  return view.get();
}

void QtHost::ShowDebugWindow(TDebugWindow& form, bool visible) {
  // Made the first time it shows; it mirrors its form from then on.
  if (visible && !debugWindow_ && dialogsReady_) {
    debugWindow_ = std::make_unique<DebugWindowView>(form, events_);
  }
  if (debugWindow_) debugWindow_->setVisible(visible);
}

void QtHost::ShowError(const std::string& text, const std::string& detail) {
  // Every error goes to the log as well, where it outlives its box, with the
  // file it concerns.
  LogLine(ErrorLine(text, detail));
  // Nobody is there to answer a box any more.
  if (closingBySignal_) return;
  QMessageBox box(QMessageBox::NoIcon, "Torvane", QString::fromStdString(text), QMessageBox::Ok,
                  main_ && main_->isVisible() ? main_.get() : nullptr);
  const EventQueue::Modal modal(events_);
  box.exec();
}

void QtHost::ShowModal(TQueryForm& form) {
  // Closing by a signal: the form keeps its "キャンセル" answer.
  if (closingBySignal_) return;
  if (QueryFormView* view = Dialog(queryForm_)) {
    RunModal([&] { view->Run(form, main_.get()); });
  }
}

void QtHost::ShowModal(TCommentForm& form) {
  if (closingBySignal_ || !Dialog(commentForm_)) return;
  const QPoint topLeft = main_->ToGlobal(QPoint(TCommentForm::kPlace.X, TCommentForm::kPlace.Y));
  RunModal([&] { commentForm_->Run(form, topLeft); });
}

void QtHost::ShowModal(TConfigForm& form) {
  if (closingBySignal_ || !Dialog(configForm_, events_)) return;
  // The game goes on behind this dialog, and a tick cannot run inside
  // another: chosen during a tick's window events, it opens as that tick
  // ends.
  if (inTick_) {
    pendingConfig_ = &form;
    return;
  }
  RunConfig(form);
}

void QtHost::RunConfig(TConfigForm& form) {
  const QPoint topLeft = main_->ToGlobal(QPoint(TConfigForm::kPlace.X, TConfigForm::kPlace.Y));
  // Ticks and the sound timer run while it is up.
  const int depth = std::exchange(modalDepth_, 0);
  UpdateTimer();
  {
    const EventQueue::Modal modal(events_);
    configForm_->Run(form, topLeft);
  }
  modalDepth_ = depth;
  UpdateTimer();
}

std::string QtHost::MountTable() {
  std::ifstream in("/proc/self/mounts");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void QtHost::ShowModeMark(ModeMark mark) {
  if (main_) main_->SetModeMark(mark);
}

void QtHost::CloseMainWindow() {
  const EventQueue::Modal modal(events_);
  if (main_) main_->close();
}

}  // namespace torvane
