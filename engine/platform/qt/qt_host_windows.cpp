// The Qt host's windows: their size, place, shape and full screen, and the size kept for the next
// start.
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
#include "platform/qt/qt_host.h"
#include "platform/qt/start_trace.h"

namespace torvane {

namespace {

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

void QtHost::ShowModeMark(ModeMark mark) {
  if (main_) main_->SetModeMark(mark);
}

void QtHost::CloseMainWindow() {
  const EventQueue::Modal modal(events_);
  if (main_) main_->close();
}

}  // namespace torvane
