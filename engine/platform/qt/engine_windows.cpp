#include "platform/qt/engine_windows.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "core/layout.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/start_trace.h"

namespace torvane {

// ---------------------------------------------------------------- EngineWindow

EngineWindow::EngineWindow(QtHost& host, WindowEvents& engine, int width, int height)
    : host_(host), engine_(engine) {
  Frame = QImage(width, height, QImage::Format_RGB32);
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

void EngineWindow::mouseMoveEvent(QMouseEvent* event) {
  // Over each window the pointer is known from that window's own events.
  host_.PointerMoved(event->globalPosition().toPoint());
  QWidget::mouseMoveEvent(event);
}

void EngineWindow::keyPressEvent(QKeyEvent* event) {
  if (!event->isAutoRepeat()) host_.KeyEvent(event->key(), true);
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

MainWindow::MainWindow(QtHost& host, WindowEvents& engine)
    : EngineWindow(host, engine, layout::kScreenWidth, layout::kScreenHeight) {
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
  if (size() == Frame.size()) {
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
  if (size() == Frame.size()) {
    painter.drawImage(dirty, Frame, dirty);
    return;
  }
  // Full screen: black around the picture; a whole multiple of its size is
  // drawn crisp, any other smooth.
  const PicturePlace place = Place();
  for (const QRect& bar : QRegion(rect()).subtracted(QRegion(place.Rect.toAlignedRect()))) {
    painter.fillRect(bar, Qt::black);
  }
  painter.setRenderHint(QPainter::SmoothPixmapTransform, place.Scale != std::floor(place.Scale));
  painter.drawImage(place.Rect, Frame);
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
  if (!host_.ClosingBySignal() && !engine_.CloseRequested()) {
    event->ignore();
    return;
  }
  engine_.Close();
  event->accept();
  // Leaves every event loop, a modal dialog's included.
  QCoreApplication::exit(0);
}

// ---------------------------------------------------------------- Form2View

Form2View::Form2View(QtHost& host, WindowEvents& engine)
    : EngineWindow(host, engine, layout::kScreenWidth, layout::kMsgWinHeight) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void Form2View::paintEvent(QPaintEvent* event) {
  if (!TakeExposed(event->region()).isEmpty()) engine_.Paint(HostWindow::Float);
  QPainter painter(this);
  painter.drawImage(event->rect(), Frame, event->rect());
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
