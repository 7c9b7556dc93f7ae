/*
 * Exercises the random generator, the script variables, the seen and read flags and the call stack
 * directly on the record structs. Several tests copy a record, run calls that must be refused and
 * compare the two with memcmp, so a stray write into a neighbouring field shows up too. The call
 * stack tests rely on entry 0 being the running position and on the entries from 1 upward holding
 * the pending returns.
 */
#include "core/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace torvane {
namespace {

TEST(Random, SequencesFromProgramStart) {
  struct Case {
    int32_t range;
    std::vector<int32_t> expected;
  };
  // Both rows fit one series of fractions scaled by the range: a third draw near 0.86 gives 86 for
  // range 100 and 5 for range 6, as 0.86 * 6 = 5.16.
  for (const Case& c : {Case{100, {0, 3, 86, 20, 27, 67}}, Case{6, {0, 0, 5, 1, 1, 4}}}) {
    Random rng;
    std::vector<int32_t> got;
    for (size_t i = 0; i < c.expected.size(); ++i) got.push_back(rng.Rnd(c.range));
    EXPECT_EQ(got, c.expected) << "range " << c.range;
  }
}

TEST(Random, RangeZeroGivesZeroButAdvances) {
  Random a, b;
  EXPECT_EQ(a.Rnd(0), 0);
  b.Rnd(100);
  // Equal seeds show that one draw moves the generator by one step whatever the range.
  EXPECT_EQ(a.Seed(), b.Seed());
}

TEST(Variables, SixteenBitWrapAndOneBasedIndex) {
  GameStateRecord g = BlankGameState();
  SetVar(g.GameVar, 1, 40000);
  // 40000 - 65536 = -25536, and below, -32769 + 65536 = 32767.
  EXPECT_EQ(GetVar(g.GameVar, 1), -25536);
  SetVar(g.GameVar, 512, -32769);
  EXPECT_EQ(GetVar(g.GameVar, 512), 32767);
  EXPECT_EQ(g.GameVar[0], -25536);  // variable 1 is the first cell
}

TEST(Variables, OutOfRangeIndexesTouchNothing) {
  GameStateRecord g = BlankGameState();
  GameStateRecord before = g;
  // 0 and 513 are the nearest indexes outside the valid range 1 to 512.
  for (int index : {0, -1, 513, 100000}) {
    SetVar(g.GameVar, index, 1234);
    EXPECT_EQ(GetVar(g.GameVar, index), 0) << index;
  }
  EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);

  SystemStateRecord s = DefaultSystemState();
  SystemStateRecord sBefore = s;
  SetVar(s.SysVar, 513, 7);
  MarkGraphicSeen(s, 0);
  MarkGraphicSeen(s, 2001);
  SetKidoku(s, -1);
  SetKidoku(s, 100008);
  EXPECT_EQ(std::memcmp(&s, &sBefore, sizeof s), 0);
}

TEST(SystemRecord, SeenAndReadFlagsLandAtTheirOffsets) {
  SystemStateRecord s;
  // Clears the whole record first, so a byte that is set below can only come from the calls under
  // test.
  std::memset(&s, 0, sizeof s);
  MarkGraphicSeen(s, 2000);
  MarkGraphicSeen(s, 1);
  SetKidoku(s, 9);
  SetKidoku(s, 100007);
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
  // Graphic flags take one byte each, number n at offset 1023 + n.
  EXPECT_EQ(bytes[3023], 1);
  EXPECT_EQ(bytes[1024], 1);
  // Read flags are packed eight to a byte from offset 3040, lowest bit first: 9 is byte 1, bit 1,
  // and 100007 is byte 12500, bit 7.
  EXPECT_EQ(bytes[3041], 0x02);
  EXPECT_EQ(bytes[3040 + 12500], 0x80);
  EXPECT_TRUE(GetKidoku(s, 9));
  // Number 8 shares its byte with 9, so this fails if a whole byte is set or tested.
  EXPECT_FALSE(GetKidoku(s, 8));
}

TEST(CallStack, PushPopAndClampAtDepthOne) {
  GameStateRecord g = BlankGameState();
  // Return with no call ever made: entry 1 is still zero, so script 0 at 0.
  g.CallStack[0] = {5, 17};
  PopCall(g);
  EXPECT_EQ(g.CallDepth, 1);
  EXPECT_EQ(g.CallStack[0].ScriptNo, 0);
  EXPECT_EQ(g.CallStack[0].Pos, 0);

  // One call and return at depth 1, then a stray return repeats it.
  g.CallStack[0] = {3, 40};
  // At depth 1 the push copies entry 0 to entry 1 and raises the depth to 2; the pop below copies
  // it back.
  PushCall(g);
  EXPECT_EQ(g.CallDepth, 2);
  g.CallStack[0] = {4, 7};
  PopCall(g);
  EXPECT_EQ(g.CallDepth, 1);
  EXPECT_EQ(g.CallStack[0].ScriptNo, 3);
  EXPECT_EQ(g.CallStack[0].Pos, 40);
  g.CallStack[0] = {9, 99};
  // A pop leaves the entry it read in place, so the stray return finds {3, 40} again.
  PopCall(g);
  EXPECT_EQ(g.CallStack[0].ScriptNo, 3);
  EXPECT_EQ(g.CallStack[0].Pos, 40);
}

TEST(CallStack, ThirtyThirdPendingCallTouchesNoOtherField) {
  GameStateRecord g = BlankGameState();
  for (int i = 0; i < 32; ++i) {
    g.CallStack[0] = {i, i};
    PushCall(g);
  }
  // The 32 pushes have filled entries 1 to 32, so depth 33 means a full stack.
  EXPECT_EQ(g.CallDepth, 33);
  GameStateRecord before = g;
  g.CallStack[0] = {77, 77};
  PushCall(g);
  // The test itself changed entry 0, so it is put back before the whole records are compared.
  g.CallStack[0] = before.CallStack[0];
  EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0);
  PopCall(g);
  EXPECT_EQ(g.CallStack[0].ScriptNo, 31);
  EXPECT_EQ(g.CallDepth, 32);
}

TEST(CallStack, CorruptDepthFromAFileIsClamped) {
  GameStateRecord g = BlankGameState();
  g.CallDepth = 1000;
  PopCall(g);
  // A depth of 1000 counts as the full 33, and the pop then takes one off.
  EXPECT_EQ(g.CallDepth, 32);
  g.CallDepth = -5;
  PopCall(g);
  EXPECT_EQ(g.CallDepth, 1);
  // The extremes of the field, where stepping down must not overflow.
  g.CallDepth = INT32_MIN;
  PopCall(g);
  EXPECT_EQ(g.CallDepth, 1);
  g.CallDepth = INT32_MAX;
  PopCall(g);
  EXPECT_EQ(g.CallDepth, 32);
}

TEST(CallStack, ExtremeDepthsPopInsideTheStack) {
  // A return at depth 1 or below repeats entry 1 as a bare return does; past
  // the stack it takes the top entry. No depth reads or counts outside.
  const struct {
    int32_t depth;
    int32_t after;
  } cases[] = {{std::numeric_limits<int32_t>::min(), 1},
               {std::numeric_limits<int32_t>::min() + 1, 1},
               {-1, 1},
               {0, 1},
               {1, 1},
               {2, 1},
               {kCallStackSize, kCallStackSize - 1},
               {kCallStackSize + 1, kCallStackSize - 1},
               {std::numeric_limits<int32_t>::max(), kCallStackSize - 1}};
  for (const auto& c : cases) {
    GameStateRecord g = BlankGameState();
    // Each entry carries its own index, so the popped values tell which entry was read.
    for (int k = 1; k < kCallStackSize; ++k) g.CallStack[k] = {k, 100 + k};
    g.CallStack[0] = {900, 900};
    g.CallDepth = c.depth;
    const GameStateRecord before = g;
    PopCall(g);
    EXPECT_EQ(g.CallDepth, c.after) << c.depth;
    EXPECT_EQ(g.CallStack[0].ScriptNo, c.after) << c.depth;
    EXPECT_EQ(g.CallStack[0].Pos, 100 + c.after) << c.depth;
    // Nothing but entry 0 and the depth changes.
    g.CallStack[0] = before.CallStack[0];
    g.CallDepth = before.CallDepth;
    EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0) << c.depth;
  }
  // A push at an extreme depth records nothing and leaves the depth alone.
  for (int32_t depth : {std::numeric_limits<int32_t>::min(), 0, kCallStackSize,
                        std::numeric_limits<int32_t>::max()}) {
    GameStateRecord g = BlankGameState();
    g.CallDepth = depth;
    const GameStateRecord before = g;
    PushCall(g);
    // Depths 0 and kCallStackSize lie just outside 1 to 32, the depths at which a push has an
    // entry to write.
    EXPECT_EQ(std::memcmp(&g, &before, sizeof g), 0) << depth;
  }
}

}  // namespace
}  // namespace torvane
