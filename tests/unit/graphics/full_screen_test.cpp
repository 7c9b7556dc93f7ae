// Full screen: switching in and out through the menu, where every window goes
// back to, a screen that refuses, and the mode kept across starts.
#include <gtest/gtest.h>

#include "support/menu_game.h"

namespace torvane {
namespace {

// Works on the started game of MenuGame and switches the mode as a user would, by picking the menu
// entry. Settings() goes through the form at each call instead of keeping a reference, so it also
// serves after a new Launch.
class FullScreenTest : public testing::MenuGame {
 protected:
  SystemStateRecord& Settings() { return form->Records().SystemState; }
};

TEST_F(FullScreenTest, TwiceReturnsEveryWindowToItsPlaceAndSize) {
  // A fatal failure inside Start() would return from Start() alone. The macro ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(Start());
  // Another window of ours, and the main one placed off-centre.
  host.Desktop[7] = {900, 20, 300, 200, 7};
  // Off-centre on purpose: if the way back merely centred the window, the comparison of the places
  // would fail.
  host.Desktop[testing::TestHost::kMainHandle] = {40, 30, 646, 505, testing::TestHost::kMainHandle};
  // A copy of the desktop from before the switch, with the main window among the entries, so the
  // loop at the end checks that one too.
  const auto before = host.Desktop;

  form->MenuPicked(MenuItem::FullScreen);
  EXPECT_TRUE(host.FullScreenOn);
  EXPECT_EQ(host.MainFrame, WindowFrame::None);
  EXPECT_EQ(Settings().FullScreen, 1);
  EXPECT_TRUE(host.MenuChecked[MenuItem::FullScreen]);
  // Every window on the desktop is recorded on the way in, not just those of the game, and the
  // list is emptied again on the way out.
  EXPECT_EQ(form->FullScreen().SavedWindowList.size(), before.size());

  host.Desktop[7] = {0, 0, 10, 10, 7};  // squeezed meanwhile
  form->MenuPicked(MenuItem::FullScreen);
  EXPECT_FALSE(host.FullScreenOn);
  EXPECT_EQ(host.MainFrame, WindowFrame::Dialog);
  EXPECT_EQ(host.ClientWidth, 640);
  EXPECT_EQ(host.ClientHeight, 480);
  EXPECT_EQ(Settings().FullScreen, 0);
  EXPECT_FALSE(host.MenuChecked[MenuItem::FullScreen]);
  EXPECT_TRUE(form->FullScreen().SavedWindowList.empty());
  for (const auto& [handle, w] : before) {
    SCOPED_TRACE(handle);
    const SavedWindow& now = host.Desktop[handle];
    EXPECT_EQ(now.Left, w.Left);
    EXPECT_EQ(now.Top, w.Top);
    EXPECT_EQ(now.Width, w.Width);
    EXPECT_EQ(now.Height, w.Height);
  }
}

TEST_F(FullScreenTest, AWindowClosedMeanwhileIsSkipped) {
  ASSERT_NO_FATAL_FAILURE(Start());
  host.Desktop[7] = {900, 20, 300, 200, 7};
  host.Desktop[8] = {10, 700, 100, 50, 8};
  form->MenuPicked(MenuItem::FullScreen);
  // Window 7 is still in the saved list when the mode is left. Window 8 must be put back all the
  // same, so a missing window may not end the loop.
  host.Desktop.erase(7);
  host.Desktop[8] = {0, 0, 1, 1, 8};
  form->MenuPicked(MenuItem::FullScreen);
  // Asks with count, because the index operator of a map would itself create the entry.
  EXPECT_EQ(host.Desktop.count(7), 0u);
  EXPECT_EQ(host.Desktop[8].Top, 700);
}

TEST_F(FullScreenTest, AScreenThatRefusesStillGivesABorderlessWindowInTheCorner) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The host will not change the screen. The borderless frame, the corner and the setting follow
  // anyway, but no windows are recorded, since nothing moved them.
  host.RefuseFullScreen = true;
  form->MenuPicked(MenuItem::FullScreen);
  EXPECT_FALSE(host.FullScreenOn);
  EXPECT_EQ(host.MainFrame, WindowFrame::None);
  EXPECT_EQ(host.PlaceOf(HostWindow::Main).X, 0);
  EXPECT_EQ(host.PlaceOf(HostWindow::Main).Y, 0);
  EXPECT_TRUE(form->FullScreen().SavedWindowList.empty());
  EXPECT_EQ(Settings().FullScreen, 1);

  form->MenuPicked(MenuItem::FullScreen);
  // Framed again and centred; no window was recorded to move.
  EXPECT_EQ(host.MainFrame, WindowFrame::Dialog);
  // With an empty list there is no old place to return to, so the place is worked out from the
  // screen size: half of what 640 by 480 leaves free.
  EXPECT_EQ(host.PlaceOf(HostWindow::Main).X, (host.ScreenWidth - 640) / 2);
  EXPECT_EQ(host.PlaceOf(HostWindow::Main).Y, (host.ScreenHeight - 480) / 2);
}

TEST_F(FullScreenTest, TheModeIsKeptInTheSystemFileAndLeftAtTheClose) {
  ASSERT_NO_FATAL_FAILURE(Start());
  form->MenuPicked(MenuItem::FullScreen);
  form->FormClose();
  EXPECT_FALSE(host.FullScreenOn) << "the close leaves full screen";

  testing::TestHost& h = host;
  // Puts the host back to a plain window, so that full screen after the next Launch can only come
  // from the setting in the system file.
  h.FullScreenOn = false;
  h.MainFrame = WindowFrame::Dialog;
  Launch();
  EXPECT_EQ(Settings().FullScreen, 1);
  EXPECT_TRUE(h.FullScreenOn) << "the next start goes full screen";
  EXPECT_EQ(h.MainFrame, WindowFrame::None);
  // Closing leaves the mode but must not store that as the user's choice. The second restart would
  // otherwise read 0.
  form->FormClose();
  Launch();
  EXPECT_EQ(Settings().FullScreen, 1) << "leaving at the close keeps the setting";
}

}  // namespace
}  // namespace torvane
