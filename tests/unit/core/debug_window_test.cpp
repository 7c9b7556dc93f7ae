// The debug window: the input it shows every tick, the dump of "取得", the
// seen flags set and cleared wholesale, and "入力" with its range checks.
#include "core/debug_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_probe.h"
#include "support/menu_game.h"

namespace torvane {
namespace {

class DebugWindowTest : public testing::MenuGame {
 protected:
  TDebugWindow& Debug() { return testing::Probe(*form).DebugWindow(); }
};

// Shown or not, the labels follow the pointer and the keys every tick, and
// the sound timer shows the auto-advance time.
TEST_F(DebugWindowTest, LabelsShowTheInputOfEveryTickWhileHidden) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Debug().PointerText, "Label1");
  EXPECT_EQ(Debug().KeysText, "Label2");
  EXPECT_EQ(Debug().AutoTimerText, "Label5");
  host.CursorMain = {320, 240};
  host.CursorFloat = {320, -120};
  Tick();
  EXPECT_FALSE(host.DebugVisible);
  EXPECT_EQ(Debug().PointerText, "320,240,320,-120");
  EXPECT_EQ(Debug().KeysText, "");
  // Either pointer alone moving is shown at the next tick.
  host.CursorFloat = {321, -120};
  Tick();
  EXPECT_EQ(Debug().PointerText, "320,240,321,-120");
  host.CursorMain = {320, 241};
  Tick();
  EXPECT_EQ(Debug().PointerText, "320,241,321,-120");

  const struct {
    std::vector<HostKey> keys;
    bool click;
    std::string shown;
  } cases[] = {
      {{HostKey::Return}, false, "RTN "},
      {{}, true, "RTN "},
      {{HostKey::Ctrl}, false, "CRL "},
      {{HostKey::Space}, false, "SPC "},
      {{HostKey::Up}, false, "↑  "},
      {{HostKey::Down}, false, "↓  "},
      {{HostKey::Down, HostKey::Up, HostKey::Space, HostKey::Ctrl, HostKey::Return},
       false,
       "RTN CRL SPC ↑  ↓  "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    testing::Probe(*form).InputState().KeyGuard = 0;
    for (HostKey key : c.keys) host.HeldKeys.insert(key);
    if (c.click) Click();
    Tick();
    host.HeldKeys.clear();
    EXPECT_EQ(Debug().KeysText, c.shown);
  }
  Tick();
  EXPECT_EQ(Debug().KeysText, "");

  form->RunState().AutoTimer = 1200;
  form->SoundTimerTimer();
  EXPECT_EQ(Debug().AutoTimerText, "1300");
}

// A new game started from the title, with a few values set to show where
// each lands.
TEST_F(DebugWindowTest, DumpOfANewGameLineForLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  Records& rec = form->Records();
  rec.SetGameVar(9, -3);
  rec.SetGameVar(512, 32767);
  rec.SetSysVar(1, -32768);
  Debug().DumpLines = {"old"};
  Debug().Dump();

  const std::vector<std::string>& lines = Debug().DumpLines;
  ASSERT_EQ(lines.size(), 158u);
  const std::string zeros9to16 = "9:-3 10:0 11:0 12:0 13:0 14:0 15:0 16:0 ";
  const struct {
    size_t line;
    std::string text;
  } expected[] = {
      {0, "--FLG-----"},
      {1, "1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0 "},
      {2, zeros9to16},
      {64, "505:0 506:0 507:0 508:0 509:0 510:0 511:0 512:32767 "},
      {65, ""},
      {66, "--SystemFLG-----"},
      {67, "1:-32768 2:0 3:0 4:0 5:0 6:0 7:0 8:0 "},
      {130, "505:0 506:0 507:0 508:0 509:0 510:0 511:0 512:0 "},
      {131, ""},
      {132, "--MessageLog-----"},
      {133, "1:1 2:0 3:0 4:0 5:0 "},
      {134, "6:0 7:0 8:0 9:0 10:0 "},
      {136, "16:0 17:0 18:0 19:0 20:0 "},
      {137, "Pos:=1"},
      {138, ""},
      {139, "--ReturnAddr-----"},
      {140, "0,0"},
      {155, "0,0"},
      {156, "Pos:=1"},
      {157, ""},
  };
  for (const auto& e : expected) EXPECT_EQ(lines[e.line], e.text) << "line " << e.line + 1;
  // Every other variable line of a new system file holds zeros only.
  for (size_t line = 68; line < 130; ++line) {
    const std::string& text = lines[line];
    for (size_t colon = text.find(':'); colon != std::string::npos;
         colon = text.find(':', colon + 1)) {
      EXPECT_EQ(text.substr(colon, 3), ":0 ") << "line " << line + 1 << ": " << text;
    }
  }
}

TEST_F(DebugWindowTest, DumpShowsTheReturnPointsAndTheLog) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  GameStateRecord& game = form->Records().GameState;
  game.CallStack[1] = {12, 345};
  game.CallStack[16] = {-1, -2};
  game.CallStack[17] = {99, 99};  // beyond the sixteen shown
  game.CallDepth = 3;
  testing::Probe(*form).MessageLog().SetMsgLog(7);
  testing::Probe(*form).MessageLog().LogCursor = 2;
  Debug().Dump();
  const std::vector<std::string>& lines = Debug().DumpLines;
  ASSERT_EQ(lines.size(), 158u);
  EXPECT_EQ(lines[133], "1:7 2:1 3:0 4:0 5:0 ");
  EXPECT_EQ(lines[137], "Pos:=2");
  EXPECT_EQ(lines[140], "12,345");
  EXPECT_EQ(lines[155], "-1,-2");
  EXPECT_EQ(lines[156], "Pos:=3");
}

// "奇数セット" and "偶数セット" unlock the CG entries whose main graphic is
// odd or even; "リセット" locks them all again.
TEST_F(DebugWindowTest, SeenFlagButtonsUnlockAndLockTheCgAlbum) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const uint8_t* seen = form->Records().SystemState.GraphicSeen;
  const Albums& albums = testing::Probe(*form).Albums();
  // Page 1 entry 1 is 221 (odd), page 2 entry 9 is 252 (even).
  Debug().MarkOddGraphicsSeen();
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[1998], 1);
  EXPECT_EQ(seen[1999], 0);
  EXPECT_TRUE(albums.CgUnlocked(1, 1));
  EXPECT_FALSE(albums.CgUnlocked(2, 9));
  Debug().MarkEvenGraphicsSeen();
  EXPECT_EQ(seen[0], 1);
  EXPECT_EQ(seen[1999], 1);
  EXPECT_TRUE(albums.CgUnlocked(2, 9));
  Debug().ClearGraphicsSeen();
  for (int n = 0; n < kGraphicSeenCount; ++n) ASSERT_EQ(seen[n], 0) << n + 1;
  EXPECT_FALSE(albums.CgUnlocked(1, 1));
  // Only the seen flags: the variables around them keep their values.
  EXPECT_EQ(form->Records().SysVar(512), 0);
  EXPECT_EQ(form->Records().SystemState.Reserved1[0], 0);
}

TEST_F(DebugWindowTest, InputStoresOnlyANumberAndValueInRange) {
  const struct {
    std::string number, value;
    bool sys;
    int var;  // the variable that changes, 0 when none does
    int16_t stored;
  } cases[] = {
      {"0", "5", false, 0, 0},
      {"513", "5", false, 0, 0},
      {"abc", "5", false, 0, 0},
      {"", "5", true, 0, 0},
      {"1 ", "5", false, 0, 0},
      {"1", "32768", false, 0, 0},
      {"1", "-32769", true, 0, 0},
      {"1", "99999999999", false, 0, 0},
      {"512", "-5", true, 512, -5},
      {"1", "32767", false, 1, 32767},
      {"+7", "-32768", false, 7, -32768},
      {"300", "xyz", false, 300, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number + " / " + c.value + (c.sys ? " S" : " F"));
    Records records;
    for (int i = 1; i <= kVarCount; ++i) {
      records.SetGameVar(i, 11);
      records.SetSysVar(i, 22);
    }
    const int32_t log[21] = {};
    const int32_t cursor = 1;
    TDebugWindow debug(records, log, cursor);
    EXPECT_TRUE(debug.GameVarsChosen);
    debug.ChooseSysVars(c.sys);
    EXPECT_NE(debug.GameVarsChosen, debug.SysVarsChosen);
    debug.VariableNumber = c.number;
    debug.VariableValue = c.value;
    debug.SetVariable();
    for (int i = 1; i <= kVarCount; ++i) {
      const bool changed = i == c.var;
      ASSERT_EQ(records.GameVar(i), changed && !c.sys ? c.stored : 11) << "GameVar " << i;
      ASSERT_EQ(records.SysVar(i), changed && c.sys ? c.stored : 22) << "SysVar " << i;
    }
  }
}

}  // namespace
}  // namespace torvane
