// CreateCompBmp and FormPaint.
#include <gtest/gtest.h>

#include <cstring>

#include "form/form1.h"
#include "graphics/pixel_kernels.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/grp_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::PatternPicture;

// The sizes are compared first, so memcmp never reads past the end of the smaller surface. Format
// and dimensions are not compared on their own.
bool SameBytes(const Surface& a, const Surface& b) {
  return a.ByteSize() == b.ByteSize() && std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
}

// Starts an empty game, then fills the layer surfaces directly through the probe, without loading
// pictures. Tests call CreateCompBmp or FormPaint themselves and compare the resulting surfaces,
// so each one must set every layer that its result depends on.
class CompositorTest : public testing::EngineTest {
 protected:
  void SetUp() override {
    testing::WriteEmptyGame(dir.path());
    Launch();
  }
  // Layer bytes that hit the skip paths too: masks with zero and full runs.
  void RandomLayers(uint32_t seed) {
    // Each surface gets its own seed, so two layers taken for one another would give different
    // bytes. RandomLayers(11) uses the seeds 11 to 17.
    testing::Probe(*form).Surfaces().BgBmp = PatternPicture(640, 480, seed);
    testing::Probe(*form).Surfaces().Chara1Bmp = PatternPicture(640, 480, seed + 1);
    testing::Probe(*form).Surfaces().Chara2Bmp = PatternPicture(640, 480, seed + 2);
    testing::Probe(*form).Surfaces().Chara1Mask = PatternPicture(640, 480, seed + 3);
    testing::Probe(*form).Surfaces().Chara2Mask = PatternPicture(640, 480, seed + 4);
    // Every third row of the first mask becomes zero over its whole 640 * 3 = 1920 bytes. The row
    // below gets 255 in bytes 200 to 899 of the second mask, so that run begins and ends inside a
    // row.
    for (int y = 0; y < 480; y += 3) {
      std::memset(testing::Probe(*form).Surfaces().Chara1Mask.Row(y), 0, 1920);
      std::memset(testing::Probe(*form).Surfaces().Chara2Mask.Row(y + 1) + 200, 255, 700);
    }
    testing::Probe(*form).Surfaces().MsgWinBmp = PatternPicture(640, 120, seed + 5);
    testing::Probe(*form).Surfaces().MsgWinMask = PatternPicture(640, 120, seed + 6);
  }
};

TEST_F(CompositorTest, SceneAndMessageBaseFollowTheBlendRuleByteForByte) {
  RandomLayers(11);
  testing::Probe(*form).Layers().CreateCompBmp();
  for (int y = 0; y < 480; ++y) {
    for (int i = 0; i < 1920; ++i) {
      // The order matters: layer 1 is blended over the background first, and layer 2 then goes
      // over that result, not over the background.
      const uint8_t d1 = BlendByteRef(testing::Probe(*form).Surfaces().BgBmp.Row(y)[i],
                                      testing::Probe(*form).Surfaces().Chara1Bmp.Row(y)[i],
                                      testing::Probe(*form).Surfaces().Chara1Mask.Row(y)[i]);
      const uint8_t want = BlendByteRef(d1, testing::Probe(*form).Surfaces().Chara2Bmp.Row(y)[i],
                                        testing::Probe(*form).Surfaces().Chara2Mask.Row(y)[i]);
      ASSERT_EQ(testing::Probe(*form).Surfaces().CompBmp.Row(y)[i], want)
          << "row " << y << " byte " << i;
      // The message window covers the bottom 120 rows. Scene row 360 meets window row 0, and row
      // 479 meets row 119. Its base image is the finished scene with the window frame blended on
      // top.
      if (y >= 360) {
        const int r = y - 360;
        ASSERT_EQ(testing::Probe(*form).Surfaces().MsgBaseBmp.Row(r)[i],
                  BlendByteRef(want, testing::Probe(*form).Surfaces().MsgWinBmp.Row(r)[i],
                               testing::Probe(*form).Surfaces().MsgWinMask.Row(r)[i]));
      }
    }
  }
}

TEST_F(CompositorTest, CharacterLayersBlendOverTheBackgroundInOrder) {
  // The figures fit a blend that cuts each share to a whole number before adding. For 100 over 100
  // with mask 128 the shares are 100 * 127 / 255 = 49 and 100 * 128 / 255 = 50, together 99 and
  // not 100. For 100 over 200 they are 99 and 50, together 149.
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
    testing::Probe(*form).Surfaces().BgBmp.Fill(c.bg);
    testing::Probe(*form).Surfaces().Chara1Bmp.Fill(c.c1);
    testing::Probe(*form).Surfaces().Chara1Mask.Fill(c.m1);
    testing::Probe(*form).Surfaces().Chara2Bmp.Fill(c.c2);
    testing::Probe(*form).Surfaces().Chara2Mask.Fill(c.m2);
    testing::Probe(*form).Layers().CreateCompBmp();
    // Each layer has one value throughout, so the first and the last byte of the scene stand for
    // the rest and also show that the work reached both ends.
    EXPECT_EQ(testing::Probe(*form).Surfaces().CompBmp.Row(0)[0], c.want) << c.name;
    EXPECT_EQ(testing::Probe(*form).Surfaces().CompBmp.Row(479)[1919], c.want) << c.name;
  }
}

TEST_F(CompositorTest, MaskCoversEachChannelOnItsOwn) {
  testing::Probe(*form).Surfaces().BgBmp.Fill(0);
  testing::Probe(*form).Surfaces().Chara1Bmp.Fill(200);
  // Within each pixel of row 50 the three channels get the masks 0, 128 and 255. Over a black
  // background a character of 200 must then give 0, 100 and 200 side by side, which a single mask
  // value per pixel could not.
  for (int x = 0; x < 640; ++x) {
    uint8_t* m = testing::Probe(*form).Surfaces().Chara1Mask.Row(50) + x * 3;
    m[0] = 0, m[1] = 128, m[2] = 255;
  }
  testing::Probe(*form).Layers().CreateCompBmp();
  const uint8_t* p = testing::Probe(*form).Surfaces().CompBmp.Row(50) + 99 * 3;
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 100);
  EXPECT_EQ(p[2], 200);
}

TEST_F(CompositorTest, ResetsTheMessageImagesAndKeepsTheOldStrip) {
  RandomLayers(3);
  testing::Probe(*form).Layers().CreateCompBmp();
  // A copy and not a reference, because the second CreateCompBmp draws over the same surface.
  const Surface firstScene = testing::Probe(*form).Surfaces().CompBmp;
  testing::Probe(*form).Surfaces().MsgBmp.Fill(0x99);  // a page of text was on show
  testing::Probe(*form).Surfaces().FloatMsgBmp.Fill(0x99);
  // New seeds give a second scene that differs from the first, so the old strip cannot be mistaken
  // for the new one.
  RandomLayers(40);
  testing::Probe(*form).Layers().CreateCompBmp();
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                        testing::Probe(*form).Surfaces().MsgBaseBmp));
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().FloatMsgBmp,
                        testing::Probe(*form).Surfaces().MsgWinBmp));
  // The strip must hold the bottom 120 rows of the scene before this one. CreateCompBmp therefore
  // has to save them before it draws the new scene.
  for (int r = 0; r < 120; ++r) {
    ASSERT_EQ(std::memcmp(testing::Probe(*form).Surfaces().UnderStripBmp.Row(r),
                          firstScene.Row(360 + r), 1920),
              0)
        << r;
  }
  // Again without changes: the same scene, and the strip is its own bottom.
  const Surface second = testing::Probe(*form).Surfaces().CompBmp;
  testing::Probe(*form).Layers().CreateCompBmp();
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().CompBmp, second));
  // Compares 120 rows in one call, which relies on the rows of a surface lying one after another
  // without gaps.
  EXPECT_EQ(std::memcmp(testing::Probe(*form).Surfaces().UnderStripBmp.Row(0), second.Row(360),
                        1920 * 120),
            0);
}

TEST_F(CompositorTest, SurfacesInAnotherFormatAreConvertedWithTheirPicture) {
  RandomLayers(5);
  // Keeps the picture in its first format for the comparison at the end.
  const Surface bg = testing::Probe(*form).Surfaces().BgBmp;
  // The change to four bytes per pixel and the change back inside CreateCompBmp must both keep the
  // colours. With the two masks at zero the scene is the background alone, so it has to equal the
  // copy.
  testing::Probe(*form).Surfaces().BgBmp.SetFormat(PixelFormat::Bgra32);
  testing::Probe(*form).Surfaces().Chara1Mask.Fill(0);
  testing::Probe(*form).Surfaces().Chara2Mask.Fill(0);
  testing::Probe(*form).Layers().CreateCompBmp();
  EXPECT_EQ(testing::Probe(*form).Surfaces().BgBmp.Format(), PixelFormat::Bgr24);
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().CompBmp, bg));
}

TEST_F(CompositorTest, FormPaintShowsTheMessageWindowOnlyInGameAndNotFloating) {
  RandomLayers(8);
  testing::Probe(*form).Layers().CreateCompBmp();
  // A value that marks the message image, so the strip shows at once which picture was painted
  // there.
  testing::Probe(*form).Surfaces().MsgBmp.Fill(0x5C);
  // The message window belongs on the main window in one case of the three: in game and not
  // floating. Otherwise the scene must reach down to the last row.
  struct Case {
    uint8_t inGame, floatMode;
    bool window;
  } cases[] = {{1, 0, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    // Wipes the picture of the case before, so that rows FormPaint leaves out cannot pass by
    // chance.
    host.MainImage.Fill(0xEE);
    form->RunState().InGame = c.inGame;
    form->Records().SystemState.FloatMode = c.floatMode;
    form->FormPaint();
    // The upper 360 rows come from the scene in every case; the cases differ in the strip below.
    EXPECT_EQ(std::memcmp(host.MainImage.Data(), testing::Probe(*form).Surfaces().CompBmp.Data(),
                          360 * 1920),
              0);
    const uint8_t* strip = host.MainImage.Row(360);
    if (c.window) {
      EXPECT_EQ(strip[0], 0x5C);
      EXPECT_EQ(host.MainImage.Row(479)[1919], 0x5C);
    } else {
      EXPECT_EQ(std::memcmp(strip, testing::Probe(*form).Surfaces().CompBmp.Row(360), 120 * 1920),
                0);
    }
  }
}

}  // namespace
}  // namespace torvane
