// Message pages from script to screen: page reading and rendering, the
// typewriter, waiting and advancing, skip and auto-advance, hiding, the wait
// marker, choices and the message log. Games are built with torvane-kit.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "core/formats/message_file.h"
#include "form/form1.h"
#include "project.h"
#include "support/engine_fixture.h"
#include "support/engine_probe.h"
#include "support/grp_fixture.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"
#include "support/test_host.h"
#include "text/ansi_text.h"
#include "text/smooth_text.h"

namespace torvane {
namespace {

namespace fs = std::filesystem;
using testing::PatternPicture;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Each picture has its own origin, so a piece of the whole screen can be compared with the message
// picture, which has the same content 360 rows higher up. The rectangle must lie inside both.
bool SameRect(const Surface& a, int ax, int ay, const Surface& b, int bx, int by, int w, int h) {
  for (int y = 0; y < h; ++y) {
    if (std::memcmp(a.Row(ay + y) + ax * 3, b.Row(by + y) + bx * 3, static_cast<size_t>(w) * 3)) {
      return false;
    }
  }
  return true;
}

// The sizes are compared first so that memcmp does not run past the shorter one. Width and height
// are not compared, so the two pictures should have the same shape.
bool SameBytes(const Surface& a, const Surface& b) {
  return a.ByteSize() == b.ByteSize() && std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
}

// Start does everything for a plain test. Tests that need a damaged or extra file call Build,
// change the files in the game folder and then call Launch, because the engine reads them when it
// starts. All of them compare what was drawn with Expected or with the engine's own surfaces.
class MessageGame : public testing::EngineTest {
 protected:
  // The body runs after the initialiser of game further down, so the path is complete when it is
  // copied.
  MessageGame() { programDir = game; }

  // Builds a game whose script 1 is `script` and whose messages.txt is
  // `messages`; the engine is not started yet.
  void Build(const std::string& script, const std::string& messages = "") {
    const fs::path project = dir / "p";
    testing::WriteMinimalProject(project);
    // Opened as binary so the text reaches the kit byte for byte. Each temporary stream is closed
    // at the end of its statement, so both files are complete before BuildGame reads them.
    std::ofstream(project / "scripts" / "0001.tvs", std::ios::binary) << script;
    std::ofstream(project / "messages.txt", std::ios::binary) << messages;
    const auto errors = kit::BuildGame(project, game);
    // The message is formed only when the assertion fails, so errors[0] is not touched for an
    // empty list.
    ASSERT_TRUE(errors.empty()) << errors[0].Text();
  }
  void Launch() {
    ASSERT_NO_FATAL_FAILURE(EngineTest::Launch());
    // Auto-advance and the wait marker are counted by this timer, so tests that wait for them
    // would fail with no clear cause if it were not running.
    ASSERT_TRUE(host.SoundTimer);
    // Backgrounds whose every byte differs, so misplaced copies show.
    testing::Probe(*form).Surfaces().MsgBaseBmp = PatternPicture(640, 120, 3);
    testing::Probe(*form).Surfaces().MsgWinBmp = PatternPicture(640, 120, 4);
    testing::Probe(*form).Surfaces().CompBmp = PatternPicture(640, 480, 5);
  }
  void Start(const std::string& script, const std::string& messages = "") {
    // A failed build returns here, so the engine is not started on half a game.
    ASSERT_NO_FATAL_FAILURE(Build(script, messages));
    Launch();
  }
  // The message window as the renderer must have drawn `lines` over `base`.
  Surface Expected(const Surface& base, const std::vector<std::u16string>& lines, TextColor color) {
    // Works on a copy, so base itself stays clean and can be used for the next comparison.
    Surface s = base;
    // This is the engine's own font, and the colour stays changed afterwards. Call Expected after
    // the engine has drawn the page, not before.
    form->MessageWindow().MsgFont.Color = color;
    for (size_t i = 0; i < lines.size(); ++i) {
      // Lines are 25 rows apart and start at x 32: i = 0 gives y 10, and i = 3 gives 85.
      DrawSmoothTextRef(s, 32, 25 * static_cast<int>(i + 1) - 15, ToAnsi(lines[i]),
                        form->MessageWindow().MsgFont);
    }
    return s;
  }
  Surface MainStrip() const {
    Surface s(640, 120, PixelFormat::Bgr24);
    CopyRect(s, 0, 0, host.MainImage, Rect{0, 360, 640, 120});
    return s;
  }

  const fs::path game = dir / "g";
};

// ---------------------------------------------------------------- pages

TEST_F(MessageGame, PageIsDrawnAtItsLinePositionsOnBothWindows) {
  ASSERT_NO_FATAL_FAILURE(Start("halt\n", "@1\n今日は晴れ。\nＡＢＣ abc\n■\n四行目です\n"));
  const std::vector<std::u16string> lines = {u"今日は晴れ。", u"ＡＢＣ abc", u"■", u"四行目です"};
  form->MessageWindow().CreateMessage(1);
  EXPECT_EQ(form->MessageWindow().MsgLineCount, 4);
  EXPECT_EQ(
      std::vector<int>(form->MessageWindow().MsgLineLen + 1, form->MessageWindow().MsgLineLen + 5),
      (std::vector<int>{6, 7, 1, 5}));
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                        Expected(testing::Probe(*form).Surfaces().MsgBaseBmp, lines, kTextWhite)));
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().FloatMsgBmp,
                        Expected(testing::Probe(*form).Surfaces().MsgWinBmp, lines, kTextWhite)));
  EXPECT_TRUE(form->Records().CheckKidoku(1));
  // Line 3's square fills its cell at (32, 60).
  Surface black(640, 120, PixelFormat::Bgr24);
  testing::Probe(*form).Surfaces().MsgBaseBmp = black;
  form->MessageWindow().CreateMessage(1);
  // Row 72 and column 44 are the middle of the 24-pixel cell. On black the ink can be read
  // directly, and row 59, just above the cell, must have stayed black.
  EXPECT_EQ(testing::Probe(*form).Surfaces().MsgBmp.Row(60 + 12)[(32 + 12) * 3], 254);
  EXPECT_EQ(testing::Probe(*form).Surfaces().MsgBmp.Row(60 - 1)[(32 + 12) * 3], 0);

  // Shown again from the log: silver, read flag kept.
  testing::Probe(*form).MessageLog().LogView = 1;
  // A different background from the first drawing, so a page that was not drawn again would fail
  // the comparison.
  testing::Probe(*form).Surfaces().MsgBaseBmp = PatternPicture(640, 120, 9);
  form->MessageWindow().CreateMessage(1);
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                        Expected(testing::Probe(*form).Surfaces().MsgBaseBmp, lines, kTextSilver)));
  EXPECT_TRUE(form->Records().CheckKidoku(1));
}

TEST_F(MessageGame, LinesAreCutAt27UnitsAndEmptyLinesStillCount) {
  // Built without messages, then given a message file written directly, because the test needs an
  // overlong line, an empty line and a page with no lines exactly as they stand here.
  ASSERT_NO_FATAL_FAILURE(Build("halt\n"));
  const std::u16string longLine =
      u"あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへ";  // 30
  WriteFileBytes(game / "MSG.dat",
                 WriteMessageFile({{1, {longLine, u"", u"x\U0001F600é"}}, {2, {}}, {3, {u"前"}}}));
  ASSERT_NO_FATAL_FAILURE(Launch());
  form->MessageWindow().CreateMessage(1);
  EXPECT_EQ(form->MessageWindow().MsgLineCount, 3);
  EXPECT_EQ(
      std::vector<int>(form->MessageWindow().MsgLineLen + 1, form->MessageWindow().MsgLineLen + 5),
      (std::vector<int>{27, 0, 4, 0}));
  // What CP932 lacks is drawn as "?".
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                        Expected(testing::Probe(*form).Surfaces().MsgBaseBmp,
                                 {longLine.substr(0, 27), u"", u"x??"}, kTextWhite)));

  form->MessageWindow().CreateMessage(2);  // a page of no lines
  EXPECT_EQ(form->MessageWindow().MsgLineCount, 0);
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                        testing::Probe(*form).Surfaces().MsgBaseBmp));

  form->MessageWindow().CreateMessage(3);
  // Cleared after page 3 is shown, so the 1 found in the first byte below can only come from
  // message 0, whose flag is the lowest bit.
  std::memset(form->Records().SystemState.KidokuBits, 0,
              sizeof form->Records().SystemState.KidokuBits);
  form->MessageWindow().CreateMessage(0);  // no text; the line lengths of page 3 stay
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                        testing::Probe(*form).Surfaces().MsgBaseBmp));
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().FloatMsgBmp,
                        testing::Probe(*form).Surfaces().MsgWinBmp));
  // Still the count of page 3, whose single line has one character: message 0 clears the pictures
  // but not these fields.
  EXPECT_EQ(form->MessageWindow().MsgLineCount, 1);
  EXPECT_EQ(form->MessageWindow().MsgLineLen[1], 1);
  EXPECT_EQ(form->Records().SystemState.KidokuBits[0], 1);
}

TEST_F(MessageGame, BadIndexDataStopsWithAnErrorNamingTheMessage) {
  // The first two numbers have no entry in the index and are refused for themselves. The other
  // three have one, which is overwritten with bad values after the build.
  struct Case {
    const char* name;
    int msgNo;
    int32_t firstBlock, lineCount;  // written into entry msgNo when in range
    const char* reason;
  } cases[] = {
      {"number above the index", 100001, 0, 0, "outside 1..100000"},
      {"negative number", -3, 0, 0, "outside 1..100000"},
      {"first block below 1", 5, 0, 2, "first block below 1"},
      {"five lines", 6, 1, 5, "line count"},
      {"page past the end", 7, 1000, 1, "outside the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(
        Build("raw 0x301 0 0 0 " + std::to_string(c.msgNo) + " 0\nhalt\n", "@1\nひとつ\n"));
    if (c.msgNo >= 1 && c.msgNo <= kMaxMessageNo) {
      std::vector<uint8_t> msg = ReadFileBytes(game / "MSG.dat");
      const MsgIndexEntry e{c.firstBlock, c.lineCount};
      // An entry is two 32-bit numbers, and message 1 comes first, so entry n begins at byte (n -
      // 1) * 8: message 5 at byte 32.
      std::memcpy(msg.data() + (c.msgNo - 1) * 8, &e, 8);
      WriteFileBytes(game / "MSG.dat", msg);
    }
    ASSERT_NO_FATAL_FAILURE(Launch());
    // Stops at the first error; the limit of five ticks keeps a missing error from looping for
    // ever.
    for (int i = 0; i < 5 && host.Errors.empty(); ++i) Tick();
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_NE(host.Errors[0].find("No." + std::to_string(c.msgNo)), std::string::npos)
        << host.Errors[0];
    EXPECT_NE(host.Errors[0].find(c.reason), std::string::npos) << host.Errors[0];
    EXPECT_FALSE(host.FrameTimer);  // the game stops here
    // Holds for the entry that claims five lines too: a refused count must not remain in the
    // field.
    EXPECT_LE(form->MessageWindow().MsgLineCount, 4);
  }
}

// ---------------------------------------------------------------- display

TEST_F(MessageGame, TypewriterRevealsOneCellPerTickLineByLine) {
  ASSERT_NO_FATAL_FAILURE(Start("msg 1\nhalt\n", "@1\nあいう\n\\\nえ\n"));
  ASSERT_EQ(TickUntil(state::kDispMessage), 2);  // InitGame, then the instruction
  const Surface& msg = testing::Probe(*form).Surfaces().MsgBmp;
  // A parts sheet whose every frame has ink, so a marker drawn too early shows.
  testing::Probe(*form).Surfaces().PartsBmp = PatternPicture(640, 480, 9);
  // The marker's square is at (584, 445) in the window, which is row 85 of the message picture.
  // Any difference from the bare page there counts as a marker.
  const auto markerShown = [&] {
    return !SameRect(host.MainImage, 584, 445, msg, 584, 85, 24, 24);
  };
  // The empty second line takes a tick of its own, listed as cell {1, 2}. The page therefore needs
  // five ticks for its four characters.
  struct Cell {
    int col, line;
  } order[] = {{1, 1}, {2, 1}, {3, 1}, {1, 2}, {1, 3}};
  for (size_t k = 0; k < std::size(order); ++k) {
    Tick();
    // Every cell is checked after every tick: those up to k must show the page, and the later ones
    // still the bare background. This catches cells shown too early as well as too late.
    for (size_t m = 0; m < std::size(order); ++m) {
      const int x = 32 + 24 * (order[m].col - 1), y = 25 * order[m].line - 15;
      const Surface& want = m <= k ? msg : testing::Probe(*form).Surfaces().MsgBaseBmp;
      EXPECT_TRUE(SameRect(host.MainImage, x, y + 360, want, x, y, 24, 24))
          << "tick " << k << " cell " << m;
    }
    // The floating picture is revealed in step with the main one, although floating mode is off
    // here.
    EXPECT_TRUE(SameRect(testing::Probe(*form).Surfaces().FloatScreenBmp, 32, 10,
                         testing::Probe(*form).Surfaces().FloatMsgBmp, 32, 10, 24, 24));
    // The tick that reveals the last cell also moves on to waiting, so no extra tick lies between
    // them.
    EXPECT_EQ(form->RunState().State(),
              k + 1 < std::size(order) ? state::kDispMessage : state::kWaitMessage);
    EXPECT_EQ(host.AttachedMenu, PopupMenu::None);  // no menu during the reveal
    EXPECT_FALSE(markerShown()) << "tick " << k;
  }
  // The wait marker never shows while revealing; the menu comes with the wait.
  Tick();
  EXPECT_EQ(host.AttachedMenu, PopupMenu::Game);
  EXPECT_TRUE(markerShown());
  // A page with neither input nor auto mode has to stay where it is.
  Tick(50);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
}

TEST_F(MessageGame, ClickCompletesThePageWithoutAdvancing) {
  ASSERT_NO_FATAL_FAILURE(Start("msg 1\nset g5 1\nmsg 2\nhalt\n",
                                "@1\nあいうえおかきくけこさしすせそ\n二行目\n@2\nつぎ\n"));
  ASSERT_EQ(TickUntil(state::kDispMessage), 2);
  // Two of the seventeen or more cells are out by now, so the click falls in the middle of the
  // reveal.
  Tick(2);
  Click();
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  EXPECT_TRUE(SameBytes(MainStrip(), testing::Probe(*form).Surfaces().MsgBmp));
  // The click was used up by completing the page. Variable 5 is set between the two pages, so its
  // 0 shows that the script has not gone on.
  Tick(30);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  EXPECT_EQ(form->Records().GameVar(5), 0);
  Click();
  Tick();
  // The second click only hands control back to the script. The tick after it runs both the
  // assignment and the next page instruction.
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  Tick();
  EXPECT_EQ(form->Records().GameVar(5), 1);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, 2);
}

TEST_F(MessageGame, HoldingReturnAdvancesEveryTenOrElevenTicks) {
  std::string script, messages;
  // Each page has 20 characters, so revealing it one cell per tick would take 20 ticks. A gap of
  // 10 or 11 is possible only if the held key also completes the page.
  for (int n = 1; n <= 6; ++n) {
    script += "msg " + std::to_string(n) + "\n";
    messages += "@" + std::to_string(n) + "\nあいうえおかきくけこさしすせそたちつてと\n";
  }
  ASSERT_NO_FATAL_FAILURE(Start(script + "halt\n", messages));
  ASSERT_EQ(TickUntil(state::kDispMessage), 2);
  host.HeldKeys.insert(HostKey::Return);
  std::vector<int> shownAt;
  int last = form->Records().GameState.CurMsgNo;
  for (int tick = 0; tick < 80; ++tick) {
    Tick();
    // A change of the current number marks the tick in which a new page began; the page already on
    // screen is left out.
    if (form->Records().GameState.CurMsgNo != last) {
      last = form->Records().GameState.CurMsgNo;
      shownAt.push_back(tick);
    }
  }
  // Guards the loop below, which would pass without comparing anything if there were fewer than
  // two entries.
  ASSERT_GE(shownAt.size(), 4u);
  for (size_t i = 1; i < shownAt.size(); ++i) {
    const int gap = shownAt[i] - shownAt[i - 1];
    EXPECT_TRUE(gap == 10 || gap == 11) << gap;
  }
}

TEST_F(MessageGame, ReadSkipPassesReadPagesAndStopsAtUnreadOnes) {
  ASSERT_NO_FATAL_FAILURE(
      Start("msg 1\nmsg 2\nmsg 1\nmsg 3\nhalt\n", "@1\nいち\n@2\nに\n@3\nさん\n"));
  // The script shows page 1 twice. The second time it counts as read, while pages 2 and 3 are new
  // when their turn comes.
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  form->MenuPicked(MenuItem::ReadSkip);  // skips the unread page on screen at once
  ASSERT_EQ(TickUntil(state::kWaitMessage), 3);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, 2);
  EXPECT_EQ(form->RunState().SkipActive, 0);  // unread: stops
  Tick(20);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  // Return (a key, unlike a click, leaves the mode on) goes past page 2; the
  // read page 1 takes three ticks and page 3, unread, stops again.
  host.HeldKeys.insert(HostKey::Return);
  Tick();
  host.HeldKeys.erase(HostKey::Return);
  Tick(3);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, 1);
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  // The three ticks for page 1 end in the script state, so page 3 begins one tick later.
  Tick();
  EXPECT_EQ(form->Records().GameState.CurMsgNo, 3);
  Tick(20);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  // Two flags work together: SkipActive drops to 0 at an unread page, while ReadSkipMode stays on
  // and lets skipping resume at the next page that has been read.
  EXPECT_EQ(form->RunState().ReadSkipMode, 1);
}

TEST_F(MessageGame, HiddenWindowIgnoresInputUntilSpace) {
  ASSERT_NO_FATAL_FAILURE(Start("msg 1\nset g5 1\nhalt\n", "@1\nかくす\n"));
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  // Long enough for the key guard to run out, which would otherwise hold back the space bar.
  Tick(12);
  Press(HostKey::Space);
  EXPECT_EQ(form->MessageWindow().MsgWinVisible, 0);
  EXPECT_TRUE(SameBytes(host.MainImage, testing::Probe(*form).Surfaces().CompBmp));
  form->Records().SystemState.AutoWaitSec = 1;
  // From here to the next Space each way of going on is tried in turn while the window is hidden:
  // auto-advance, a click, held Ctrl and an auto-advance already due. None may leave the waiting
  // state or redraw the page.
  form->MenuPicked(MenuItem::AutoAdvance);
  Tick(12);
  Click();
  Tick();
  host.HeldKeys.insert(HostKey::Ctrl);
  Tick(5);
  host.HeldKeys.erase(HostKey::Ctrl);
  form->RunState().AutoMode = 1;  // the keys switched it off
  // Well past the one second set above, so only the hidden window keeps the page from advancing.
  form->RunState().AutoTimer = 5000;
  Tick(3);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  EXPECT_TRUE(SameBytes(host.MainImage, testing::Probe(*form).Surfaces().CompBmp));
  // Space shows it again; the next tick draws it, and a due auto-advance fires.
  Press(HostKey::Space);
  EXPECT_EQ(form->MessageWindow().MsgWinVisible, 1);
  // Set again because the key press switched auto mode off, as before. The timer is still due.
  form->RunState().AutoMode = 1;
  Tick();
  EXPECT_TRUE(SameRect(testing::Probe(*form).Surfaces().ScreenBmp, 0, 360,
                       testing::Probe(*form).Surfaces().MsgBmp, 0, 0, 640, 120));
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
}

TEST_F(MessageGame, AutoAdvanceWaitsAutoWaitSecondsAfterThePageCompletes) {
  for (int seconds : {1, 3}) {
    SCOPED_TRACE(seconds);
    host = testing::TestHost();
    ASSERT_NO_FATAL_FAILURE(Start("msg 1\nset g5 1\nhalt\n", "@1\nじどう\n"));
    form->Records().SystemState.AutoWaitSec = static_cast<int16_t>(seconds);
    form->MenuPicked(MenuItem::AutoAdvance);
    EXPECT_TRUE(host.MenuChecked[MenuItem::AutoAdvance]);
    ASSERT_GT(TickUntil(state::kWaitMessage), 0);
    // Time is taken from the test host's clock at the tick that completed the page, so the length
    // of the reveal does not count.
    const uint32_t complete = host.Now;
    ASSERT_GT(TickUntil(state::kTaskScript, 2000), 0);
    const uint32_t waited = host.Now - complete;
    // The count moves in beats of 100 ms, and the first beat can come right after the page
    // completes, so the wait may be up to one beat short. Three seconds have to land between 2900
    // and 3010.
    EXPECT_GE(waited, seconds * 1000u - 100);
    EXPECT_LE(waited, seconds * 1000u + 10);
  }
  // A voice holds the count at 0 for its length as its file gives it, played
  // or not: the test's sound device takes only what is pulled, and nothing
  // is, as a device that stalls would. The page goes on one second after the
  // voice's second has passed.
  host = testing::TestHost();
  ASSERT_NO_FATAL_FAILURE(Build("msg 1\nset g5 1\nhalt\n", "@1 voice=v1\nこえ\n"));
  // 88200 samples over two channels at 44100 a second make exactly one second of voice. The file
  // is added after the build and before the launch.
  WriteFileBytes(game / "VOICE" / "v1.wav",
                 testing::WaveFile16(std::vector<int16_t>(44100 * 2, 100), 2, 44100));
  ASSERT_NO_FATAL_FAILURE(Launch());
  form->Records().SystemState.AutoWaitSec = 1;
  form->MenuPicked(MenuItem::AutoAdvance);
  const SoundBuffer& voice = testing::Probe(*form).Sound().VoiceBuffer();
  while (!voice.IsPlaying() && host.Now < 10000) Tick();
  ASSERT_TRUE(voice.IsPlaying());
  const uint32_t voiced = host.Now;
  ASSERT_GT(TickUntil(state::kTaskScript, 4000), 0);
  // Still playing, so the page did not go on because the buffer had ended; the length alone
  // decided it.
  EXPECT_TRUE(voice.IsPlaying());
  // Both waits are counted in the sound timer's beats of 100 ms.
  EXPECT_GE(host.Now - voiced, 1800u);
  EXPECT_LE(host.Now - voiced, 2110u);
}

TEST_F(MessageGame, WaitMarkerCyclesFromThePartsSheetWithItsTransparentColour) {
  ASSERT_NO_FATAL_FAILURE(Start("msg 1\nhalt\n", "@1\nまつ\n"));
  // Four frames: a colour per frame with a transparent bottom row colour.
  testing::Probe(*form).Surfaces().PartsBmp.Fill(0);
  for (int k = 0; k < 4; ++k) {
    for (int y = 0; y < 24; ++y) {
      for (int x = 0; x < 24; ++x) {
        // Frame k begins at x 24 * k on the sheet. Its left half and bottom row hold 9 in every
        // byte, and the rest has blue 50 * k + 10, so frame 2 reads 110 and each frame can be told
        // by a single byte.
        uint8_t* p = testing::Probe(*form).Surfaces().PartsBmp.Row(y) + (24 * k + x) * 3;
        const bool clear = y == 23 || x < 12;
        p[0] = clear ? 9 : static_cast<uint8_t>(50 * k + 10);
        p[1] = clear ? 9 : 1;
        p[2] = clear ? 9 : 2;
      }
    }
  }
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  // Six rounds for four frames, so the return from the last frame to the first is covered too.
  for (int i = 0; i < 6; ++i) {
    Tick();
    // The frame is worked out from the engine's own count, so the test does not depend on when
    // exactly a beat falls.
    const int k = form->RunState().AnimTick % 4;
    // A pixel at (20, 5) inside the marker, in its solid right half.
    const uint8_t* solid = host.MainImage.Row(445 + 5) + (584 + 20) * 3;
    EXPECT_EQ(solid[0], 50 * k + 10);
    // The left half is transparent, so the page must show through unchanged.
    EXPECT_TRUE(SameRect(host.MainImage, 584, 445, testing::Probe(*form).Surfaces().MsgBmp, 584, 85,
                         12, 24));
    Tick(10);  // one beat of the sound timer
  }
  // Not in log view.
  host.PendingEvents.push_back([this] { form->FormMouseWheelUp(); });
  // The queued wheel event is taken during this tick and switches to log view; the picture is
  // checked one tick later.
  Tick();
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogView, 1);
  Tick();
  EXPECT_TRUE(
      SameRect(host.MainImage, 584, 445, testing::Probe(*form).Surfaces().MsgBmp, 584, 85, 24, 24));
}

// A waiting page sends the window system nothing while nothing changes, and
// only the marker's square when its frame moves on; what the window shows is
// always the whole picture the engine holds.
TEST_F(MessageGame, AWaitingPageSendsOnlyWhatChanged) {
  ASSERT_NO_FATAL_FAILURE(Start("msg 1\nhalt\n", "@1\nまつ\n"));
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  host.SoundTimer = false;  // the test moves the marker's count itself
  Tick();
  Surfaces& s = testing::Probe(*form).Surfaces();
  // The marker's place is given within the message picture. The floating window shows that picture
  // from its top, so top is 0, while the main window shows it from row 360.
  const auto square = [](HostWindow w, int top) {
    return testing::TestHost::DrawCall{
        w, Rect{layout::kWaitMarker.X, layout::kWaitMarker.Y + top, 24, 24}};
  };
  // Reads the mode at each call, so the same check serves both rounds of the loop.
  const auto showsAll = [&] {
    return form->Records().SystemState.FloatMode ? SameBytes(host.FloatImage, s.FloatScreenBmp)
                                                 : SameBytes(host.MainImage, s.ScreenBmp);
  };

  for (int floatMode : {0, 1}) {
    SCOPED_TRACE(floatMode);
    form->Records().SystemState.FloatMode = static_cast<uint8_t>(floatMode);
    Tick();  // another window: drawn whole once
    EXPECT_TRUE(showsAll());
    const HostWindow window = floatMode ? HostWindow::Float : HostWindow::Main;
    const int top = floatMode ? 0 : 360;

    host.Draws.clear();
    Tick(5);
    EXPECT_TRUE(host.Draws.empty());
    // One step on means another frame. Three ticks follow, but a single draw is expected, since
    // the last two find the picture up to date.
    form->RunState().AnimTick += 1;
    Tick(3);
    EXPECT_EQ(host.Draws, (std::vector<testing::TestHost::DrawCall>{square(window, top)}));
    EXPECT_TRUE(showsAll());
    host.Draws.clear();
    // The frame is the count modulo 4, so adding 4 changes the count but not the picture, and
    // nothing may be sent.
    form->RunState().AnimTick += 4;  // the same frame again
    Tick();
    EXPECT_TRUE(host.Draws.empty());

    // Hidden and shown again by the space bar: drawn whole, then quiet.
    Press(HostKey::Space);
    EXPECT_EQ(form->MessageWindow().MsgWinVisible, 0);
    // One tick more than the key guard, so the next press of Space is not held back.
    Tick(layout::kKeyGuardTicks + 1);
    EXPECT_TRUE(showsAll());
    Press(HostKey::Space);
    EXPECT_EQ(form->MessageWindow().MsgWinVisible, 1);
    Tick(layout::kKeyGuardTicks + 1);
    EXPECT_TRUE(showsAll());
    host.Draws.clear();
    Tick(3);
    EXPECT_TRUE(host.Draws.empty());
  }
  // Leaving the state forgets the picture: the next page is drawn as ever.
  form->Records().SystemState.FloatMode = 0;
  Click();
  ASSERT_GT(TickUntil(state::kHalt), 0);
}

// ---------------------------------------------------------------- choices

TEST_F(MessageGame, ChoiceRowsHitTestAtTheirEdgesAndFollowTheMouse) {
  ASSERT_NO_FATAL_FAILURE(
      Start("select 1\nset s7 g1\nhalt\n", "@1\nひとつめ\nふたつめ\nみっつめ\nよっつめ\n"));
  ASSERT_GT(TickUntil(state::kWaitSelect), 0);
  // Each row answers for 25 lines, row 1 from 370 to 394 and row 4 from 445 to 469, so there are
  // no gaps between rows. Across, the rows reach from x 32 to 608, both included.
  struct Case {
    int x, y, row;
  } cases[] = {
      {31, 380, 0},  {32, 380, 1},  {608, 380, 1}, {609, 380, 0}, {100, 369, 0}, {100, 370, 1},
      {100, 394, 1}, {100, 395, 2}, {100, 444, 3}, {100, 445, 4}, {100, 469, 4}, {100, 470, 0},
  };
  for (const Case& c : cases) {
    host.CursorMain = {c.x, c.y};
    Tick();
    // All four rows are compared each time, so a row that stays lit after the pointer has left it
    // fails. Row k is drawn 24 high from 25 * k - 15, which is 35 for row 2.
    for (int k = 1; k <= 4; ++k) {
      const int top = 25 * k - 15;
      const Surface& want = k == c.row ? testing::Probe(*form).Surfaces().SelectHiBmp
                                       : testing::Probe(*form).Surfaces().MsgBmp;
      EXPECT_TRUE(SameRect(host.MainImage, 0, top + 360, want, 0, top, 640, 24))
          << c.x << "," << c.y << " row " << k;
    }
    EXPECT_EQ(form->RunState().State(), state::kWaitSelect);
  }
  // Return outside every row does nothing; a click on row 4 chooses 4.
  host.CursorMain = {100, 470};
  Press(HostKey::Return);
  EXPECT_EQ(form->RunState().State(), state::kWaitSelect);
  // The last column and last line that still belong to row 4.
  host.CursorMain = {608, 469};
  Click();
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  EXPECT_EQ(form->Records().GameVar(1), 4);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  Tick();
  // The script copies variable g1 to s7 after the choice, so this shows that the result was stored
  // before the script went on.
  EXPECT_EQ(form->Records().SysVar(7), 4);
}

TEST_F(MessageGame, RowsBeyondTheChoicesNeverLightAndSkipEndsAtAChoice) {
  ASSERT_NO_FATAL_FAILURE(Start("msg 2\nselect 1\nhalt\n", "@1\nはい\nいいえ\n@2\nまえ\n"));
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  // Skipping is on when the choice comes up, so the 0 below shows that the choice itself ended it.
  form->MenuPicked(MenuItem::Skip);
  ASSERT_GT(TickUntil(state::kWaitSelect), 0);
  Tick();
  EXPECT_EQ(form->RunState().SkipActive, 0);
  // The chosen look and the plain look are two complete pictures, lime and gray, and lighting a
  // row means copying it from the first.
  EXPECT_TRUE(SameBytes(
      testing::Probe(*form).Surfaces().SelectHiBmp,
      Expected(testing::Probe(*form).Surfaces().MsgBaseBmp, {u"はい", u"いいえ"}, kTextLime)));
  EXPECT_TRUE(SameBytes(
      testing::Probe(*form).Surfaces().MsgBmp,
      Expected(testing::Probe(*form).Surfaces().MsgBaseBmp, {u"はい", u"いいえ"}, kTextGray)));
  EXPECT_FALSE(form->Records().CheckKidoku(1));  // choices are never marked read
  host.CursorMain = {100, 425};                  // row 3
  // Row 3 lies inside the window but has no choice, so a click there must neither choose nor light
  // anything.
  Click();
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kWaitSelect);
  EXPECT_TRUE(
      SameRect(host.MainImage, 0, 420, testing::Probe(*form).Surfaces().MsgBmp, 0, 60, 640, 24));
  host.CursorMain = {100, 400};
  Tick(10);  // Return is held back for ten ticks after the list came up
  Press(HostKey::Return);
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  EXPECT_EQ(form->Records().GameVar(1), 2);
}

TEST_F(MessageGame, FloatingChoicesFollowOnlyTheFloatingCursor) {
  ASSERT_NO_FATAL_FAILURE(Start("select 1\nhalt\n", "@1\nはい\nいいえ\n"));
  form->Records().SystemState.FloatMode = 1;
  ASSERT_GT(TickUntil(state::kWaitSelect), 0);
  Tick(10);
  host.CursorMain = {100, 380};  // row 1 of the main window: not looked at
  // Coordinates in the floating window begin at its own top, without the 360 rows of scene above,
  // so row 2 covers 35 to 59.
  host.CursorFloat = {100, 40};  // row 2 of the floating window
  Tick();
  EXPECT_TRUE(
      SameBytes(host.MainImage, testing::Probe(*form).Surfaces().CompBmp));  // the bare scene
  EXPECT_TRUE(SameRect(host.FloatImage, 0, 35, testing::Probe(*form).Surfaces().FloatSelectHiBmp, 0,
                       35, 640, 24));
  EXPECT_TRUE(SameRect(host.FloatImage, 0, 10, testing::Probe(*form).Surfaces().FloatMsgBmp, 0, 10,
                       640, 24));
  Click();
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
  // The main cursor stands on row 1, so a result of 2 can only have come from the floating one.
  EXPECT_EQ(form->Records().GameVar(1), 2);
}

// ---------------------------------------------------------------- log

TEST_F(MessageGame, LogReachesSixteenPagesAndStopsAtBothEnds) {
  std::string script, messages;
  for (int n = 1; n <= 25; ++n) {
    script += "msg " + std::to_string(n) + "\n";
    messages += "@" + std::to_string(n) + "\nページ" + std::to_string(n) + "\n";
  }
  ASSERT_NO_FATAL_FAILURE(Start(script + "halt\n", messages));
  host.HeldKeys.insert(HostKey::Ctrl);
  // Holding Ctrl runs through the pages quickly; the limit of 200 ticks ends the loop if page 25
  // is never reached.
  for (int i = 0; i < 200 && form->Records().GameState.CurMsgNo != 25; ++i) Tick();
  host.HeldKeys.erase(HostKey::Ctrl);
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  // A copy, not a reference, because browsing the log draws other pages into the same surface.
  const Surface current = testing::Probe(*form).Surfaces().MsgBmp;

  // Each step is queued and given a tick of its own, the way the engine meets events while it
  // runs.
  const auto wheel = [this](bool up, int times) {
    for (int i = 0; i < times; ++i) {
      host.PendingEvents.push_back(
          [this, up] { up ? form->FormMouseWheelUp() : form->FormMouseWheelDown(); });
      Tick();
    }
  };
  wheel(true, 20);
  // Twenty steps up end at 16. Entry 1 is the current page 25, so entry 16 is page 25 - 15 = 10,
  // the one compared below.
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogCursor, 16);
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogView, 1);
  EXPECT_TRUE(
      SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                Expected(testing::Probe(*form).Surfaces().MsgBaseBmp, {u"ページ10"}, kTextSilver)));
  wheel(false, 20);
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogCursor, 1);
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogView, 1);  // the current page, in silver
  EXPECT_TRUE(
      SameBytes(testing::Probe(*form).Surfaces().MsgBmp,
                Expected(testing::Probe(*form).Surfaces().MsgBaseBmp, {u"ページ25"}, kTextSilver)));
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);

  // A click leaves log view without advancing; the next one advances.
  Click();
  Tick();
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogView, 0);
  // Leaving the log restores the page in its normal colour, byte for byte as it was before.
  EXPECT_TRUE(SameBytes(testing::Probe(*form).Surfaces().MsgBmp, current));
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  Click();
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kTaskScript);
}

TEST_F(MessageGame, LogWithFewPagesStopsAtTheOldestAndClearEmptiesIt) {
  ASSERT_NO_FATAL_FAILURE(
      Start("msg 1\nmsg 0\nmsg 2\nselect 3\nclearlog\nhalt\n", "@1\nいち\n@2\nに\n@3\na\nb\n"));
  host.HeldKeys.insert(HostKey::Ctrl);
  for (int i = 0; i < 50 && form->Records().GameState.CurMsgNo != 2; ++i) Tick();
  host.HeldKeys.erase(HostKey::Ctrl);
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  // Entries count from 1 with the newest first. Message 0 was shown between the two pages but left
  // no entry, and the 0 at the end marks an unused place.
  EXPECT_EQ(std::vector<int>(testing::Probe(*form).MessageLog().MsgLog + 1,
                             testing::Probe(*form).MessageLog().MsgLog + 4),
            (std::vector<int>{2, 1, 0}));
  for (int i = 0; i < 5; ++i) {
    host.HeldKeys.insert(HostKey::Up);
    Tick();
    host.HeldKeys.erase(HostKey::Up);
    Tick(10);  // the key is held back for ten ticks after each move
  }
  // Five moves up were tried, but entry 3 is unused, so the cursor stays on 2. The current message
  // number is not changed by browsing either.
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogCursor, 2);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, 2);
  // The first Return leaves the log and the second one advances the page. The ten ticks between
  // them let the key guard run out.
  Press(HostKey::Return);
  Tick(10);
  Press(HostKey::Return);
  ASSERT_GT(TickUntil(state::kWaitSelect), 0);
  host.CursorMain = {100, 380};
  // Choosing a row lets the script reach its clearlog instruction, after which both the cursor and
  // the entries must be 0.
  Click();
  ASSERT_GT(TickUntil(state::kHalt), 0);
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogCursor, 0);
  EXPECT_EQ(std::vector<int>(testing::Probe(*form).MessageLog().MsgLog + 1,
                             testing::Probe(*form).MessageLog().MsgLog + 3),
            (std::vector<int>{0, 0}));
}

}  // namespace
}  // namespace torvane
