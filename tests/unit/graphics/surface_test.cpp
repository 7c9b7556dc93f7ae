// Surfaces: pixel memory that is only taken once drawn on, and the clearing
// and copying that must leave every byte right whatever was there before.
#include "graphics/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

namespace torvane {
namespace {

// The process's resident anonymous memory, KiB.
long RssAnonKib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "RssAnon:") {
      status >> value;
      return value;
    }
  }
  return -1;
}

bool AllBytes(const Surface& s, uint8_t value) {
  for (size_t i = 0; i < s.ByteSize(); ++i) {
    if (s.Data()[i] != value) return false;
  }
  return true;
}

TEST(SurfaceMemoryTest, ClearingAndCopyingBlankSurfacesTakesNoMemory) {
  // Two pictures of 24 MiB each: far above what the test itself moves.
  const long before = RssAnonKib();
  ASSERT_GT(before, 0);
  Surface layer(4096, 2048, PixelFormat::Bgr24), mask(4096, 2048, PixelFormat::Bgr24);
  layer.Fill(0);
  CopyRect(mask, 0, 0, layer, Rect{0, 0, 4096, 2048});
  mask.Fill(0);
  // Written, they would take all 48 MiB; a quarter leaves room for what a
  // sanitizer's own bookkeeping adds.
  EXPECT_LT(RssAnonKib() - before, 12 * 1024) << "blank surfaces were written";
  EXPECT_TRUE(AllBytes(mask, 0));
  // Drawing takes the memory, as the measure above must be able to see.
  layer.Fill(0x40);
  EXPECT_GT(RssAnonKib() - before, 20 * 1024);
  EXPECT_TRUE(AllBytes(layer, 0x40));
}

TEST(SurfaceFillTest, EveryByteTakesTheValueWhateverWasDrawnBefore) {
  for (const PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Bgra32}) {
    for (const uint8_t value : {uint8_t{0}, uint8_t{0x5A}}) {
      SCOPED_TRACE(testing::Message()
                   << "bpp " << (format == PixelFormat::Bgr24 ? 3 : 4) << " value " << int{value});
      Surface s(640, 480, format);
      // Single bytes on the first and last byte of the block and of pages
      // in between, one of them already `value`.
      s.Row(0)[0] = 1;
      s.Row(479)[s.Stride() - 1] = 2;
      s.Data()[4095] = 3;
      s.Data()[4096] = value;
      s.Data()[s.ByteSize() / 2] = 4;
      s.Fill(value);
      EXPECT_TRUE(AllBytes(s, value));
    }
  }
}

TEST(SurfaceCopyTest, RowsAlreadyHeldAndRowsThatDifferBothEndAsTheSource) {
  Surface src(64, 8, PixelFormat::Bgr24), dst(64, 8, PixelFormat::Bgr24);
  for (size_t i = 0; i < src.ByteSize(); ++i) src.Data()[i] = static_cast<uint8_t>(i * 7);
  CopyRect(dst, 0, 0, src, Rect{0, 0, 64, 8});
  // Rows 2 and 5 differ at their last byte only, row 6 at its first.
  src.Row(2)[src.Stride() - 1] ^= 0xFF;
  src.Row(5)[src.Stride() - 1] ^= 0x01;
  src.Row(6)[0] ^= 0x80;
  CopyRect(dst, 0, 0, src, Rect{0, 0, 64, 8});
  EXPECT_EQ(std::memcmp(dst.Data(), src.Data(), src.ByteSize()), 0);
}

// A surface known blank skips its work only while nothing wrote to it: every
// way of writing ends the blankness, and a blank source still clears what it
// is copied onto.
TEST(SurfaceBlankTest, WhatWasWrittenIsClearedOrCopiedOverAsIfNoPageWereSkipped) {
  Surface drawn(32, 4, PixelFormat::Bgr24);
  drawn.Row(3)[5] = 9;
  EXPECT_FALSE(drawn.Blank());
  drawn.Fill(0);
  EXPECT_TRUE(AllBytes(drawn, 0));

  Surface viaData(32, 4, PixelFormat::Bgr24);
  viaData.Data()[7] = 9;
  viaData.Fill(0);
  EXPECT_TRUE(AllBytes(viaData, 0));

  const Surface blank(32, 4, PixelFormat::Bgr24);
  Surface under(32, 4, PixelFormat::Bgr24);
  under.Fill(0x33);
  CopyRect(under, 0, 0, blank, Rect{0, 0, 32, 4});
  EXPECT_TRUE(AllBytes(under, 0));

  // A blank 24-bit picture in 32 bits is opaque black, not blank.
  Surface wide(32, 4, PixelFormat::Bgra32);
  CopyRect(wide, 0, 0, blank, Rect{0, 0, 32, 4});
  EXPECT_EQ(wide.Row(2)[4 * 7 + 3], 0xFF);
  Surface converted(32, 4, PixelFormat::Bgr24);
  converted.SetFormat(PixelFormat::Bgra32);
  EXPECT_FALSE(converted.Blank());
  EXPECT_EQ(converted.Row(3)[4 * 31 + 3], 0xFF);
}

}  // namespace
}  // namespace torvane
