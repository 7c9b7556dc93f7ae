// BMP and JPEG decoding: every common BMP layout, JPEG, and data that lies.
#include "graphics/picture_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "support/grp_fixture.h"

namespace torvane {
namespace {

using testing::BmpLayout;
using testing::EncodeBmp;
using testing::EncodeJpeg;

// A picture with `colours` distinct colours in stripes and steps, each channel
// a value that survives 16-bit storage (5 bits, green 6 with 5-6-5) exactly,
// as SDL widens v of n bits to v * 255 / (2^n - 1).
Surface FewColours(int w, int h, int colours, int greenBits) {
  Surface s(w, h, PixelFormat::Bgr24);
  const auto widen = [](int v, int bits) {
    const int top = (1 << bits) - 1;
    return static_cast<uint8_t>((v & top) * 255 / top);
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int c = (x / 3 + y) % colours;
      uint8_t* p = s.Row(y) + x * 3;
      p[0] = widen(c * 3, 5), p[1] = widen(c * 7, greenBits), p[2] = widen(31 - c, 5);
    }
  }
  return s;
}

struct BmpCase {
  const char* name;
  BmpLayout layout;
  int colours;
};

class BmpLayoutTest : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpLayoutTest, DecodesToTheSamePicture) {
  const BmpCase& c = GetParam();
  // Odd sizes exercise row padding at every depth.
  const Surface picture = FewColours(37, 11, c.colours, c.layout.Bitfields ? 6 : 5);
  const std::vector<uint8_t> file = EncodeBmp(picture, c.layout);
  Surface out;
  std::string error;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), out, error)) << error;
  ASSERT_EQ(out.Width(), picture.Width());
  ASSERT_EQ(out.Height(), picture.Height());
  for (size_t i = 0; i < out.ByteSize(); ++i) {
    ASSERT_EQ(out.Data()[i], picture.Data()[i]) << "byte " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, BmpLayoutTest,
    ::testing::Values(
        BmpCase{"Mono", {.Bpp = 1}, 2}, BmpCase{"Pal4", {.Bpp = 4}, 16},
        BmpCase{"Pal8", {.Bpp = 8}, 200}, BmpCase{"Pal8TopDown", {.Bpp = 8, .TopDown = true}, 50},
        BmpCase{"Rle8", {.Bpp = 8, .Rle = true}, 90}, BmpCase{"Rle4", {.Bpp = 4, .Rle = true}, 16},
        BmpCase{"Rgb555", {.Bpp = 16}, 30}, BmpCase{"Rgb565", {.Bpp = 16, .Bitfields = true}, 30},
        BmpCase{"Bgr24", {.Bpp = 24}, 30},
        BmpCase{"Bgr24TopDown", {.Bpp = 24, .TopDown = true}, 30},
        BmpCase{"Bgrx32", {.Bpp = 32}, 30}, BmpCase{"CorePal8", {.Bpp = 8, .CoreHeader = true}, 30},
        BmpCase{"Core24", {.Bpp = 24, .CoreHeader = true}, 30}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DecodeJpeg, FullSizeTwentyFourBit) {
  const Surface picture = testing::SolidPicture(643, 17, 40, 120, 200);
  const std::vector<uint8_t> file = EncodeJpeg(picture);
  Surface out;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(file.data(), file.size(), out, error)) << error;
  ASSERT_EQ(out.Width(), 643);
  ASSERT_EQ(out.Height(), 17);
  ASSERT_EQ(out.Format(), PixelFormat::Bgr24);
  for (size_t i = 0; i < out.ByteSize(); ++i) {
    ASSERT_NEAR(out.Data()[i], picture.Data()[i], 2) << i;  // blue, green, red order
  }
}

// A picture above kLongDecodePixels hands control back while it decodes; the
// picture is the same either way, and giving up leaves the target alone.
TEST(DecodeJpeg, ALargePictureAsksToGoOnAndMayBeGivenUp) {
  const Surface big = testing::PatternPicture(1400, 900, 3);
  ASSERT_GT(int64_t{1400} * 900, kLongDecodePixels);
  const std::vector<uint8_t> file = EncodeJpeg(big);
  Surface plain, asked;
  std::string error;
  ASSERT_TRUE(DecodeJpeg(file.data(), file.size(), plain, error)) << error;
  int calls = 0;
  ASSERT_TRUE(DecodeJpeg(file.data(), file.size(), asked, error, [&] { return ++calls > 0; }));
  EXPECT_GT(calls, 100);  // every few rows, not once
  ASSERT_EQ(asked.ByteSize(), plain.ByteSize());
  EXPECT_EQ(std::memcmp(asked.Data(), plain.Data(), plain.ByteSize()), 0);

  for (int after : {0, 1, 50}) {
    SCOPED_TRACE(after);
    Surface out = testing::SolidPicture(2, 2, 1, 2, 3);
    int n = 0;
    EXPECT_FALSE(DecodeJpeg(file.data(), file.size(), out, error, [&] { return n++ < after; }));
    EXPECT_EQ(error, kDecodeGivenUp);
    EXPECT_EQ(out.Width(), 2);
  }
  // Even a throw only gives the picture up: nothing unwinds through libjpeg.
  Surface out;
  EXPECT_FALSE(DecodeJpeg(file.data(), file.size(), out, error,
                          []() -> bool { throw std::runtime_error("x"); }));
  EXPECT_EQ(error, kDecodeGivenUp);

  // A picture the screen holds decodes at once and never asks.
  const std::vector<uint8_t> small = EncodeJpeg(testing::PatternPicture(640, 480, 4));
  calls = 0;
  ASSERT_TRUE(DecodeJpeg(small.data(), small.size(), out, error, [&] { return ++calls > 0; }));
  EXPECT_EQ(calls, 0);
}

// Each bad picture is refused with a reason and leaves the target alone.
TEST(DecodeBadData, RefusedWithAReasonAndNothingWritten) {
  const std::vector<uint8_t> bmp = EncodeBmp(testing::PatternPicture(20, 10, 1));
  const std::vector<uint8_t> jpeg = EncodeJpeg(testing::PatternPicture(64, 64, 2));

  std::vector<uint8_t> lyingHeight = bmp;
  lyingHeight[22] = 200;  // 200 rows promised, 10 present
  std::vector<uint8_t> hugeWidth = bmp;
  hugeWidth[18] = 0xFF, hugeWidth[19] = 0xFF, hugeWidth[20] = 0xFF, hugeWidth[21] = 0x7F;
  std::vector<uint8_t> badDepth = bmp;
  badDepth[28] = 7;
  std::vector<uint8_t> shortBmp(bmp.begin(), bmp.begin() + bmp.size() / 2);
  std::vector<uint8_t> shortJpeg(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
  std::vector<uint8_t> garbage(300, 0x5A);
  std::vector<uint8_t> empty;

  struct Case {
    const char* name;
    bool jpegDecoder;
    const std::vector<uint8_t>& bytes;
    const char* reason;
  } cases[] = {
      {"BMP header lies about its height", false, lyingHeight, "ends early"},
      {"BMP of absurd width", false, hugeWidth, "out of range"},
      {"BMP of 7 bits", false, badDepth, "bits per pixel"},
      {"BMP cut in half", false, shortBmp, "ends early"},
      {"not a BMP", false, garbage, "not a BMP"},
      {"empty BMP", false, empty, "not a BMP"},
      {"JPEG cut in half", true, shortJpeg, "ends early"},
      {"not a JPEG", true, garbage, "JPEG"},
      {"empty JPEG", true, empty, "empty"},
      {"BMP given to the JPEG decoder", true, bmp, "JPEG"},
  };
  for (const Case& c : cases) {
    Surface out(2, 2, PixelFormat::Bgr24);
    out.Fill(0x33);
    std::string error;
    const bool ok = c.jpegDecoder ? DecodeJpeg(c.bytes.data(), c.bytes.size(), out, error)
                                  : DecodeBmp(c.bytes.data(), c.bytes.size(), out, error);
    EXPECT_FALSE(ok) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(out.Width(), 2) << c.name;
    EXPECT_EQ(out.Data()[0], 0x33) << c.name;
  }
}

}  // namespace
}  // namespace torvane
