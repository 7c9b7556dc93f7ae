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

}  // namespace torvane
