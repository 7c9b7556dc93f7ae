// CP932 conversion, the message font and DrawSmoothText.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "text/ansi_text.h"
#include "text/msg_font.h"
#include "text/smooth_text.h"

namespace torvane {
namespace {

Surface RandomSurface(int w, int h, PixelFormat format, uint32_t seed) {
  Surface s(w, h, format);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < s.ByteSize(); ++i) s.Data()[i] = static_cast<uint8_t>(rng());
  return s;
}

bool SameBytes(const Surface& a, const Surface& b) {
  return a.ByteSize() == b.ByteSize() && std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
}

class FontTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    font = new MsgFontFace;
    std::string error;
    ASSERT_TRUE(font->Open(error)) << error;
    font->Height = 24;
  }
  static void TearDownTestSuite() {
    delete font;
    font = nullptr;
  }
  static MsgFontFace* font;
};
MsgFontFace* FontTest::font = nullptr;

TEST(AnsiText, ConvertsThroughCp932AndMarksWhatItLacks) {
  struct Case {
    std::u16string in;
    std::string want;
  } cases[] = {
      {u"あ漢A",
       "\x82\xA0\x8A\xBF"
       "A"},
      {u"ｱ", "\xB1"},                                      // half-width katakana: one byte
      {u"①", "\x87\x40"},                                  // a Windows extension of CP932
      {u"é", "?"},                                         // not in the code page
      {u"a\U0001F600b", "a?b"},                            // a surrogate pair is one character
      {std::u16string(1, char16_t(0xD800)) + u"x", "?x"},  // a lone surrogate
      {u"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToAnsi(c.in), c.want);
  }
  EXPECT_EQ(FromAnsi("\x82\xA0\x8A\xBF"
                     "A\xB1\x87\x40"),
            U"あ漢Aｱ①");
  // A lead byte with nothing after it, and one with a bad trail byte.
  EXPECT_EQ(FromAnsi("a\x82"), U"a\uFFFD");
  EXPECT_EQ(FromAnsi("\x85\x20"
                     "b"),
            U"\uFFFD b");
}

TEST(AnsiText, TableDecoderAgreesWithIconvOnEveryByteAndPair) {
  AnsiDecoder decoder;
  std::u32string got;
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    decoder.Decode(one, got);
    ASSERT_EQ(got, FromAnsi(one)) << b;
  }
  for (int code = 0; code < 65536; ++code) {
    const std::string pair = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    decoder.Decode(pair, got);
    ASSERT_EQ(got, FromAnsi(pair)) << code;
  }
}

TEST_F(FontTest, FaceCoversJapaneseWithOneEmCells) {
  EXPECT_FALSE(font->FilePath().empty());
  // The gothic face the game was made for: a full-width glyph is one cell
  // (24 pixels, 72 at three times the size), a half-width one half of it.
  EXPECT_EQ(font->RenderGlyph(U'あ', 72).Advance, 72);
  EXPECT_EQ(font->RenderGlyph(U'漢', 72).Advance, 72);
  EXPECT_EQ(font->RenderGlyph(U'A', 72).Advance, 36);
  const Glyph& a = font->CachedGlyph(U'あ', 72);
  EXPECT_GT(a.Width, 30);
  EXPECT_LE(a.Top, font->Ascent(72));
  EXPECT_EQ(a.Coverage, font->RenderGlyph(U'あ', 72).Coverage);
}

TEST_F(FontTest, FastPathEqualsTheLiteralSteps) {
  const std::string texts[] = {
      ToAnsi(u"今日は晴れ。Hello, world! ｱｲｳ"),
      ToAnsi(u"■□◆あいうえおかきくけこさしすせそたちつてとなにぬねの"),  // 27 units
      ToAnsi(u"g|jpqy_"),
      "",
  };
  struct Where {
    int x, y;
  } places[] = {{32, 10}, {0, 0}, {600, 85}, {-20, -7}, {5, 110}, {639, 119}};
  const TextColor colors[] = {kTextWhite, kTextSilver, kTextGray, kTextLime, {12, 200, 99}};
  uint32_t seed = 1;
  for (PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    for (const std::string& text : texts) {
      for (const Where& w : places) {
        font->Color = colors[seed % std::size(colors)];
        Surface fast = RandomSurface(640, 120, format, seed++);
        Surface ref = fast;
        DrawSmoothText(fast, w.x, w.y, text, *font);
        DrawSmoothTextRef(ref, w.x, w.y, text, *font);
        ASSERT_TRUE(SameBytes(fast, ref)) << "at " << w.x << "," << w.y << " text " << text;
      }
    }
  }
}

TEST_F(FontTest, FullCoverageGives254AndOnlyTheMeasuredRectangleChanges) {
  // Two black squares: their middles are fully covered at any hinting.
  const std::string text = ToAnsi(u"■■");
  font->Color = kTextWhite;
  for (auto draw : {&DrawSmoothText, &DrawSmoothTextRef}) {
    Surface black(640, 120, PixelFormat::Bgr24);
    draw(black, 32, 10, text, *font);
    const uint8_t* mid = black.Row(10 + 12) + (32 + 12) * 3;
    EXPECT_EQ(mid[0], 254);
    EXPECT_EQ(mid[1], 254);
    EXPECT_EQ(mid[2], 254);

    // cx = 144 large pixels: w = 49, h = 25, so 48 × 24 pixels at (32, 10)
    // may change and nothing else does; uncovered pixels keep their bytes.
    const Surface before = RandomSurface(640, 120, PixelFormat::Bgr24, 77);
    Surface canvas = before;
    draw(canvas, 32, 10, text, *font);
    int changed = 0;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 640; ++x) {
        const bool differs = std::memcmp(canvas.Row(y) + x * 3, before.Row(y) + x * 3, 3) != 0;
        const bool inside = x >= 32 && x < 32 + 48 && y >= 10 && y < 10 + 24;
        if (!inside) {
          ASSERT_FALSE(differs) << x << "," << y;
        }
        changed += differs;
      }
    }
    EXPECT_GT(changed, 300);
  }
}

TEST_F(FontTest, ZeroCoverageLeavesPixelsExact) {
  const Surface before = RandomSurface(640, 120, PixelFormat::Bgr24, 5);
  for (const std::string& text : {std::string(), std::string("   "), ToAnsi(u"　　")}) {
    Surface canvas = before;
    DrawSmoothText(canvas, 32, 10, text, *font);
    EXPECT_TRUE(SameBytes(canvas, before));
  }

  // With ink: every pixel the text does not cover keeps its exact bytes,
  // between and around the glyphs too. Which pixels are covered is read from
  // black text drawn on white, where even the faintest coverage darkens.
  const std::string inked = ToAnsi(u"ー・あ A.");
  font->Color = TextColor{0, 0, 0};
  Surface mask(640, 120, PixelFormat::Bgr24);
  mask.Fill(0xFF);
  DrawSmoothTextRef(mask, 32, 10, inked, *font);
  Surface canvas = before;
  font->Color = kTextSilver;
  DrawSmoothText(canvas, 32, 10, inked, *font);
  int covered = 0, bare = 0, changed = 0;
  for (int y = 0; y < 120; ++y) {
    for (int x = 0; x < 640 * 3; ++x) {
      const uint8_t* m = mask.Row(y) + (x - x % 3);
      const bool ink = (m[0] & m[1] & m[2]) != 0xFF;
      if (ink) {
        covered += x % 3 == 0;
        changed += canvas.Row(y)[x] != before.Row(y)[x];
      } else {
        ++bare;
        ASSERT_EQ(canvas.Row(y)[x], before.Row(y)[x]) << "x " << x / 3 << " y " << y;
      }
    }
  }
  EXPECT_GT(covered, 100);  // the blend was reached
  EXPECT_GT(changed, 0);
  EXPECT_GT(bare, 0);
}

// A square glyph worked out pixel by pixel. The text is drawn three times
// larger with the pen at (3, 3 + ascent); canvas pixel (x + i, y + j) takes
// the mean coverage a of the large pixels (3i + 2 .. 3i + 4, 3j + 2 .. 3j + 4)
// and becomes (d * (256 - a) + f * a) >> 8. Inside the square a = 255: white
// over 100 gives 254.
TEST_F(FontTest, SquareGlyphFollowsTheThreeByThreeWindowAndTheBaseline) {
  const int large = 72;
  const Glyph g = font->RenderGlyph(U'■', large);
  ASSERT_GT(g.Width, 6);
  ASSERT_GT(g.Height, 6);
  const int baseline = 3 + font->Ascent(large);
  // Coverage of large pixel (lx, ly): the glyph's, placed at the pen and baseline.
  const auto largeCov = [&](int lx, int ly) -> unsigned {
    const int c = lx - 3 - g.Left, r = ly - baseline + g.Top;
    return c < 0 || r < 0 || c >= g.Width || r >= g.Height ? 0 : g.Coverage[r * g.Width + c];
  };
  const auto expected = [&](int i, int j) {
    unsigned sum = 0;
    for (int ly = 3 * j + 2; ly <= 3 * j + 4; ++ly) {
      for (int lx = 3 * i + 2; lx <= 3 * i + 4; ++lx) sum += largeCov(lx, ly);
    }
    const unsigned a = sum / 9;
    return static_cast<int>((100 * (256 - a) + 255 * a) >> 8);
  };

  const int x = 5, y = 3;
  Surface canvas(64, 40, PixelFormat::Bgr24);
  canvas.Fill(100);
  font->Color = kTextWhite;
  DrawSmoothText(canvas, x, y, ToAnsi(u"■"), *font);

  // Through the square's middle, across and down.
  const int midI = (3 + g.Left + g.Width / 2) / 3, midJ = (baseline - g.Top + g.Height / 2) / 3;
  EXPECT_EQ(canvas.Row(y + midJ)[(x + midI) * 3], 254);
  int edges = 0;
  for (int i = 0; i < 25; ++i) {
    const int want = expected(i, midJ);
    edges += want != 100 && want != 254;
    EXPECT_EQ(canvas.Row(y + midJ)[(x + i) * 3], want) << "column " << i;
  }
  for (int j = 0; j < 24; ++j) {
    const int want = expected(midI, j);
    edges += want != 100 && want != 254;
    EXPECT_EQ(canvas.Row(y + j)[(x + midI) * 3 + 2], want) << "row " << j;
  }
  EXPECT_GT(edges, 0);  // the sweeps cross the square's soft edges
  // Around the text the canvas is untouched.
  EXPECT_EQ(canvas.Row(y + midJ)[(x - 1) * 3], 100);
  EXPECT_EQ(canvas.Row(y - 1)[(x + midI) * 3], 100);
}

}  // namespace
}  // namespace torvane
