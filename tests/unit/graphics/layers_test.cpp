// ReadGraphic, ClearBitmap and RestoreGraphic on an engine started over a
// small graphics archive.
#include <gtest/gtest.h>

#include <cstring>

#include "core/engine_graphics.h"
#include "core/errors.h"
#include "core/formats/graphics_archive.h"
#include "form/form1.h"
#include "support/engine_fixture.h"
#include "support/grp_fixture.h"
#include "support/script_fixture.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::EncodeBmp;
using testing::EncodeJpeg;
using testing::PatternPicture;
using testing::SolidPicture;
using torvane::GraphicItem;

// Different sizes count as unequal, and the short circuit keeps memcmp from reading past the
// smaller one.
bool SameBytes(const Surface& a, const Surface& b) {
  return a.ByteSize() == b.ByteSize() && std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
}

// Pixel (x, y) of `s` as three bytes.
std::vector<uint8_t> Px(const Surface& s, int x, int y) {
  // Steps by the surface's own pixel size, so a format with four bytes per pixel works too and its
  // fourth byte is left out.
  const uint8_t* p = s.Row(y) + x * s.BytesPerPixel();
  return {p[0], p[1], p[2]};
}

// Start() writes the empty game first and then puts the test's own archive over its GRP.ifx,
// because the other order would lose the pictures. Start-up reads the index from that file, and
// tests then call the layer methods directly. The archive bytes are kept so that a test can work
// out offsets from their length.
class LayersTest : public testing::EngineTest {
 protected:
  void Start(const std::map<int, GraphicItem>& pictures) {
    testing::WriteEmptyGame(dir.path());
    archive = WriteGraphicsArchive(pictures);
    testing::WriteFileBytes(dir / "GRP.ifx", archive);
    Launch();
  }

  std::vector<uint8_t> archive;
};

TEST_F(LayersTest, CentredPlacementAndClipping) {
  // x is (640 - width) / 2 in whole numbers, cut towards zero. 300 gives 170, 641 gives -1 / 2 =
  // 0, and 643 gives -3 / 2 = -1, so an odd extra column is lost on the right.
  struct Case {
    int width, x;
  } cases[] = {{300, 170}, {640, 0}, {641, 0}, {643, -1}};
  std::map<int, GraphicItem> pics;
  for (int i = 0; i < 4; ++i) {
    // The mask has a different pattern from its picture, so swapping the two would be noticed.
    pics[100 + i] = {2, EncodeBmp(PatternPicture(cases[i].width, 5, i)),
                     EncodeBmp(PatternPicture(cases[i].width, 5, 50 + i))};
  }
  Start(pics);
  for (int i = 0; i < 4; ++i) {
    const Case& c = cases[i];
    for (int kind : {1, 2}) {
      // Without the clearing, columns of the picture before would stay visible beside a narrower
      // one.
      form->Layers().ClearBitmap(kind);
      form->Layers().ReadGraphic(kind, 100 + i);
      const Surface& image = kind == 1 ? form->Surfaces().Chara1Bmp : form->Surfaces().Chara2Bmp;
      const Surface& mask = kind == 1 ? form->Surfaces().Chara1Mask : form->Surfaces().Chara2Mask;
      const Surface pic = PatternPicture(c.width, 5, i),
                    maskPic = PatternPicture(c.width, 5, 50 + i);
      // The first and the last of the five picture rows.
      for (int y : {0, 4}) {
        for (int sx = 0; sx < 640; ++sx) {
          // For width 300 the screen columns 170 to 469 show picture columns 0 to 299, and the
          // rest stays black. For width 643 screen column 0 shows picture column 1 and column 639
          // shows 640.
          const int px = sx - c.x;  // picture column shown at screen column sx
          const bool inside = px >= 0 && px < c.width;
          ASSERT_EQ(Px(image, sx, y), inside ? Px(pic, px, y) : std::vector<uint8_t>(3, 0))
              << "width " << c.width << " kind " << kind << " column " << sx;
          ASSERT_EQ(Px(mask, sx, y), inside ? Px(maskPic, px, y) : std::vector<uint8_t>(3, 0));
        }
      }
      // Below the picture the cleared layer stays black.
      EXPECT_EQ(Px(image, 320, 5), std::vector<uint8_t>(3, 0));
    }
  }
}

TEST_F(LayersTest, KindsGoToTheirSurfacesAtTheOrigin) {
  const Surface bg = PatternPicture(640, 480, 1), frame = PatternPicture(640, 120, 2),
                frameMask = PatternPicture(640, 120, 3), parts = PatternPicture(200, 100, 4);
  Start({{11, {2, EncodeBmp(frame), EncodeBmp(frameMask)}},
         {10, {2, EncodeBmp(parts)}},
         {20, {2, EncodeBmp(bg)}}});
  // Start-up loaded the frame and the parts sheet.
  EXPECT_TRUE(SameBytes(form->Surfaces().MsgWinBmp, frame));
  EXPECT_TRUE(SameBytes(form->Surfaces().MsgWinMask, frameMask));
  EXPECT_EQ(Px(form->Surfaces().PartsBmp, 199, 99), Px(parts, 199, 99));
  EXPECT_EQ(Px(form->Surfaces().PartsBmp, 0, 0), Px(parts, 0, 0));
  // The sheet is 200 pixels wide, so column 200 is the first one beside it and stays black.
  EXPECT_EQ(Px(form->Surfaces().PartsBmp, 200, 0), std::vector<uint8_t>(3, 0));

  form->Layers().ReadGraphic(0, 20);
  EXPECT_TRUE(SameBytes(form->Surfaces().BgBmp, bg));
}

TEST_F(LayersTest, JpegOnlyBecomesBackgroundOrPartsButItsMaskStillLoads) {
  // One flat colour, with three channel values far enough apart that a swap of channels would not
  // pass the tolerance of 2.
  const Surface photo = SolidPicture(640, 480, 10, 130, 250);
  const Surface mask = PatternPicture(640, 480, 9);
  Start({{22, {3, EncodeJpeg(photo), EncodeBmp(mask)}}});
  const Surface bgBefore = form->Surfaces().BgBmp;

  // Kind 9 draws on the parts sheet and must leave the background alone.
  form->Layers().ReadGraphic(9, 22);
  EXPECT_TRUE(SameBytes(form->Surfaces().BgBmp, bgBefore));
  const std::vector<uint8_t> shown = Px(form->Surfaces().PartsBmp, 639, 479);
  // JPEG does not keep colours exactly, hence a tolerance where the BMP tests compare bytes.
  EXPECT_NEAR(shown[0], 10, 2);
  EXPECT_NEAR(shown[2], 250, 2);

  form->Layers().ReadGraphic(0, 22);
  EXPECT_NEAR(Px(form->Surfaces().BgBmp, 5, 5)[1], 130, 2);

  // For a character layer the JPEG image itself is passed over: the cleared surface stays black,
  // while the BMP mask of the same graphic is still loaded.
  for (int kind : {1, 2}) {
    form->Layers().ClearBitmap(kind);
    form->Layers().ReadGraphic(kind, 22);
    const Surface& image = kind == 1 ? form->Surfaces().Chara1Bmp : form->Surfaces().Chara2Bmp;
    const Surface& m = kind == 1 ? form->Surfaces().Chara1Mask : form->Surfaces().Chara2Mask;
    EXPECT_EQ(Px(image, 320, 240), std::vector<uint8_t>(3, 0)) << kind;
    EXPECT_TRUE(SameBytes(m, mask)) << kind;
  }
  const Surface frameBefore = form->Surfaces().MsgWinBmp;
  // The frame behaves like the characters: the image is left as it was and the mask is replaced.
  form->Layers().ReadGraphic(3, 22);
  EXPECT_TRUE(SameBytes(form->Surfaces().MsgWinBmp, frameBefore));
  EXPECT_EQ(Px(form->Surfaces().MsgWinMask, 7, 100), Px(mask, 7, 100));
}

TEST_F(LayersTest, SeenFlagsForOneToTwoThousandOnly) {
  Start({{2001, {2, EncodeBmp(SolidPicture(4, 4, 1, 2, 3))}}});
  // Graphics 1 and 2000 are not in this archive and are marked all the same, so the flag follows
  // the number asked for and not a successful drawing. Number n has index n - 1, which makes 2000
  // the last flag.
  form->Layers().ReadGraphic(0, 1);
  form->Layers().ReadGraphic(0, 2000);
  form->Layers().ReadGraphic(0, 2001);
  form->Layers().ReadGraphic(0, -5);    // no entry: nothing happens
  form->Layers().ReadGraphic(0, 5000);  // likewise
  EXPECT_EQ(form->Records().SystemState.GraphicSeen[0], 1);
  EXPECT_EQ(form->Records().SystemState.GraphicSeen[1999], 1);
  EXPECT_EQ(Px(form->Surfaces().BgBmp, 3, 3), (std::vector<uint8_t>{1, 2, 3}));  // 2001 still loads
  int seen = 0;
  // Each flag set counts as 1, so a mark in a wrong place would raise the sum even though the two
  // checks above hold.
  for (uint8_t f : form->Records().SystemState.GraphicSeen) seen += f;
  EXPECT_EQ(seen, 4);  // 1, 2000, and 10 and 11 from start-up
  EXPECT_TRUE(host.Errors.empty());
}

TEST_F(LayersTest, ClearBitmap) {
  Start({{7, {2, EncodeBmp(PatternPicture(640, 480, 1)), EncodeBmp(PatternPicture(640, 480, 2))}},
         {8, {2, EncodeBmp(PatternPicture(640, 480, 3))}}});
  form->Layers().ReadGraphic(0, 8);
  form->Layers().ReadGraphic(1, 7);
  form->Layers().ReadGraphic(2, 7);
  // The numbers are set by hand, so that the 0 which ClearBitmap writes for its own layer can be
  // told from the numbers it must leave.
  form->Records().GameState.BgNo = 8, form->Records().GameState.Chara1No = 7,
  form->Records().GameState.Chara2No = 7;

  const Surface bg = form->Surfaces().BgBmp, c1 = form->Surfaces().Chara1Bmp,
                m1 = form->Surfaces().Chara1Mask;
  // 5 names no layer, so neither the numbers nor the pictures may change.
  form->Layers().ClearBitmap(5);
  EXPECT_EQ(form->Records().GameState.BgNo, 8);
  EXPECT_EQ(form->Records().GameState.Chara1No, 7);
  EXPECT_EQ(form->Records().GameState.Chara2No, 7);
  EXPECT_TRUE(SameBytes(form->Surfaces().BgBmp, bg));
  EXPECT_TRUE(SameBytes(form->Surfaces().Chara1Bmp, c1));
  EXPECT_TRUE(SameBytes(form->Surfaces().Chara1Mask, m1));

  const Surface black(640, 480, PixelFormat::Bgr24);
  // Clearing a character layer takes three things together: its image, its mask and its number in
  // the game state.
  form->Layers().ClearBitmap(1);
  EXPECT_EQ(form->Records().GameState.Chara1No, 0);
  EXPECT_TRUE(SameBytes(form->Surfaces().Chara1Bmp, black));
  EXPECT_TRUE(SameBytes(form->Surfaces().Chara1Mask, black));
  EXPECT_FALSE(SameBytes(form->Surfaces().Chara2Mask, black));  // the other layer is untouched
  form->Layers().ClearBitmap(0);
  EXPECT_EQ(form->Records().GameState.BgNo, 0);
  EXPECT_TRUE(SameBytes(form->Surfaces().BgBmp, black));
  form->Layers().ClearBitmap(2);
  EXPECT_EQ(form->Records().GameState.Chara2No, 0);
  EXPECT_TRUE(SameBytes(form->Surfaces().Chara2Mask, black));
}

TEST_F(LayersTest, RestoreGraphicRebuildsTheLayersAndComposes) {
  const Surface chara = SolidPicture(640, 480, 90, 90, 90);
  // A mask of 255 throughout lets the character cover the background completely, so the composed
  // scene must equal the character picture.
  Surface opaque(640, 480, PixelFormat::Bgr24);
  opaque.Fill(255);
  Start({{7, {2, EncodeBmp(chara), EncodeBmp(opaque)}},
         {10, {2, EncodeBmp(SolidPicture(640, 480, 5, 6, 7))}},
         {8, {2, EncodeBmp(PatternPicture(640, 480, 3))}}});
  // The surfaces are filled differently from the numbers set below: picture 8 is in the background
  // although BgNo becomes 0, and the character is in layer 2 although the record names layer 1. A
  // restore that trusted the surfaces would fail.
  form->Layers().ReadGraphic(0, 8);
  form->Layers().ReadGraphic(2, 7);
  // Spoils the parts sheet, to show that the restore loads graphic 10 again.
  form->Surfaces().PartsBmp.Fill(0x44);
  form->Records().GameState.BgNo = 0, form->Records().GameState.Chara1No = 7,
  form->Records().GameState.Chara2No = 0;
  form->Layers().RestoreGraphic();
  const Surface black(640, 480, PixelFormat::Bgr24);
  EXPECT_TRUE(SameBytes(form->Surfaces().BgBmp, black));
  EXPECT_TRUE(SameBytes(form->Surfaces().Chara2Mask, black));
  EXPECT_TRUE(SameBytes(form->Surfaces().Chara1Bmp, chara));
  EXPECT_EQ(Px(form->Surfaces().PartsBmp, 0, 0), (std::vector<uint8_t>{5, 6, 7}));
  // No separate CreateCompBmp is called here, so the composing is part of RestoreGraphic.
  EXPECT_TRUE(
      SameBytes(form->Surfaces().CompBmp, chara));   // layer 1 opaque over a black background
  EXPECT_EQ(form->Records().GameState.Chara1No, 7);  // a layer that is read keeps its number
}

TEST_F(LayersTest, RestoreGraphicDrawsOverALayerWithoutClearingItAndKeepsTheFrame) {
  const Surface small = PatternPicture(320, 240, 6);
  Start({{8, {2, EncodeBmp(small)}},
         {10, {2, EncodeBmp(SolidPicture(640, 480, 5, 6, 7))}},
         {11,
          {2, EncodeBmp(SolidPicture(640, 120, 1, 2, 3)),
           EncodeBmp(SolidPicture(640, 120, 4, 4, 4))}}});
  // Marks the old contents of the three surfaces with values of their own, so that whatever the
  // restore does not draw can be recognised.
  form->Surfaces().BgBmp.Fill(0x77);
  form->Surfaces().MsgWinBmp.Fill(0x21);
  form->Surfaces().MsgWinMask.Fill(0x22);
  form->Records().GameState.BgNo = 8;
  form->Layers().RestoreGraphic();
  const Surface& bg = form->Surfaces().BgBmp;
  // The picture at the top left, the old layer around it.
  EXPECT_EQ(Px(bg, 0, 0), Px(small, 0, 0));
  // The picture is 320 by 240, so (319, 239) is its last pixel, and the points checked next lie
  // just outside its right and lower edges. Number 0 clears a layer, but any other number draws
  // without clearing.
  EXPECT_EQ(Px(bg, 319, 239), Px(small, 319, 239));
  EXPECT_EQ(Px(bg, 320, 0), (std::vector<uint8_t>{0x77, 0x77, 0x77}));
  EXPECT_EQ(Px(bg, 0, 240), (std::vector<uint8_t>{0x77, 0x77, 0x77}));
  EXPECT_EQ(Px(bg, 639, 479), (std::vector<uint8_t>{0x77, 0x77, 0x77}));
  // The message frame (graphic 11) is not reloaded.
  EXPECT_EQ(Px(form->Surfaces().MsgWinBmp, 10, 10), (std::vector<uint8_t>{0x21, 0x21, 0x21}));
  EXPECT_EQ(Px(form->Surfaces().MsgWinMask, 10, 10), (std::vector<uint8_t>{0x22, 0x22, 0x22}));
}

// Bad entries end the load with an error naming the graphic and the reason;
// what was drawn before the failure stays, nothing else changes.
TEST_F(LayersTest, BadEntriesFailWithoutTouchingTheSurface) {
  const Surface good = PatternPicture(640, 480, 1);
  std::vector<uint8_t> lying = EncodeBmp(PatternPicture(64, 64, 2));
  // Byte 22 is the low byte of the height in a BMP header. It changes 64 rows into 240 while the
  // pixel data stays as long as before.
  lying[22] = 0xF0;  // far more rows than the file holds
  std::vector<uint8_t> jpeg = EncodeJpeg(PatternPicture(64, 64, 3));
  // Keeps the first two thirds, so the header is intact and the data breaks off during decoding.
  jpeg.resize(jpeg.size() * 2 / 3);
  Start({{30, {2, lying}},
         {31, {3, jpeg}},
         {32, {2, std::vector<uint8_t>(100, 0x42)}},
         {33, {2, EncodeBmp(good), std::vector<uint8_t>(50, 1)}},
         {34, {2, EncodeBmp(good)}}});
  // Graphic 35 points past the end of the file.
  GrpEntry outside = IndexEntry<GrpEntry>(form->GameFiles().GrpIndex.data(), 34);
  // The entry is a copy of that of graphic 34 and keeps its size, but starts 10 bytes before the
  // end of the archive.
  outside.ImageOffset = static_cast<int32_t>(archive.size()) - 10;
  // An index entry takes 32 bytes. The change is made in the index held in memory, so the file on
  // disk stays as it was written.
  std::memcpy(form->GameFiles().GrpIndex.data() + 35 * 32, &outside, sizeof outside);
  GrpEntry negative = outside;
  // A start that lies past the index, together with a size below zero, so a check of the offset
  // alone would not be enough.
  negative.ImageOffset = 70000, negative.ImageSize = -1;
  std::memcpy(form->GameFiles().GrpIndex.data() + 36 * 32, &negative, sizeof negative);

  struct Case {
    int kind, no;
    const char* reason;
  } cases[] = {{0, 30, "ends early"},      {0, 31, "ends early"},      {9, 32, "not a BMP"},
               {0, 35, "outside GRP.ifx"}, {0, 36, "outside GRP.ifx"}, {1, 33, "mask"}};
  for (const Case& c : cases) {
    form->Surfaces().BgBmp.Fill(0x11);
    form->Surfaces().PartsBmp.Fill(0x11);
    form->Surfaces().Chara1Bmp.Fill(0x11);
    // Kind 0 draws on the background and kind 9 on the parts sheet. Kind 1 is checked on its own
    // further down and does not use this copy.
    const Surface before = c.kind == 0 ? form->Surfaces().BgBmp : form->Surfaces().PartsBmp;
    try {
      form->Layers().ReadGraphic(c.kind, c.no);
      // Reached when ReadGraphic returns normally, which for these entries is itself the failure.
      ADD_FAILURE() << "graphic " << c.no << " loaded";
    } catch (const EngineFault& fault) {
      const std::string text = fault.what();
      EXPECT_NE(text.find("Graphic Read Error No." + std::to_string(c.no)), std::string::npos)
          << text;
      EXPECT_NE(text.find(c.reason), std::string::npos) << text;
    }
    // The mask of graphic 33 is 50 bytes that are no picture, while its image is whole. The image
    // goes first, so it is already on the layer when the mask fails.
    if (c.kind == 1) {
      // The image was drawn before its mask failed, and keeps the new picture.
      EXPECT_TRUE(SameBytes(form->Surfaces().Chara1Bmp, good));
    } else {
      EXPECT_TRUE(
          SameBytes(c.kind == 0 ? form->Surfaces().BgBmp : form->Surfaces().PartsBmp, before))
          << c.no;
    }
    // The flag is set even for a load that fails, so it tells that the graphic was asked for, not
    // that it was shown.
    EXPECT_EQ(form->Records().SystemState.GraphicSeen[c.no - 1], 1);
  }
}

// A character or frame picture without a mask would be invisible: the load
// fails before anything is drawn, as a picture that does not decode does.
TEST_F(LayersTest, CharacterAndFrameLayersNeedAMask) {
  const Surface picture = PatternPicture(64, 48, 1);
  // 40 and 41 have an image and no mask, one as BMP and one as JPEG. 42 has both, and 43 is not in
  // the archive at all.
  Start({{40, {2, EncodeBmp(picture)}},
         {41, {3, EncodeJpeg(picture)}},
         {42, {2, EncodeBmp(picture), EncodeBmp(PatternPicture(64, 48, 2))}}});
  Surfaces& s = form->Surfaces();
  // The six surfaces that kinds 1, 2 and 3 draw on, as pointers, so that one loop can fill them
  // and another compare them.
  Surface* const layers[] = {&s.Chara1Bmp,  &s.Chara1Mask, &s.Chara2Bmp,
                             &s.Chara2Mask, &s.MsgWinBmp,  &s.MsgWinMask};
  struct Case {
    int kind, no;
    const char* reason;  // empty: loads without an error
  } cases[] = {{1, 40, "no mask"},
               {2, 40, "no mask"},
               {3, 40, "no mask"},
               {1, 41, "no mask"},
               {3, 41, "no mask"},
               {1, 43, "no picture and no mask"},  // unused
               {2, 43, "no picture and no mask"},
               {1, 5000, "outside 0..2047"},
               {2, -3, "outside 0..2047"},
               // A frame number that is not used at all, and the layers
               // that take no mask, still load quietly.
               {3, 43, ""},
               {0, 40, ""},
               {9, 40, ""},
               {0, 43, ""},
               {0, 5000, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " graphic " << c.no);
    // A known filling before each load, so that even a partly drawn layer shows.
    for (Surface* layer : layers) layer->Fill(0x11);
    std::vector<Surface> before;
    for (Surface* layer : layers) before.push_back(*layer);
    std::string error;
    try {
      form->Layers().ReadGraphic(c.kind, c.no);
    } catch (const EngineFault& fault) {
      error = fault.what();
    }
    if (*c.reason == 0) {
      EXPECT_EQ(error, "");
    } else {
      // rfind with position 0 can match at the start alone, so the message must begin with this
      // text.
      EXPECT_EQ(error.rfind("Graphic Read Error No." + std::to_string(c.no) + ": ", 0), 0u)
          << error;
      EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Kinds 0 and 9 take no mask and draw on none of the six surfaces. The quiet load of the
    // unused frame number 43 is compared, because it too must leave them as they were.
    if (c.kind == 0 || c.kind == 9) continue;
    for (size_t i = 0; i < before.size(); ++i) {
      EXPECT_TRUE(SameBytes(*layers[i], before[i])) << "surface " << i;
    }
  }
  // With its mask the same picture loads on every layer.
  for (int kind : {1, 2, 3}) EXPECT_NO_THROW(form->Layers().ReadGraphic(kind, 42));
}

// At start-up the error box shows and the frame timer is never started.
TEST_F(LayersTest, AFailedLoadAtStartupLeavesTheTimerOff) {
  testing::WriteEmptyGame(dir.path());
  // Start-up loads graphic 11 as the message frame, and here its image is 40 zero bytes, which do
  // not form a BMP.
  testing::WriteFileBytes(dir / "GRP.ifx",
                          WriteGraphicsArchive({{11, {2, std::vector<uint8_t>(40, 0)}}}));
  StartEngine();
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0].rfind("Graphic Read Error No.11: ", 0), 0u) << host.Errors[0];
  EXPECT_FALSE(form->DXTimer1Enabled());
}

TEST_F(LayersTest, AFailedLoadInATickEndsItAndStopsTheGame) {
  testing::WriteScriptGame(dir.path(), {{1, {testing::Instr(0x101, 0, 12), testing::End()}}});
  testing::WriteFileBytes(dir / "GRP.ifx",
                          WriteGraphicsArchive({{12, {2, EncodeBmp(PatternPicture(8, 8, 1))}}}));
  StartEngine();
  ASSERT_TRUE(host.Errors.empty());
  form->DXTimer1Timer();  // InitGame
  // The index was read at start-up and still names the full picture. The index fills the first
  // 2048 * 32 = 65536 bytes of the file, so the cut leaves 20 bytes of the image that begins
  // there.
  std::filesystem::resize_file(dir / "GRP.ifx", 65536 + 20);
  form->DXTimer1Timer();  // the script loads graphic 12
  // The fault does not leave the tick as an exception: it is caught there and shown as one error
  // box, and then the timer is switched off.
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0],
            "Graphic Read Error No.12: the image entry points outside GRP.ifx "
            "(offset 65536, size " +
                std::to_string(EncodeBmp(PatternPicture(8, 8, 1)).size()) + ")");
  // The engine's own switch and the timer of the host must both be off, or another tick would run
  // the stopped game.
  EXPECT_FALSE(form->DXTimer1Enabled());
  EXPECT_FALSE(host.FrameTimer);
}

TEST_F(LayersTest, ACharacterWithoutAMaskStopsTheGame) {
  // The script asks for a character whose graphic has an image but no mask. Start-up passes, since
  // it does not load graphic 40, and the fault comes when the second tick runs the script.
  testing::WriteScriptGame(dir.path(), {{1, {testing::Instr(0x111, 0, 40), testing::End()}}});
  testing::WriteFileBytes(dir / "GRP.ifx",
                          WriteGraphicsArchive({{40, {2, EncodeBmp(PatternPicture(8, 8, 1))}}}));
  StartEngine();
  ASSERT_TRUE(host.Errors.empty());
  form->DXTimer1Timer();  // InitGame
  form->DXTimer1Timer();  // the script shows graphic 40 as character 1
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0],
            "Graphic Read Error No.40: no mask, which a character or the message frame needs");
  EXPECT_FALSE(form->DXTimer1Enabled());
  EXPECT_FALSE(host.FrameTimer);
}

// The window events run while a large picture decodes; a close among them
// gives the picture up without a fault, the layer as it was.
TEST_F(LayersTest, TheWindowRunsWhileALargePictureDecodesAndACloseGivesItUp) {
  // Larger than the 640 by 480 layer, so that decoding takes long enough for window events to be
  // handled on the way.
  const Surface big = SolidPicture(1400, 900, 10, 20, 30);
  ASSERT_NO_FATAL_FAILURE(Start({{100, {kGrpJpeg, EncodeJpeg(big)}}}));
  form->Layers().ClearBitmap(kBackgroundLayer);
  bool ran = false;
  // Waits in the host's queue and runs when the engine handles events, which here must happen
  // inside ReadGraphic.
  host.PendingEvents.push_back([&] { ran = true; });
  form->Layers().ReadGraphic(kBackgroundLayer, 100);
  EXPECT_TRUE(ran);
  EXPECT_NEAR(Px(form->Surfaces().BgBmp, 639, 479)[0], 10, 2);

  // Black again after the first load, so that a picture given up can be told from one that was
  // drawn.
  form->Layers().ClearBitmap(kBackgroundLayer);
  // The close arrives during decoding. ReadGraphic must notice it afterwards and return without
  // drawing and without an error, because a closing window is no fault of the graphic.
  host.PendingEvents.push_back([&] { form->RunState().Closed = true; });
  EXPECT_NO_THROW(form->Layers().ReadGraphic(kBackgroundLayer, 100));
  EXPECT_EQ(Px(form->Surfaces().BgBmp, 639, 479), (std::vector<uint8_t>{0, 0, 0}));
  EXPECT_TRUE(host.Errors.empty());
}

}  // namespace
}  // namespace torvane
