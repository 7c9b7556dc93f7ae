// The floating message window: its shape from the frame picture, switching
// floating mode, dragging and clicking it, its key poll and its reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/errors.h"
#include "core/form_rgn.h"
#include "core/layout.h"
#include "graphics/surface.h"
#include "support/menu_game.h"

namespace torvane {
namespace {

// A picture of `rows`, one character per pixel: '.' the colour of (0, 0)
// unless the first character says otherwise, 'x' another colour.
Surface Picture(const std::vector<std::string>& rows) {
  // The width is taken from the first row alone, so there must be at least one row and the others
  // must be no shorter than it.
  Surface s(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()), PixelFormat::Bgr24);
  for (int y = 0; y < s.Height(); ++y) {
    for (int x = 0; x < s.Width(); ++x) {
      uint8_t* p = s.Row(y) + x * 3;
      // Bytes go in as blue, green, red. As a colour number with red on top, '.' becomes 0x00FF00
      // and 'x' becomes 0x302010.
      const bool solid = rows[y][x] == 'x';
      p[0] = solid ? 0x10 : 0x00;  // blue
      p[1] = solid ? 0x20 : 0xFF;  // green
      p[2] = solid ? 0x30 : 0x00;  // red
    }
  }
  return s;
}

TEST(FormRgn, RunsCoverEveryPixelThatIsNotTheTransparentColour) {
  // Runs are one row high and listed from top to bottom, then left to right. Row "xx.x" is split
  // by its clear pixel at x 2 into {0, 1, 2, 1} and {3, 1, 1, 1}. Runs that touch in neighbouring
  // rows are not merged.
  const struct {
    const char* name;
    std::vector<std::string> rows;
    std::vector<Rect> runs;
  } cases[] = {
      {"run at the left edge starts at 0, at the right edge ends at the width",
       {"..xx", "xx.x", "xxxx"},
       {{2, 0, 2, 1}, {0, 1, 2, 1}, {3, 1, 1, 1}, {0, 2, 4, 1}}},
      {"a transparent row adds nothing",
       {"x..x", "....", ".x.."},
       {{0, 0, 1, 1}, {3, 0, 1, 1}, {1, 2, 1, 1}}},
      {"nothing solid, no runs", {"...", "..."}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Surface picture = Picture(c.rows);
    TFormRgn rgn;
    rgn.TransparentColor = 0x00FF00;  // the '.' pixels
    rgn.BuildRegion(picture.View());
    // True for the picture without solid pixels as well: the flag says that a region was built,
    // not that it has any runs.
    EXPECT_TRUE(rgn.HasRegion);
    EXPECT_EQ(rgn.Region, c.runs);
  }
}

TEST(FormRgn, AUniqueCornerPixelLeavesTheWholeWindowButThatPixel) {
  Surface frame(layout::kScreenWidth, layout::kMsgWinHeight, PixelFormat::Bgr24);
  frame.Fill(0x40);
  frame.Row(0)[0] = 0x41;  // only (0, 0) has this colour
  TFormRgn rgn;
  rgn.TransparentColor = TFormRgn::PixelColor(frame.View(), 0, 0);
  // The changed byte is the pixel's first, blue, and it ends up as the lowest byte of the colour
  // number.
  EXPECT_EQ(rgn.TransparentColor, 0x404041u);
  rgn.BuildRegion(frame.View());
  ASSERT_EQ(rgn.Region.size(), static_cast<size_t>(layout::kMsgWinHeight));
  EXPECT_EQ(rgn.Region[0], (Rect{1, 0, layout::kScreenWidth - 1, 1}));
  for (int y = 1; y < layout::kMsgWinHeight; ++y) {
    EXPECT_EQ(rgn.Region[y], (Rect{0, y, layout::kScreenWidth, 1})) << y;
  }
}

TEST(FormRgn, RunsArePlacedInTheWindowsOuterCoordinates) {
  // A framed window 8 wider and 30 taller than its client area, the picture
  // at (5, 7) of the client: 4 pixels of side frame, 26 of caption above.
  TFormRgn rgn;
  rgn.Left = 5;
  rgn.Top = 7;
  rgn.WindowWidth = 648;
  rgn.ClientWidth = 640;
  rgn.WindowHeight = 150;
  rgn.ClientHeight = 120;
  // AddRunRegion is called here without BuildRegion, so the flag that a build leaves set is set by
  // hand.
  rgn.HasRegion = true;
  rgn.AddRunRegion(2, 6, 3);
  // Worked through: the side frame is (648 - 640) / 2 = 4 and the part above the client is 150 -
  // 120 - 4 = 26. The run from x 2 up to but not including 6 in row 3 starts at 4 + 5 + 2 = 11,
  // lies at 26 + 7 + 3 = 36 and is 6 - 2 = 4 wide.
  EXPECT_EQ(rgn.Region, (std::vector<Rect>{{11, 36, 4, 1}}));
}

TEST(FormRgn, AFailedBuildKeepsThePreviousRegion) {
  TFormRgn rgn;
  rgn.TransparentColor = 0x00FF00;
  rgn.BuildRegion(Picture({"x.", ".x"}).View());
  // Copied while the region holds its two runs, one for each solid pixel, to be compared after the
  // failure.
  const std::vector<Rect> before = rgn.Region;
  // A run of no pixels cannot be made.
  try {
    // Start and end are both 3, so the run is empty. The call has to throw before it touches the
    // runs already there.
    rgn.AddRunRegion(3, 3, 0);
    FAIL() << "no error";
  } catch (const EngineFault& fault) {
    EXPECT_STREQ(fault.what(), "CreateRectRgnに失敗しました");
  }
  EXPECT_EQ(rgn.Region, before);
}

class FloatWindowTest : public testing::MenuGame {
 protected:
  // Both helpers return references into the form, so they see the engine's present values and can
  // be used only once the form exists.
  FloatWindow& Float() { return form->FloatWindow(); }
  SystemStateRecord& Settings() { return form->Records().SystemState; }
};

TEST_F(FloatWindowTest, StartUpShapesTheWindowAfterTheFrame) {
  ASSERT_NO_FATAL_FAILURE(Start());
  form->CreateForm2();
  // The frame is one colour, its own transparent colour: nothing is left.
  EXPECT_EQ(Float().Form2.FormRgn1.TransparentColor, 0x102030u);
  // The count tells a shape that was set and is empty from one that was never set. Indexing alone
  // would create an empty entry and hide the difference.
  ASSERT_EQ(host.Shapes.count(HostWindow::Float), 1u);
  EXPECT_TRUE(host.Shapes[HostWindow::Float].empty());
  EXPECT_TRUE(host.Errors.empty());
  EXPECT_FALSE(host.FloatVisible);
}

TEST_F(FloatWindowTest, AStartUpThatStoppedEarlyLeavesTheWindowUnshaped) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // Removed between building and starting, so the game is complete except for its graphics
  // archive, and start-up stops with one error. CreateForm2 must then neither shape the window nor
  // add a second error.
  std::filesystem::remove(game / "GRP.ifx");
  StartEngine();
  ASSERT_EQ(host.Errors.size(), 1u);
  form->CreateForm2();
  EXPECT_EQ(host.Shapes.count(HostWindow::Float), 0u);
  EXPECT_EQ(host.Errors.size(), 1u);
}

TEST_F(FloatWindowTest, ARefusedShapeIsReportedAndStartUpGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // Switched on after Start, so the refusal meets only the shaping done by CreateForm2. The draws
  // are cleared for the same reason: the empty list checked below covers that one call.
  host.RefuseShape = true;
  host.Draws.clear();
  form->CreateForm2();
  EXPECT_EQ(host.Errors, (std::vector<std::string>{"SetWindowRGNに失敗しました"}));
  // The rest of the floating window's start-up is skipped.
  EXPECT_TRUE(host.Draws.empty());
  // Reaching the title shows that the refused shape did not stop the game.
  ToTitle();
}

TEST_F(FloatWindowTest, N14MovesTheMessageWindowOutAndBack) {
  ASSERT_NO_FATAL_FAILURE(Start());
  form->CreateForm2();
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  Surfaces& s = form->Surfaces();
  // Compares src with the band of image that begins at row top, from the left edge on. The image
  // must be at least as wide as src and have src.Height() rows below top.
  const auto sameAs = [](const Surface& image, int top, const Surface& src) {
    for (int y = 0; y < src.Height(); ++y) {
      if (std::memcmp(image.Row(top + y), src.Row(y), static_cast<size_t>(src.Width()) * 3)) {
        return false;
      }
    }
    return true;
  };

  host.MenuChecked[MenuItem::FloatWindow] = false;
  // No tick runs between the pick and the checks, so MenuPicked itself has to move the window and
  // redraw both pictures. The same holds for the way back below.
  form->MenuPicked(MenuItem::FloatWindow);
  EXPECT_EQ(Settings().FloatMode, 1);
  EXPECT_TRUE(host.MenuChecked[MenuItem::FloatWindow]);
  EXPECT_TRUE(host.FloatVisible);
  // Over the message window's place in the main window.
  const Point main = host.PlaceOf(HostWindow::Main);
  EXPECT_EQ(host.PlaceOf(HostWindow::Float).X, main.X);
  // The message strip is the bottom 120 of the 480 screen rows, so it begins 360 below the top of
  // the main window.
  EXPECT_EQ(host.PlaceOf(HostWindow::Float).Y, main.Y + 360);
  // The main window shows the bare scene; the floating one the page.
  EXPECT_TRUE(sameAs(host.MainImage, 0, s.CompBmp));
  EXPECT_TRUE(sameAs(host.FloatImage, 0, s.FloatMsgBmp));
  EXPECT_FALSE(sameAs(host.FloatImage, 0, s.MsgWinBmp)) << "the page's text is missing";

  form->MenuPicked(MenuItem::FloatWindow);
  EXPECT_EQ(Settings().FloatMode, 0);
  EXPECT_FALSE(host.MenuChecked[MenuItem::FloatWindow]);
  EXPECT_FALSE(host.FloatVisible);
  Surface strip(640, 120, PixelFormat::Bgr24);
  CopyRect(strip, 0, 0, host.MainImage, layout::kMsgArea);
  EXPECT_TRUE(sameAs(strip, 0, s.MsgBmp));
}

TEST_F(FloatWindowTest, MarginsDragAndTheMiddleClicksWithoutEndingSkip) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // The margins are x 0 to 31 and 609 to 639, and a press there moves the window with either
  // button. From 32 to 608 the left button clicks, while the right one, tried at 320, does
  // neither.
  const struct {
    bool left;
    int x;
    bool moves, clicks;
  } cases[] = {
      {true, 0, true, false},   {true, 31, true, false},    {false, 31, true, false},
      {true, 609, true, false}, {true, 639, true, false},   {true, 32, false, true},
      {true, 608, false, true}, {false, 320, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    host.SystemMoves.clear();
    form->InputState().ClickPending = 0;
    // Set again for each case, so every press is shown to leave skipping alone.
    form->RunState().SkipActive = 1;
    Float().Form2.FormMouseDown(c.left, c.x, 60);
    EXPECT_EQ(host.SystemMoves.size(), c.moves ? 1u : 0u);
    EXPECT_EQ(form->InputState().ClickPending, c.clicks ? 1 : 0);
    EXPECT_EQ(form->RunState().SkipActive, 1);
  }
  // The main window's click does end skipping.
  form->FormMouseDown(true);
  EXPECT_EQ(form->RunState().SkipActive, 0);
}

TEST_F(FloatWindowTest, ClickOnTheFloatingWindowAdvancesThePage) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  form->MenuPicked(MenuItem::FloatWindow);
  const int32_t page = form->Records().GameState.CurMsgNo;
  Float().Form2.FormMouseDown(true, 320, 60);
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  Tick(3);
  // Only a change is asked for, since the number of the following page belongs to the story
  // script.
  EXPECT_NE(form->Records().GameState.CurMsgNo, page);
}

TEST_F(FloatWindowTest, Timer1PollsTheKeysOnlyWhileTheWindowIsShown) {
  ASSERT_NO_FATAL_FAILURE(Start());
  InputState& in = form->InputState();
  host.HeldKeys = {HostKey::Ctrl, HostKey::Space, HostKey::Up};
  // Return and Down are marked as pressed although they are not held. A poll that runs must
  // therefore clear them, and one that does not run must leave them at 1.
  in.ReturnKey = in.DownKey = 1;

  host.FloatVisible = false;
  Float().Form2.Timer1Timer();
  EXPECT_EQ(in.CtrlKey, 0);
  EXPECT_EQ(in.DownKey, 1) << "nothing happens while hidden";

  host.FloatVisible = true;
  // Without a guard all held keys get through; the value 3 further down shows the other case.
  in.KeyGuard = 0;
  Float().Form2.Timer1Timer();
  EXPECT_EQ(in.CtrlKey, 1);
  EXPECT_EQ(in.SpaceKey, 1);
  EXPECT_EQ(in.UpKey, 1);
  EXPECT_EQ(in.ReturnKey, 0);
  EXPECT_EQ(in.DownKey, 0);

  // The guard holds back all but Ctrl; a pending click still counts as
  // Return and stays pending.
  in.KeyGuard = 3;
  in.ClickPending = 1;
  Float().Form2.Timer1Timer();
  EXPECT_EQ(in.CtrlKey, 1);
  EXPECT_EQ(in.SpaceKey, 0);
  EXPECT_EQ(in.UpKey, 0);
  EXPECT_EQ(in.ReturnKey, 1);
  EXPECT_EQ(in.ClickPending, 1);
}

TEST_F(FloatWindowTest, ALoadPutsTheDraggedWindowBackAtTheAnchor) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  form->MenuPicked(MenuItem::FloatWindow);
  // The save below is made after this move, so the load has to put the window at its anchor and
  // not back at (5, 6).
  host.MoveWindowTo(HostWindow::Float, {5, 6});  // the player dragged it away
  // Saving asks for a comment, so the answer has to be queued before the slot is picked.
  host.CommentAnswers.push_back(u"x");
  form->SlotPicked(SlotList::Save, 1);
  form->SlotPicked(SlotList::Load, 1);
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  const Point main = host.PlaceOf(HostWindow::Main);
  EXPECT_EQ(host.PlaceOf(HostWindow::Float).X, main.X);
  EXPECT_EQ(host.PlaceOf(HostWindow::Float).Y, main.Y + 360);
  EXPECT_TRUE(host.FloatVisible);
}

}  // namespace
}  // namespace torvane
