// The engine's two windows on Qt: the main window and the floating message
// window. Each shows the picture the engine drew into it and hands its key,
// pointer and expose events to the host.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

namespace torvane {

class QtHost;

// A window of the engine: the picture the engine drew into it, and the key
// and pointer events every such window hands over.
class EngineWindow : public QWidget {
 public:
  EngineWindow(QtHost& host, int width, int height);

  // The window's picture as the engine drew it, in the engine's byte order
  // (blue, green, red); black at first, like the engine's pictures.
  QImage Frame;
  // The parts of the window the engine changed since the last paint.
  QRegion OwnUpdates;

 protected:
  // What of a paint event's region the engine did not ask for: an expose
  // by the window system. Forgets the engine's own updates.
  QRegion TakeExposed(const QRegion& painted);

  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  QtHost& host_;
};

// The main window: shows what the engine drew and hands its events over.
class MainWindow : public EngineWindow {
 public:
  explicit MainWindow(QtHost& host);

  // Where the 640x480 picture lies in the window, and how much it is
  // scaled: all of it at scale 1 in a window, scaled to fit with its aspect
  // kept in full screen.
  struct PicturePlace {
    QRectF Rect;
    double Scale = 1;
  };
  PicturePlace Place() const;
  // Screen points and the picture's client points, through that scale.
  QPoint ToClient(QPoint global) const;
  QPoint ToGlobal(QPoint client) const;
  // Marks a rectangle of the picture for repainting.
  void UpdatePicture(const QRect& changed);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool painted_ = false;
};

// The floating message window: borderless, always on top, 640x120, shaped
// like the message-window frame.
class Form2View : public EngineWindow {
 public:
  explicit Form2View(QtHost& host);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace torvane
