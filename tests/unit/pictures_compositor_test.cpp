// CreateCompBmp and FormPaint.
#include <gtest/gtest.h>

#include <cstring>

#include "core/form1.h"
#include "presentation/pixel_kernels.h"
#include "support/grp_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane {
namespace {

using testing::PatternPicture;

// Compares sizes first, which keeps memcmp inside both buffers. Width, height and pixel format are
// not compared.
bool SameBytes(const Surface& a, const Surface& b) {
  return a.ByteSize() == b.ByteSize() && std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
}

class CompositorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteEmptyGame(dir.path());
    form.FormCreate();
    ASSERT_TRUE(host.Errors.empty());
  }
  // Layer bytes that hit the skip paths too: masks with zero and full runs.
  void RandomLayers(uint32_t seed) {
    // Consecutive seeds give every layer its own pattern, so swapped layers would show up.
    form.BgBmp = PatternPicture(640, 480, seed);
    form.Chara1Bmp = PatternPicture(640, 480, seed + 1);
    form.Chara2Bmp = PatternPicture(640, 480, seed + 2);
    form.Chara1Mask = PatternPicture(640, 480, seed + 3);
    form.Chara2Mask = PatternPicture(640, 480, seed + 4);
    for (int y = 0; y < 480; y += 3) {
      std::memset(form.Chara1Mask.Row(y), 0, 1920);
      // The full run covers bytes 200 to 899 and begins on the third byte of pixel 66, so it does
      // not line up with a pixel boundary.
      std::memset(form.Chara2Mask.Row(y + 1) + 200, 255, 700);
    }
    form.MsgWinBmp = PatternPicture(640, 120, seed + 5);
    form.MsgWinMask = PatternPicture(640, 120, seed + 6);
  }

  testing::TempDir dir;
  testing::TestHost host;
  // Built from host and dir, so it must be declared after them; it is also destroyed before them.
  TForm1 form{host, dir.path()};
};

TEST_F(CompositorTest, SceneAndMessageBaseFollowTheBlendRuleByteForByte) {
  RandomLayers(11);
  form.CreateCompBmp();
  for (int y = 0; y < 480; ++y) {
    for (int i = 0; i < 1920; ++i) {
      // Order matters: layer 1 is blended over the background first, then layer 2 over that
      // result.
      const uint8_t d1 =
          BlendByteRef(form.BgBmp.Row(y)[i], form.Chara1Bmp.Row(y)[i], form.Chara1Mask.Row(y)[i]);
      const uint8_t want = BlendByteRef(d1, form.Chara2Bmp.Row(y)[i], form.Chara2Mask.Row(y)[i]);
      ASSERT_EQ(form.CompBmp.Row(y)[i], want) << "row " << y << " byte " << i;
      if (y >= 360) {
        // The window picture has 120 rows and lies over scene rows 360 to 479, blended onto the
        // finished scene and not onto the background.
        const int r = y - 360;
        ASSERT_EQ(form.MsgBaseBmp.Row(r)[i],
                  BlendByteRef(want, form.MsgWinBmp.Row(r)[i], form.MsgWinMask.Row(r)[i]));
      }
    }
  }
}

// The expected values fit two products that are each rounded down: 200 * 127 / 255 gives 99 and
// 100 * 128 / 255 gives 50, together 149. This is why 100 over 100 at mask 128 comes out as 99.
TEST_F(CompositorTest, DocumentedCases) {
  struct Case {
    const char* name;
    uint8_t bg, c1, m1, c2, m2, want;
  } cases[] = {
      {"both masks zero show the background", 77, 1, 0, 2, 0, 77},
      {"background 200, character 100, mask 128", 200, 100, 128, 0, 0, 149},
      {"background 100, character 100, mask 128", 100, 100, 128, 0, 0, 99},
      {"full mask copies the character", 10, 220, 255, 0, 0, 220},
      {"layer 2 is in front of layer 1", 10, 20, 255, 30, 255, 30},
      {"layer 2 blends over layer 1", 0, 200, 255, 100, 128, 149},
  };
  for (const Case& c : cases) {
    form.BgBmp.Fill(c.bg);
    form.Chara1Bmp.Fill(c.c1);
    form.Chara1Mask.Fill(c.m1);
    form.Chara2Bmp.Fill(c.c2);
    form.Chara2Mask.Fill(c.m2);
    form.CreateCompBmp();
    EXPECT_EQ(form.CompBmp.Row(0)[0], c.want) << c.name;
    // The very last byte, to catch a blend loop that stops early.
    EXPECT_EQ(form.CompBmp.Row(479)[1919], c.want) << c.name;
  }
}

// The mask holds a value per byte, not per pixel: 0, 128 and 255 within one pixel turn 200 over
// black into 0, 100 and 200. Chara2Mask is left as FormCreate set it, so the result also relies on
// layer 2 not showing here.
TEST_F(CompositorTest, MaskCoversEachChannelOnItsOwn) {
  form.BgBmp.Fill(0);
  form.Chara1Bmp.Fill(200);
  for (int x = 0; x < 640; ++x) {
    uint8_t* m = form.Chara1Mask.Row(50) + x * 3;
    m[0] = 0, m[1] = 128, m[2] = 255;
  }
  form.CreateCompBmp();
  const uint8_t* p = form.CompBmp.Row(50) + 99 * 3;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 100);
  EXPECT_EQ(p[2], 200);
}

TEST_F(CompositorTest, ResetsTheMessageImagesAndKeepsTheOldStrip) {
  RandomLayers(3);
  form.CreateCompBmp();
  // Taken before the second composition replaces CompBmp; its bottom 120 rows are what
  // UnderStripBmp must hold afterwards.
  const Surface firstScene = form.CompBmp;
  form.MsgBmp.Fill(0x99);  // a page of text was on show
  form.FloatMsgBmp.Fill(0x99);
  RandomLayers(40);
  form.CreateCompBmp();
  // The two resets differ: MsgBmp goes back to the window blended over the scene, FloatMsgBmp to
  // the bare window picture.
  EXPECT_TRUE(SameBytes(form.MsgBmp, form.MsgBaseBmp));
  EXPECT_TRUE(SameBytes(form.FloatMsgBmp, form.MsgWinBmp));
  for (int r = 0; r < 120; ++r) {
    ASSERT_EQ(std::memcmp(form.UnderStripBmp.Row(r), firstScene.Row(360 + r), 1920), 0) << r;
  }
  // Again without changes: the same scene, and the strip is its own bottom.
  const Surface second = form.CompBmp;
  form.CreateCompBmp();
  EXPECT_TRUE(SameBytes(form.CompBmp, second));
  // One memcmp over all 120 rows works because the rows lie back to back, 1920 bytes each.
  EXPECT_EQ(std::memcmp(form.UnderStripBmp.Row(0), second.Row(360), 1920 * 120), 0);
}

TEST_F(CompositorTest, SurfacesInAnotherFormatAreConvertedWithTheirPicture) {
  RandomLayers(5);
  const Surface bg = form.BgBmp;
  form.BgBmp.SetFormat(PixelFormat::Bgra32);
  // With both character masks at zero the scene equals the background, so comparing it with the
  // copy made before SetFormat shows that the picture survived the conversion.
  form.Chara1Mask.Fill(0);
  form.Chara2Mask.Fill(0);
  form.CreateCompBmp();
  EXPECT_EQ(form.BgBmp.Format(), PixelFormat::Bgr24);
  EXPECT_TRUE(SameBytes(form.CompBmp, bg));
}

// Rows 0 to 359 show the scene in all three cases. The bottom 120 rows come from MsgBmp when
// InGame is 1 and FloatMode is 0, otherwise from the scene as well.
TEST_F(CompositorTest, FormPaintShowsTheMessageWindowOnlyInGameAndNotFloating) {
  RandomLayers(8);
  form.CreateCompBmp();
  form.MsgBmp.Fill(0x5C);
  struct Case {
    uint8_t inGame, floatMode;
    bool window;
  } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    // Refilled on every pass so that pixels left from the previous case cannot satisfy the checks.
    host.MainImage.Fill(0xEE);
    form.InGame = c.inGame;
    form.SystemState.FloatMode = c.floatMode;
    form.FormPaint();
    EXPECT_EQ(std::memcmp(host.MainImage.Data(), form.CompBmp.Data(), 360 * 1920), 0);
    const uint8_t* strip = host.MainImage.Row(360);
    if (c.window) {
      EXPECT_EQ(strip[0], 0x5C);
      EXPECT_EQ(host.MainImage.Row(479)[1919], 0x5C);
    } else {
      EXPECT_EQ(std::memcmp(strip, form.CompBmp.Row(360), 120 * 1920), 0);
    }
  }
}

}  // namespace
}  // namespace torvane
