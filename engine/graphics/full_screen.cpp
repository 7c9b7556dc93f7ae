#include "graphics/full_screen.h"

#include "core/layout.h"

namespace torvane {

void FullScreen::FullModeWin() {
  SavedWindowList.clear();
  if (windows_.TestFullScreen()) {
    // Every window is kept, the game's own among them: its record puts it
    // back where it was.
    for (const SavedWindow& window : windows_.EnumWindows()) SavedWindowList.push_back(window);
    windows_.SetMainWindowFrame(WindowFrame::None);
    windows_.SetFullScreen(true);
  }
  // Also when the screen refused: a borderless window in the top-left corner.
  windows_.SetMainWindowFrame(WindowFrame::None);
  windows_.MoveWindowTo(HostWindow::Main, {0, 0});
}

void FullScreen::ReturnFullModeWin() {
  windows_.SetFullScreen(false);
  windows_.SetMainWindowFrame(WindowFrame::Dialog);
  windows_.SetClientSize(layout::kScreenWidth, layout::kScreenHeight);
  windows_.CentreMainWindow();
  // A window closed meanwhile is simply skipped.
  for (const SavedWindow& window : SavedWindowList) windows_.MoveWindow(window.Wnd, window);
  SavedWindowList.clear();
}

void FullScreen::N13Click() {
  const bool checked = records_.SystemState.FullScreen == 0;
  if (checked) {
    FullModeWin();
  } else {
    ReturnFullModeWin();
  }
  menus_.SetMenuChecked(MenuItem::FullScreen, checked);
  records_.SystemState.FullScreen = checked ? 1 : 0;
}

}  // namespace torvane
