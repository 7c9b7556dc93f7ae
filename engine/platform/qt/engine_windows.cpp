#include "platform/qt/engine_windows.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>
#include <optional>

#include "core/layout.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/start_trace.h"

namespace torvane {

// ---------------------------------------------------------------- EngineWindow

EngineWindow::EngineWindow(QtHost& host, EventTarget& engine, HostWindow window, int width,
                           int height)
    : host_(host), engine_(engine), window_(window) {
  Frame = QImage(width, height, QImage::Format_BGR888);
  Frame.fill(Qt::black);
  setFixedSize(width, height);
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMouseTracking(true);
}

QRegion EngineWindow::TakeExposed(const QRegion& painted) {
  const QRegion exposed = painted - OwnUpdates;
  OwnUpdates = QRegion();
  return exposed;
}

void EngineWindow::DrawPicture(QPainter& painter, const QRect& rect) const {
  // Qt hands a drawing of some hundred rows and more to a pool of threads,
  // which it starts for the first one: more CPU in all for a copy this small.
  // Bands of fewer rows stay on this thread.
  constexpr int kBandRows = 80;
  for (int top = rect.top(); top <= rect.bottom(); top += kBandRows) {
    const QRect band(rect.left(), top, rect.width(), std::min(kBandRows, rect.bottom() + 1 - top));
    painter.drawImage(band, Frame, band);
  }
}

MouseButton EngineWindow::ButtonOf(const QMouseEvent* event) {
  switch (event->button()) {
    case Qt::LeftButton:
      return MouseButton::Left;
    case Qt::RightButton:
      return MouseButton::Right;
    case Qt::MiddleButton:
      return MouseButton::Middle;
    default:
      return MouseButton::Other;
  }
}

std::optional<PressedKey> PressedKeyOf(int qtKey, Qt::KeyboardModifiers modifiers) {
  if (qtKey >= Qt::Key_1 && qtKey <= Qt::Key_9) {
    return static_cast<PressedKey>(static_cast<int>(PressedKey::Digit1) + (qtKey - Qt::Key_1));
  }
  switch (qtKey) {
    case Qt::Key_PageUp:
      return PressedKey::PageUp;
    case Qt::Key_Backspace:
      return PressedKey::Backspace;
    case Qt::Key_F5:
      return PressedKey::F5;
    case Qt::Key_F9:
      return PressedKey::F9;
    case Qt::Key_F11:
      return PressedKey::F11;
    case Qt::Key_Escape:
      return PressedKey::Escape;
    case Qt::Key_Up:
      return PressedKey::Up;
    case Qt::Key_Down:
      return PressedKey::Down;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return modifiers & Qt::AltModifier ? PressedKey::AltReturn : PressedKey::Return;
    default:
      return std::nullopt;
  }
}

void EngineWindow::mouseMoveEvent(QMouseEvent* event) {
  // Over each window the pointer is known from that window's own events.
  host_.PointerMoved(event->globalPosition().toPoint());
  QWidget::mouseMoveEvent(event);
}

void EngineWindow::keyPressEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) {
    host_.KeyEvent(event->key(), true);
    if (const std::optional<PressedKey> key = PressedKeyOf(event->key(), event->modifiers())) {
      engine_.KeyPressed(window_, *key);
    }
  }
  QWidget::keyPressEvent(event);
}

void EngineWindow::keyReleaseEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) host_.KeyEvent(event->key(), false);
  QWidget::keyReleaseEvent(event);
}

void EngineWindow::focusOutEvent(QFocusEvent* event) {
  host_.ClearKeys();
  QWidget::focusOutEvent(event);
}

// ---------------------------------------------------------------- MainWindow

MainWindow::MainWindow(QtHost& host, EventTarget& engine)
    : EngineWindow(host, engine, HostWindow::Main, layout::kScreenWidth, layout::kScreenHeight) {
  // The player may make it larger, or smaller down to half; the picture
  // scales to fit.
  setMinimumSize(layout::kScreenWidth / 2, layout::kScreenHeight / 2);
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  setWindowTitle("Torvane");
  setFocusPolicy(Qt::StrongFocus);
  setContextMenuPolicy(Qt::DefaultContextMenu);
}

MainWindow::PicturePlace MainWindow::Place() const {
  const QSizeF picture = Frame.size();
  if (size() == Frame.size()) return {QRectF(QPointF(0, 0), picture), 1};
  const double scale = std::min(width() / picture.width(), height() / picture.height());
  const QSizeF shown = picture * scale;
  return {QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown),
          scale};
}

QPoint MainWindow::ToClient(QPoint global) const {
  const PicturePlace place = Place();
  const QPointF local = mapFromGlobal(QPointF(global)) - place.Rect.topLeft();
  return QPoint(static_cast<int>(std::floor(local.x() / place.Scale)),
                static_cast<int>(std::floor(local.y() / place.Scale)));
}

QPoint MainWindow::ToGlobal(QPoint client) const {
  const PicturePlace place = Place();
  return mapToGlobal((place.Rect.topLeft() + QPointF(client) * place.Scale).toPoint());
}

void MainWindow::UpdatePicture(const QRect& changed) {
  if (size() == Frame.size() && Crisp(devicePixelRatioF())) {
    OwnUpdates += changed;
    update(changed);
  } else {
    // Scaled: the changed rectangle grows by a pixel for the smoothing.
    const PicturePlace place = Place();
    const QRect shown = QRectF(place.Rect.topLeft() + QPointF(changed.topLeft()) * place.Scale,
                               QSizeF(changed.size()) * place.Scale)
                            .toAlignedRect()
                            .adjusted(-1, -1, 1, 1);
    OwnUpdates += shown;
    update(shown);
  }
}

QRect MainWindow::ModeMarkRect() const {
  // In picture pixels: a small label in the top-right corner.
  constexpr int kWidth = 44, kHeight = 16, kMargin = 6;
  const PicturePlace place = Place();
  const QRectF picture(layout::kScreenWidth - kWidth - kMargin, kMargin, kWidth, kHeight);
  return QRectF(place.Rect.topLeft() + picture.topLeft() * place.Scale,
                picture.size() * place.Scale)
      .toAlignedRect()
      .adjusted(-1, -1, 1, 1);
}

void MainWindow::SetModeMark(ModeMark mark) {
  if (mark == mark_) return;
  mark_ = mark;
  // Our own update: the engine has nothing to draw again for it.
  const QRect area = ModeMarkRect();
  OwnUpdates += area;
  update(area);
}

void MainWindow::PaintModeMark(QPainter& painter) {
  if (mark_ == ModeMark::None) return;
  const QRectF area = QRectF(ModeMarkRect()).adjusted(1, 1, -1, -1);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, 150));
  painter.drawRoundedRect(area, area.height() / 4, area.height() / 4);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(std::max(8, static_cast<int>(area.height() * 0.65)));
  painter.setFont(font);
  painter.setPen(QColor(255, 255, 255, 230));
  painter.drawText(area, Qt::AlignCenter, mark_ == ModeMark::Skip ? "SKIP" : "AUTO");
  painter.restore();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  host_.MainWindowResized();
  QWidget::resizeEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange) host_.MainWindowResized();
  QWidget::changeEvent(event);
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
  if (!TakeExposed(event->region()).isEmpty()) engine_.Paint(HostWindow::Main);
  QPainter painter(this);
  const QRect dirty = event->rect();
  const PicturePlace place = Place();
  // A whole multiple of the picture's size on the screen (the window's
  // scale times the desktop's) is drawn crisp, any other smooth.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !Crisp(place.Scale * devicePixelRatioF()));
  if (size() == Frame.size()) {
    DrawPicture(painter, dirty);
  } else {
    // Black around the picture.
    for (const QRect& bar : QRegion(rect()).subtracted(QRegion(place.Rect.toAlignedRect()))) {
      painter.fillRect(bar, Qt::black);
    }
    painter.drawImage(place.Rect, Frame);
  }
  PaintModeMark(painter);
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  host_.PointerMoved(event->globalPosition().toPoint());
  const QPoint at = ToClient(event->globalPosition().toPoint());
  engine_.MouseDown(HostWindow::Main, ButtonOf(event), {at.x(), at.y()});
  QWidget::mousePressEvent(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  engine_.Wheel(HostWindow::Main, event->angleDelta().y());
  event->ignore();
}

void MainWindow::contextMenuEvent(QContextMenuEvent* event) {
  host_.OpenAttachedMenu(event->globalPos());
  event->accept();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // A close by a signal asks nothing.
  if (!host_.ClosingBySignal() && !host_.CloseRequested()) {
    event->ignore();
    return;
  }
  host_.SaveWindowSettings();
  engine_.Close();
  event->accept();
  // Leaves every event loop, a modal dialog's included.
  QCoreApplication::exit(0);
}

// ---------------------------------------------------------------- Form2View

Form2View::Form2View(QtHost& host, EventTarget& engine)
    : EngineWindow(host, engine, HostWindow::Float, layout::kScreenWidth, layout::kMsgWinHeight) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void Form2View::paintEvent(QPaintEvent* event) {
  if (!TakeExposed(event->region()).isEmpty()) engine_.Paint(HostWindow::Float);
  QPainter painter(this);
  DrawPicture(painter, event->rect());
}

void Form2View::mousePressEvent(QMouseEvent* event) {
  host_.PointerMoved(event->globalPosition().toPoint());
  const QPoint at = event->position().toPoint();
  engine_.MouseDown(HostWindow::Float, ButtonOf(event), {at.x(), at.y()});
  event->accept();
}

void Form2View::wheelEvent(QWheelEvent* event) {
  engine_.Wheel(HostWindow::Float, event->angleDelta().y());
  event->accept();
}

void Form2View::contextMenuEvent(QContextMenuEvent* event) {
  // No menu opens over the floating window.
  event->accept();
}

void Form2View::closeEvent(QCloseEvent* event) {
  // Only the engine shows and hides it.
  event->ignore();
}

}  // namespace torvane
