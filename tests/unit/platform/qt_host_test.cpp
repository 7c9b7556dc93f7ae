// The Qt host's answers about its windows, on Qt's offscreen platform.
#include "platform/qt/qt_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QWidget>
#include <memory>

#include "platform/sdl/sdl_audio_device.h"
#include "support/quiet_door.h"

namespace torvane {
namespace {

QWidget* ShownMainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == "Torvane") return w;
  }
  return nullptr;
}

// The pointer is asked for every tick; its answer follows the pointer, the
// window moving under a pointer standing still, and the picture scaling.
TEST(QtHostTest, CursorPositionFollowsThePointerTheWindowAndTheScale) {
  SdlAudioDevice audio;
  QtHost host(audio);
  host.Start([](Host&) { return std::make_unique<testing::QuietDoor>(); });
  QWidget* main = ShownMainWindow();
  ASSERT_NE(main, nullptr);
  QCoreApplication::processEvents();

  host.MoveWindowTo(HostWindow::Main, {200, 100});
  QCoreApplication::processEvents();
  const Point at = host.ClientToScreen(HostWindow::Main, {100, 50});
  host.PointerMoved(QPoint(at.X, at.Y));
  EXPECT_EQ(host.CursorPos(HostWindow::Main), (Point{100, 50}));
  EXPECT_EQ(host.CursorPos(HostWindow::Main), (Point{100, 50}));

  host.PointerMoved(QPoint(at.X + 7, at.Y - 3));
  EXPECT_EQ(host.CursorPos(HostWindow::Main), (Point{107, 47}));

  host.MoveWindowTo(HostWindow::Main, {230, 120});
  QCoreApplication::processEvents();
  EXPECT_EQ(host.CursorPos(HostWindow::Main), (Point{77, 27}));

  // Twice the size: the picture fills the window at a scale of two.
  main->resize(1280, 960);
  QCoreApplication::processEvents();
  const Point twice = host.ClientToScreen(HostWindow::Main, {100, 50});
  host.PointerMoved(QPoint(twice.X, twice.Y));
  EXPECT_EQ(host.CursorPos(HostWindow::Main), (Point{100, 50}));
  host.PointerMoved(QPoint(twice.X + 8, twice.Y + 8));
  EXPECT_EQ(host.CursorPos(HostWindow::Main), (Point{104, 54}));
  // Back at its own size, the pointer standing still points at twice the place.
  main->resize(640, 480);
  QCoreApplication::processEvents();
  EXPECT_EQ(host.CursorPos(HostWindow::Main), (Point{208, 108}));

  host.CloseBySignal();
}

}  // namespace
}  // namespace torvane
