// The engine's two windows on Qt: the main window and the floating message
// window. Each shows the picture the engine drew into it, hands its keys and
// the pointer's moves to the host, and tells the engine its clicks, wheel
// turns, exposes and close through WindowEvents.
#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>
#include <optional>

#include "core/window_events.h"
#include "core/window_system.h"

class QPainter;

namespace torvane {

class QtHost;

// A window of the engine: the picture the engine drew into it, and the key
// and pointer events every such window hands over.
class EngineWindow : public QWidget {
 public:
  EngineWindow(QtHost& host, EventTarget& engine, HostWindow window, int width, int height);

  // The window's picture as the engine drew it, in the engine's byte order
  // (blue, green, red); black at first, like the engine's pictures.
  QImage Frame;
  // The parts of the window the engine changed since the last paint.
  QRegion OwnUpdates;

 protected:
  // What of a paint event's region the engine did not ask for: an expose
  // by the window system. Forgets the engine's own updates.
  QRegion TakeExposed(const QRegion& painted);
  // Draws `rect` of the picture at the same place, unscaled.
  void DrawPicture(QPainter& painter, const QRect& rect) const;

  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

  // The button as the engine names it.
  static MouseButton ButtonOf(const QMouseEvent* event);

  QtHost& host_;
  EventTarget& engine_;
  // Which of the engine's windows this is, as events name it.
  const HostWindow window_;
};

// The key press the engine acts on, if `qtKey` with `modifiers` is one.
std::optional<PressedKey> PressedKeyOf(int qtKey, Qt::KeyboardModifiers modifiers);

// The main window: shows what the engine drew and hands its events over.
class MainWindow : public EngineWindow {
 public:
  MainWindow(QtHost& host, EventTarget& engine);

  // Where the 640x480 picture lies in the window, and how much it is
  // scaled: all of it at scale 1 in a window of its size, else scaled to fit
  // with its aspect kept (a larger window, full screen).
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
  // The mark shown in the picture's top-right corner while the game skips
  // or advances by itself.
  void SetModeMark(ModeMark mark);
  // Whether the picture is drawn crisp: at a whole-number factor of the
  // window's scale and the desktop's together.
  static bool Crisp(double scale) { return scale == static_cast<int>(scale); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // The mark's place in the window.
  QRect ModeMarkRect() const;
  void PaintModeMark(QPainter& painter);

  bool painted_ = false;
  ModeMark mark_ = ModeMark::None;
};

// The floating message window: borderless, always on top, 640x120, shaped
// like the message-window frame.
class Form2View : public EngineWindow {
 public:
  Form2View(QtHost& host, EventTarget& engine);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace torvane
