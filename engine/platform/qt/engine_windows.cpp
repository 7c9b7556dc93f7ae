#include "platform/qt/engine_windows.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <cmath>

#include "platform/qt/qt_host.h"
#include "platform/qt/start_trace.h"

namespace torvane {

// ---------------------------------------------------------------- EngineWindow

EngineWindow::EngineWindow(QtHost& host, int width, int height) : host_(host) {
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

MainWindow::MainWindow(QtHost& host)
    : EngineWindow(host, layout::kScreenWidth, layout::kScreenHeight) {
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
  if (!TakeExposed(event->region()).isEmpty()) host_.Engine().FormPaint();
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
  host_.Engine().FormMouseDown(event->button() == Qt::LeftButton);
  QWidget::mousePressEvent(event);
}

void MainWindow::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy > 0) host_.Engine().FormMouseWheelUp();
  if (dy < 0) host_.Engine().FormMouseWheelDown();
  event->ignore();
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

// ---------------------------------------------------------------- Form2View

Form2View::Form2View(QtHost& host)
    : EngineWindow(host, layout::kScreenWidth, layout::kMsgWinHeight) {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

void Form2View::paintEvent(QPaintEvent* event) {
  if (!TakeExposed(event->region()).isEmpty()) host_.Engine().FloatWindow().Form2.FormPaint();
  QPainter painter(this);
  painter.drawImage(event->rect(), Frame, event->rect());
}

void Form2View::mousePressEvent(QMouseEvent* event) {
  host_.PointerMoved(event->globalPosition().toPoint());
  const QPoint at = event->position().toPoint();
  host_.Engine().FloatWindow().Form2.FormMouseDown(event->button() == Qt::LeftButton, at.x(),
                                                   at.y());
  event->accept();
}

void Form2View::wheelEvent(QWheelEvent* event) {
  const int dy = event->angleDelta().y();
  if (dy > 0) host_.Engine().FloatWindow().Form2.FormMouseWheelUp();
  if (dy < 0) host_.Engine().FloatWindow().Form2.FormMouseWheelDown();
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
