#include "platform/qt/qt_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPainter>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/layout.h"
#include "platform/qt/start_trace.h"

namespace torvane {

namespace {

// Copies a rectangle of an engine surface into a window picture, touching
// only what changed. `shadow` holds the picture's pixels in the engine's own
// format, so unchanged rows are found with a plain memcmp; the engine redraws
// whole screens every tick while it waits, and none of that reaches the
// display server. Returns the rectangle that changed.
QRect CopyChanged(QImage& image, Surface& shadow, int x, int y, PixelView src, Rect r) {
  if (!ClipCopy(r, x, y, src.Width(), src.Height(), image.width(), image.height())) return {};

  const int bpp = src.BytesPerPixel();
  std::vector<uint8_t> packed(bpp == 3 ? 0 : static_cast<size_t>(r.Width) * 3);
  QRect changed;
  for (int row = 0; row < r.Height; ++row) {
    const uint8_t* s = src.Row(r.Top + row) + r.Left * bpp;
    if (bpp != 3) {
      for (int col = 0; col < r.Width; ++col) std::memcpy(&packed[col * 3], s + col * bpp, 3);
      s = packed.data();
    }
    uint8_t* sh = shadow.Row(y + row) + x * 3;
    if (std::memcmp(s, sh, static_cast<size_t>(r.Width) * 3) == 0) continue;
    int first = 0, last = r.Width - 1;
    while (std::memcmp(s + first * 3, sh + first * 3, 3) == 0) ++first;
    while (std::memcmp(s + last * 3, sh + last * 3, 3) == 0) --last;
    std::memcpy(sh + first * 3, s + first * 3, static_cast<size_t>(last - first + 1) * 3);
    auto* d = reinterpret_cast<QRgb*>(image.scanLine(y + row)) + x;
    for (int col = first; col <= last; ++col) {
      d[col] = qRgb(s[col * 3 + 2], s[col * 3 + 1], s[col * 3]);
    }
    changed |= QRect(x + first, y + row, last - first + 1, 1);
  }
  return changed;
}

// A caption as written: "&" would otherwise mark an access key and a tab
// would start a shortcut text.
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

}  // namespace

// ---------------------------------------------------------------- MainWindow

MainWindow::MainWindow(QtHost& host) : host_(host) {
  Frame = QImage(layout::kScreenWidth, layout::kScreenHeight, QImage::Format_RGB32);
  Frame.fill(Qt::black);
  setWindowTitle("Torvane");
  setFixedSize(layout::kScreenWidth, layout::kScreenHeight);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setMouseTracking(true);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  host_.PointerMoved(event->globalPosition().toPoint());
  QWidget::mouseMoveEvent(event);
}

void MainWindow::leaveEvent(QEvent* event) {
  host_.PointerLeft();
  QWidget::leaveEvent(event);
}

void MainWindow::paintEvent(QPaintEvent* event) {
  if (!painted_) TraceMark("main window first painted");
  painted_ = true;
  // Our own updates only show what the engine drew. Anything else is an
  // expose from the window system, which the engine answers by repainting
  // its scene into the picture first.
  const QRegion exposed = event->region() - OwnUpdates;
  OwnUpdates = QRegion();
  if (!exposed.isEmpty()) host_.Engine().FormPaint();
  QPainter painter(this);
  const QRect dirty = event->rect();
  if (size() == Frame.size()) {
    painter.drawImage(dirty, Frame, dirty);
  } else {
    painter.drawImage(rect(), Frame);
  }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  host_.PointerMoved(event->globalPosition().toPoint());
  host_.Engine().FormMouseDown(event->button() == Qt::LeftButton);
  QWidget::mousePressEvent(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy > 0) host_.Engine().FormMouseWheelUp();
  if (dy < 0) host_.Engine().FormMouseWheelDown();
  event->ignore();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) host_.KeyEvent(event->key(), true);
  QWidget::keyPressEvent(event);
}

void MainWindow::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) host_.KeyEvent(event->key(), false);
  QWidget::keyReleaseEvent(event);
}

void MainWindow::focusOutEvent(QFocusEvent* event) {
  host_.ClearKeys();
  QWidget::focusOutEvent(event);
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  host_.OpenAttachedMenu(event->globalPos());
  event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  TForm1& engine = host_.Engine();
  if (!engine.Closed() && !host_.ClosingBySignal() && !engine.FormCloseQuery()) {
    event->ignore();
    return;
  }
  engine.FormClose();
  event->accept();
  // Leaves every event loop, a modal dialog's included.
  QCoreApplication::exit(0);
}

// ---------------------------------------------------------------- QtHost

QtHost::QtHost(SdlAudioDevice& audio) : audio_(audio) {
  frameTimer_.setInterval(0);
  QObject::connect(&frameTimer_, &QTimer::timeout, [this] { FrameTimerFired(); });
  soundTimer_.setInterval(100);
  QObject::connect(&soundTimer_, &QTimer::timeout, [this] {
    engine_->SoundTimerTimer();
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

void QtHost::Start(const std::filesystem::path& programDir) {
  engine_ = std::make_unique<TForm1>(*this, programDir);
  main_ = std::make_unique<MainWindow>(*this);
  floatFrame_ = QImage(layout::kScreenWidth, layout::kMsgWinHeight, QImage::Format_RGB32);
  floatFrame_.fill(Qt::black);
  mainShadow_ = Surface(layout::kScreenWidth, layout::kScreenHeight, PixelFormat::Bgr24);
  floatShadow_ = Surface(layout::kScreenWidth, layout::kMsgWinHeight, PixelFormat::Bgr24);
  engine_->FormCreate();
  if (closingBySignal_) return;  // during a start-up error box
  form2_ = std::make_unique<TForm2>();
  debugWindow_ = std::make_unique<DebugWindowView>(engine_->DebugWindow());
  configForm_ = std::make_unique<TConfigForm>();
  queryForm_ = std::make_unique<QueryFormView>();
  commentForm_ = std::make_unique<CommentFormView>();
  main_->show();
  CentreOnScreen(main_.get());
  main_->activateWindow();
  TraceMark("window shown");
  pointer_ = QCursor::pos();
}

void QtHost::CloseBySignal() {
  // Once: a second signal during the close changes nothing.
  if (closingBySignal_) return;
  closingBySignal_ = true;
  // The orderly close, without the question: Save00.dat is written here,
  // whatever dialog is open or however deep in a tick the signal came.
  if (engine_) engine_->FormClose();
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

void QtHost::ProcessMessages() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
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
  engine_->DXTimer1Timer();
  inTick_ = false;
  // The debug window shows what this tick's SetDebugInfo left in its form.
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

Point QtHost::CursorPos(HostWindow window) {
  QWidget* w = window == HostWindow::Main ? static_cast<QWidget*>(main_.get()) : form2_.get();
  if (!w) return {};
  const QPoint p = w->mapFromGlobal(pointer_);
  return {p.x(), p.y()};
}

void QtHost::Draw(HostWindow window, int x, int y, PixelView src, Rect srcRect) {
  if (window == HostWindow::Main && tracing_ != TraceStage::Done) TraceDraw(y, srcRect);
  if (window == HostWindow::Main) {
    if (!main_) return;
    const QRect changed = CopyChanged(main_->Frame, mainShadow_, x, y, src, srcRect);
    if (!changed.isEmpty()) {
      main_->OwnUpdates += changed;
      main_->update(changed);
    }
  } else {
    const QRect changed = CopyChanged(floatFrame_, floatShadow_, x, y, src, srcRect);
    if (form2_ && !changed.isEmpty()) form2_->update(changed);
  }
}

void QtHost::SetClientSize(int width, int height) {
  if (main_) main_->setFixedSize(width, height);
}

template <typename Fn>
void QtHost::RunModal(Fn&& fn) {
  ++modalDepth_;
  fn();
  --modalDepth_;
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
  };
  gameMenu_ = std::make_unique<QMenu>();
  QObject::connect(gameMenu_.get(), &QMenu::aboutToShow, [this] { engine_->PopupMenu1Popup(); });
  for (const MenuItemInfo& info : items) {
    if (info.Separator) {
      menuActions_[info.Item] = gameMenu_->addSeparator();
    } else if (info.Slots != SlotList::None) {
      QMenu* submenu = gameMenu_->addMenu(MenuText(info.Caption));
      const SlotList list = info.Slots;
      QObject::connect(submenu, &QMenu::aboutToShow, [this, list] {
        if (list == SlotList::pm1Save) {
          engine_->pm1SaveClick();
        } else {
          engine_->pm1LoadClick();
        }
      });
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
                   [this] { engine_->PopupMenu2Popup(); });
  addSlots(titleLoadMenu_.get(), SlotList::pm2Load);
}

void QtHost::SetMenuChecked(MenuItem item, bool checked) {
  if (auto it = menuActions_.find(item); it != menuActions_.end()) it->second->setChecked(checked);
}

void QtHost::SetMenuEnabled(MenuItem item, bool enabled) {
  if (auto it = menuActions_.find(item); it != menuActions_.end()) it->second->setEnabled(enabled);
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
    RunModal([&] { engine_->SlotClick(list, data % kSlotListBase); });
  } else {
    RunModal([&] { engine_->MenuClick(static_cast<MenuItem>(data)); });
  }
}

void QtHost::OpenAttachedMenu(QPoint global) {
  ExecMenu(MenuOf(attachedMenu_), global);
}

void QtHost::PopupMenuAt(PopupMenu menu, Point clientPoint) {
  if (!main_) return;
  ExecMenu(MenuOf(menu), main_->mapToGlobal(QPoint(clientPoint.X, clientPoint.Y)));
}

void QtHost::ShowWindow(HostWindow window, bool visible) {
  QWidget* w = window == HostWindow::Main ? static_cast<QWidget*>(main_.get()) : form2_.get();
  if (w) w->setVisible(visible);
}

void QtHost::ShowDebugWindow(bool visible) {
  if (debugWindow_) debugWindow_->setVisible(visible);
}

void QtHost::ShowError(const std::string& text) {
  if (closingBySignal_) {
    // Nobody is there to answer a box any more.
    std::fprintf(stderr, "Torvane: %s\n", text.c_str());
    return;
  }
  QMessageBox box(QMessageBox::NoIcon, "Torvane", QString::fromStdString(text), QMessageBox::Ok,
                  main_ && main_->isVisible() ? main_.get() : nullptr);
  box.exec();
}

void QtHost::ShowModal(TQueryForm& form) {
  // Closing by a signal: the form keeps its "キャンセル" answer.
  if (queryForm_ && !closingBySignal_) {
    RunModal([&] { queryForm_->Run(form, main_.get()); });
  }
}

void QtHost::ShowModal(TCommentForm& form) {
  if (!commentForm_ || !main_ || closingBySignal_) return;
  const QPoint topLeft = main_->mapToGlobal(QPoint(TCommentForm::kPlace.X, TCommentForm::kPlace.Y));
  RunModal([&] { commentForm_->Run(form, topLeft); });
}

std::string QtHost::MountTable() {
  std::ifstream in("/proc/self/mounts");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void QtHost::CloseMainWindow() {
  if (main_) main_->close();
}

}  // namespace torvane
