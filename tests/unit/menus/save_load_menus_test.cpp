// The save and load menus: the slot lists, saving with a comment, loading
// and the restore that follows, and slot files that cannot be loaded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <ctime>

#include "core/formats/picture_header.h"
#include "support/engine_probe.h"
#include "support/menu_game.h"
#include "support/save_files.h"

namespace torvane {
namespace {

using testing::BlankSlotBytes;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// A used slot's bytes with a comment.
std::vector<uint8_t> UsedSlotBytes(const std::u16string& comment) {
  std::vector<uint8_t> bytes = BlankSlotBytes();
  // Byte 0 is the used mark; with it at 0 the lists show the slot as empty.
  bytes[0] = 1;
  // The comment is 13 UTF-16 units, low byte first, in bytes 1350 to 1375, the end of the
  // 1376-byte record. 'A' (0x0041) becomes 41 00. Longer text is cut, and units past a shorter one
  // keep what the blank slot holds.
  for (size_t i = 0; i < comment.size() && i < 13; ++i) {
    bytes[1350 + 2 * i] = static_cast<uint8_t>(comment[i]);
    bytes[1351 + 2 * i] = static_cast<uint8_t>(comment[i] >> 8);
  }
  return bytes;
}

// Sets a file's last write to a local date and time.
void SetWriteTime(const std::filesystem::path& path, int year, int month, int day, int hour,
                  int minute) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so July 2024 is stored as 124 and 6.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  // Lets mktime work out whether daylight saving applies on that date, so the hour stays the one
  // given in local time.
  t.tm_isdst = -1;
  // utimensat takes the access time first and the write time second; both get the same value, and
  // the lists show the second.
  const timespec times[2] = {{std::mktime(&t), 0}, {std::mktime(&t), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Reads the comment field back as all 13 units, zero padding included, so an expected value must
// be padded to 13 before it is compared.
std::u16string StoredComment(const std::vector<uint8_t>& bytes) {
  std::u16string s;
  for (int i = 0; i < 13; ++i)
    s += static_cast<char16_t>(bytes[1350 + 2 * i] | bytes[1351 + 2 * i] << 8);
  return s;
}

// Adds to the menu game the slot paths inside its `game` directory, access to what the host was
// told about a list entry, and key presses. Tests put slot files there directly or save through
// the form, then compare bytes on disk with the live record.
class SaveLoadTest : public testing::MenuGame {
 protected:
  std::filesystem::path Slot(int n) const { return game / SlotFiles::SlotFileName(n); }
  // Gives a reference into the host's own table, so it shows the entry as the latest opening of
  // the list left it.
  const testing::TestHost::SlotItemState& Item(SlotList list, int n) {
    return host.SlotItems[{list, n}];
  }
  // The key as the window system delivers it, and the tick that follows.
  void Key(PressedKey key) {
    // `key` is captured by value because the event runs later, after being queued here.
    host.PendingEvents.push_back([this, key] { form->KeyPressed(HostWindow::Main, key); });
    Tick();
  }
  // Has its own name beside the numbered slots, so it takes none of the 30 list entries.
  std::filesystem::path QuickSlot() const { return game / "QuickSave.dat"; }
};

TEST_F(SaveLoadTest, SlotListsShowTimeAndCommentAndMarkTheNewest) {
  ASSERT_NO_FATAL_FAILURE(Start());
  WriteFileBytes(Slot(2), UsedSlotBytes(u"海辺にて"));
  WriteFileBytes(Slot(5), UsedSlotBytes(u"A&B 夕方"));
  SetWriteTime(Slot(2), 2024, 7, 15, 9, 5);
  SetWriteTime(Slot(5), 2025, 1, 2, 23, 59);

  // The files were changed behind the form's back; opening a list is what reads them again. The
  // title's load list is filled through MenuOpening instead of SlotListOpening.
  form->SlotListOpening(SlotList::Save);
  form->SlotListOpening(SlotList::Load);
  form->MenuOpening(PopupMenu::TitleLoad);
  for (SlotList list : {SlotList::Save, SlotList::Load, SlotList::TitleLoad}) {
    SCOPED_TRACE(static_cast<int>(list));
    // An empty slot can be saved into but not loaded, so the load lists enable 2 and 5 alone while
    // the save list enables all 30.
    const bool loadList = list != SlotList::Save;
    for (int n = 1; n <= 30; ++n) {
      SCOPED_TRACE(n);
      const auto& item = Item(list, n);
      if (n == 2) {
        // The file's write time, an ideographic space, then the stored comment.
        EXPECT_EQ(item.Caption, "2024/07/15 09:05　海辺にて");
      } else if (n == 5) {
        EXPECT_EQ(item.Caption, "2025/01/02 23:59　A&B 夕方");
      } else {
        EXPECT_EQ(item.Caption, "- セーブされていません -");
      }
      // Slot 5 was written in January 2025, slot 2 in July 2024, so 5 is the newest in all three
      // lists.
      EXPECT_EQ(item.Checked, n == 5);
      EXPECT_EQ(item.Enabled, !loadList || n == 2 || n == 5);
    }
  }

  // Slot 2 written last now: the mark moves, and only one item carries it.
  SetWriteTime(Slot(2), 2025, 6, 1, 0, 0);
  form->SlotListOpening(SlotList::Load);
  EXPECT_TRUE(Item(SlotList::Load, 2).Checked);
  EXPECT_FALSE(Item(SlotList::Load, 5).Checked);
}

TEST_F(SaveLoadTest, EqualStampsMarkTheLowerSlotAndNoUsedSlotMarksNone) {
  ASSERT_NO_FATAL_FAILURE(Start());
  form->SlotListOpening(SlotList::Load);
  // None of the slots is used after a fresh start, so there is no newest one to mark.
  for (int n = 1; n <= 30; ++n) EXPECT_FALSE(Item(SlotList::Load, n).Checked) << n;

  // Slot 7 is written before slot 3 and both then get the same stamp, so only the slot number is
  // left to decide.
  WriteFileBytes(Slot(7), UsedSlotBytes(u"七"));
  WriteFileBytes(Slot(3), UsedSlotBytes(u"三"));
  SetWriteTime(Slot(3), 2024, 5, 5, 12, 0);
  SetWriteTime(Slot(7), 2024, 5, 5, 12, 0);
  form->SlotListOpening(SlotList::Load);
  EXPECT_TRUE(Item(SlotList::Load, 3).Checked);
  EXPECT_FALSE(Item(SlotList::Load, 7).Checked);
}

TEST_F(SaveLoadTest, MissingSlotFileIsMadeAgainFromTheLiveGame) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  // Queues the text that the comment dialog will answer with; the save below consumes it.
  host.CommentAnswers = {u"いま"};
  form->SlotPicked(SlotList::Save, 1);
  // Opening the list has to cope with the gap by writing slot 9 anew.
  std::filesystem::remove(Slot(9));
  form->SlotListOpening(SlotList::Save);
  ASSERT_TRUE(std::filesystem::exists(Slot(9)));
  const std::vector<uint8_t> bytes = ReadFileBytes(Slot(9));
  // Guards the comparison below, which reads 1376 bytes from the vector.
  ASSERT_EQ(bytes.size(), 1376u);
  EXPECT_EQ(std::memcmp(bytes.data(), &form->Records().GameState, 1376), 0);
  // A save happened earlier, so it shows as a used slot with that comment.
  EXPECT_NE(Item(SlotList::Save, 9).Caption.find("　いま"), std::string::npos);
}

TEST_F(SaveLoadTest, CommentIsCutToItsFieldAndShownInTheList) {
  // The last case ends in a surrogate pair: 12 digits and 2 units make 14, and cutting at 13 would
  // leave half a pair. The whole pair is dropped, so 12 units are stored and the 13th is zero.
  const struct {
    const char* name;
    std::u16string typed;
    std::u16string stored;  // 13 units, zero-padded
    const char* shown;      // after the time and the ideographic space
  } cases[] = {
      {"24 half-width", u"ABCDEFGHIJKLMNOPQRSTUVWX", u"ABCDEFGHIJKLM", "ABCDEFGHIJKLM"},
      {"30 typed, 24 kept", u"123456789012345678901234567890", u"1234567890123", "1234567890123"},
      {"12 full-width", u"十二文字の全角コメント。", u"十二文字の全角コメント。",
       "十二文字の全角コメント。"},
      {"empty", u"", u"", ""},
      {"pair across the end", u"123456789012\U0001F600", u"123456789012", "123456789012"},
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.CommentAnswers = {c.typed};
    form->SlotPicked(SlotList::Save, 6);
    std::u16string expected = c.stored;
    // All cases save into slot 6, so the zero padding also proves that nothing of a longer comment
    // before it is left behind. The empty comment must clear the 12 units stored by the case
    // before.
    expected.resize(13, u'\0');
    const std::vector<uint8_t> bytes = ReadFileBytes(Slot(6));
    EXPECT_EQ(StoredComment(bytes), expected);
    EXPECT_EQ(bytes[0], 1);
    form->SlotListOpening(SlotList::Save);
    const std::string caption = Item(SlotList::Save, 6).Caption;
    // The time takes 16 ASCII bytes and the ideographic space 3 bytes in UTF-8.
    ASSERT_GE(caption.size(), 16u + 3u);
    // Skips the time, which depends on when the test runs.
    EXPECT_EQ(caption.substr(16), std::string("　") + c.shown);
  }
}

TEST_F(SaveLoadTest, SavingShowsTheOldCommentAndCancelLeavesTheFileAlone) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  std::vector<uint8_t> old = UsedSlotBytes(u"前のコメント");
  // Changes a byte outside the comment too, so the comparison covers more of the old save than its
  // text.
  old[2] = 42;
  WriteFileBytes(Slot(4), old);
  // A copy, not a reference, so that a change made by the cancelled save would show.
  const GameStateRecord live = form->Records().GameState;

  form->SlotPicked(SlotList::Save, 4);  // no answer: "中止"
  ASSERT_EQ(host.CommentsShown.size(), 1u);
  EXPECT_EQ(host.CommentsShown[0], u"前のコメント");
  EXPECT_EQ(ReadFileBytes(Slot(4)), old);
  EXPECT_EQ(std::memcmp(&live, &form->Records().GameState, sizeof live), 0);

  // A slot the engine made empty shows an empty box.
  form->SlotPicked(SlotList::Save, 8);
  ASSERT_EQ(host.CommentsShown.size(), 2u);
  EXPECT_EQ(host.CommentsShown[1], u"");
  // Cancelling leaves the empty slot empty; it is not marked as used either.
  EXPECT_EQ(ReadFileBytes(Slot(8)), BlankSlotBytes());
}

TEST_F(SaveLoadTest, SavingIntoAReadOnlySlotReportsAndAsksNothing) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  const std::vector<uint8_t> old = UsedSlotBytes(u"守られた");
  WriteFileBytes(Slot(10), old);
  ::chmod(Slot(10).c_str(), 0444);
  // An answer is ready, so a dialog that did open would go on to save. The empty CommentsShown
  // below shows that the refusal comes before the question.
  host.CommentAnswers = {u"上書き"};
  form->SlotPicked(SlotList::Save, 10);
  ::chmod(Slot(10).c_str(), 0644);
  ASSERT_EQ(host.Errors.size(), 1u);
  EXPECT_EQ(host.Errors[0], "ファイルへのアクセスが拒否されました");
  EXPECT_TRUE(host.CommentsShown.empty());
  EXPECT_EQ(ReadFileBytes(Slot(10)), old);
  // A refused save must not mark the live game as saved, since a slot file made again later is a
  // copy of that record.
  EXPECT_EQ(form->Records().GameState.SlotUsed, 0);
}

TEST_F(SaveLoadTest, SaveWritesTheLiveGameWithTheLoopingEffects) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  Records& rec = form->Records();
  testing::Probe(*form).Sound().PlaySE(1, 4, 1);  // channel 1: effect 4, looped
  testing::Probe(*form).Sound().PlaySE(2, 9, 2);  // channel 2: effect 9, once
  host.CommentAnswers = {u"効果音"};
  form->SlotPicked(SlotList::Save, 3);
  const std::vector<uint8_t> bytes = ReadFileBytes(Slot(3));
  ASSERT_EQ(bytes.size(), 1376u);
  // The file equals the live record after the save, so the used mark, the comment and the effect
  // fields are set in the live game as well.
  EXPECT_EQ(std::memcmp(bytes.data(), &rec.GameState, 1376), 0);
  EXPECT_EQ(bytes[0], 1);
  EXPECT_EQ(bytes[1332], 4);  // Se1No
  EXPECT_EQ(bytes[1337], 1);  // Se1Loop
  EXPECT_EQ(bytes[1340], 0);  // Se2No, Se2Loop: it played once, nothing to restart
  EXPECT_EQ(bytes[1345], 0);
  // The variable still names effect 9 although Se2No was saved as 0: what played last and what to
  // restart are kept apart.
  EXPECT_EQ(rec.GameVar(33), 9);
  // The game goes on where it was.
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
}

TEST_F(SaveLoadTest, LoadRestoresLayersMusicAndShowsTheSavedPageAgain) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  Click();
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  Tick();
  const int32_t savedPos = form->Records().ScriptPos();
  // Copies of both surfaces, since the engine draws the next scene and page over its own.
  const Surface savedScene = testing::Probe(*form).Surfaces().CompBmp;
  const Surface savedPage = testing::Probe(*form).Surfaces().MsgBmp;
  const int32_t savedMsg = form->Records().GameState.CurMsgNo;
  host.CommentAnswers = {u"二ページ目"};
  form->SlotPicked(SlotList::Save, 4);
  const std::vector<uint8_t> savedFile = ReadFileBytes(Slot(4));

  // On to the third page, over another scene.
  Click();
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  Tick();
  // Scene and message must differ from the saved ones here, or the checks after the load could
  // pass without any restore.
  ASSERT_EQ(form->Records().GameState.BgNo, 101);
  ASSERT_NE(form->Records().GameState.CurMsgNo, savedMsg);

  form->SlotPicked(SlotList::Load, 4);
  // The pick replaces the record and enters the restore state at once; pictures and music follow
  // in the next tick.
  EXPECT_EQ(form->RunState().State(), state::kRestoreGame);
  // One step before the saved position, so that the script runs the message command again and the
  // page is rebuilt. After the page has come up, the position is back at savedPos.
  EXPECT_EQ(form->Records().ScriptPos(), savedPos - 1);
  EXPECT_EQ(testing::Probe(*form).MessageLog().LogEntry(1), 0);
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  // This tick rebuilds the layers and starts a fade of 1000, after which NextState hands over to
  // the script.
  Tick();
  EXPECT_EQ(form->RunState().State(), state::kDispEffect);
  EXPECT_EQ(form->RunState().NextState, state::kTaskScript);
  EXPECT_EQ(form->Transition().FxDuration, 1000);
  EXPECT_EQ(form->RunState().InGame, 1);
  EXPECT_EQ(form->Records().GameState.BgNo, 100);
  EXPECT_EQ(form->Records().GameState.Chara1No, 200);
  // The sizes are compared first, so memcmp does not run when they differ.
  EXPECT_TRUE(testing::Probe(*form).Surfaces().CompBmp.ByteSize() == savedScene.ByteSize() &&
              std::memcmp(testing::Probe(*form).Surfaces().CompBmp.Data(), savedScene.Data(),
                          savedScene.ByteSize()) == 0);
  EXPECT_EQ(testing::Probe(*form).Surfaces().PartsBmp.Row(0)[0], 0x10);
  EXPECT_EQ(form->Records().GameState.BgmNo, 3);
  EXPECT_EQ(form->Records().GameState.BgmOn, 1);

  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  EXPECT_EQ(form->Records().ScriptPos(), savedPos);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, savedMsg);
  // The page drawn by the repeated command matches the saved one byte for byte.
  EXPECT_EQ(std::memcmp(testing::Probe(*form).Surfaces().MsgBmp.Data(), savedPage.Data(),
                        savedPage.ByteSize()),
            0);
  // Loading writes nothing: the list shows the slot as it was saved.
  EXPECT_EQ(ReadFileBytes(Slot(4)), savedFile);
  form->SlotListOpening(SlotList::Save);
  EXPECT_NE(Item(SlotList::Save, 4).Caption.find("　二ページ目"), std::string::npos);
}

TEST_F(SaveLoadTest, LoopedEffectRestartsAfterLoad) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  host.CommentAnswers = {u"x"};
  form->SlotPicked(SlotList::Save, 1);
  // The saved file is edited instead of playing sounds, which gives one looped and one unlooped
  // effect without touching the live game.
  std::vector<uint8_t> bytes = ReadFileBytes(Slot(1));
  bytes[1332] = 4;  // Se1No
  bytes[1337] = 1;  // Se1Loop
  bytes[1340] = 6;  // Se2No, not looped
  // Clears variables 31 to 34, two bytes each at offset 2 * v, so 31 lies at 62 and 63. Values
  // found there after the load then come from the restart and not from the file.
  for (int v = 31; v <= 34; ++v) bytes[2 * v] = bytes[2 * v + 1] = 0;
  WriteFileBytes(Slot(1), bytes);
  form->SlotPicked(SlotList::Load, 1);
  Tick();
  EXPECT_EQ(form->Records().GameVar(31), 4);
  EXPECT_EQ(form->Records().GameVar(32), 1);
  // Channel 2 has a number but no loop flag, so it is not started and its variables stay 0.
  EXPECT_EQ(form->Records().GameVar(33), 0);
  EXPECT_EQ(form->Records().GameVar(34), 0);
}

TEST_F(SaveLoadTest, TitleLoadMenuLoadsTheChosenSlot) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  host.CommentAnswers = {u"タイトルから"};
  form->SlotPicked(SlotList::Save, 12);
  const int32_t savedPos = form->Records().ScriptPos();
  // Answers the question that returning to the title asks.
  host.QueryAnswers = {true};
  form->MenuPicked(MenuItem::ReturnToTitle);
  ASSERT_NO_FATAL_FAILURE(ToTitle());

  // Runs while the title's load menu is up, so the entries are looked at and slot 12 is picked as
  // a player would do it, from inside the popup.
  host.MenuChoices.push_back([this] {
    EXPECT_TRUE(Item(SlotList::TitleLoad, 12).Enabled);
    EXPECT_FALSE(Item(SlotList::TitleLoad, 11).Enabled);
    EXPECT_NE(Item(SlotList::TitleLoad, 12).Caption.find("　タイトルから"), std::string::npos);
    form->SlotPicked(SlotList::TitleLoad, 12);
  });
  // Over the title's load entry; the click is handled by the tick that follows, which opens the
  // menu.
  host.CursorMain = {550, 260};
  Click();
  Tick();
  ASSERT_EQ(host.Popups.size(), 1u);
  // The title's menu was popped up for one choice, not attached to the window.
  EXPECT_EQ(host.AttachedMenu, PopupMenu::None);
  EXPECT_EQ(form->RunState().State(), state::kRestoreGame);
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  EXPECT_EQ(form->Records().ScriptPos(), savedPos);
  EXPECT_EQ(form->RunState().InGame, 1);
}

TEST_F(SaveLoadTest, SlotThatCannotBeLoadedLeavesTheGameAsItWas) {
  // Makes a used slot that is wrong in one 4-byte field: 1028 holds the script number and 1032 the
  // position in it, as the expected messages show.
  const auto withInt = [](size_t offset, int32_t value) {
    std::vector<uint8_t> b = UsedSlotBytes(u"壊れ");
    std::memcpy(b.data() + offset, &value, 4);
    return b;
  };
  // The limits are crossed on both sides. The extreme positions are quoted in the message as
  // stored, so they are refused before the load steps the position back by one, which INT32_MIN
  // could not take.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool readOnly;
    const char* error;
  } cases[] = {
      {"short", std::vector<uint8_t>(1000, 1), false, "ファイルの末尾以降を読み込みました"},
      {"read-only", UsedSlotBytes(u"読取専用"), true, "ファイルへのアクセスが拒否されました"},
      {"script above the archive", withInt(1028, 5000), false,
       "Save04.dat: script 5000 outside 0..2047"},
      {"negative script", withInt(1028, -1), false, "Save04.dat: script -1 outside 0..2047"},
      {"highest position", withInt(1032, INT32_MAX), false,
       "Save04.dat: script position 2147483647 outside -1..19999"},
      {"lowest position", withInt(1032, INT32_MIN), false,
       "Save04.dat: script position -2147483648 outside -1..19999"},
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileBytes(Slot(4), c.bytes);
    ::chmod(Slot(4).c_str(), c.readOnly ? 0444 : 0644);
    // Emptied for each case, so the count of 1 below belongs to this load alone.
    host.Errors.clear();
    const GameStateRecord before = form->Records().GameState;
    form->SlotPicked(SlotList::Load, 4);
    ASSERT_EQ(host.Errors.size(), 1u);
    EXPECT_EQ(host.Errors[0], c.error);
    // The slot is checked before anything is copied into the live record, so a refused load leaves
    // no half-loaded game.
    EXPECT_EQ(std::memcmp(&before, &form->Records().GameState, sizeof before), 0);
    EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
    // A few more ticks show that no restore was left pending, and that the frame timer still runs
    // after the error.
    Tick(3);
    EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
    EXPECT_TRUE(host.FrameTimer);
  }
  ::chmod(Slot(4).c_str(), 0644);
}

// ---------------------------------------------------------------- quick slot

TEST_F(SaveLoadTest, QuickSaveAndQuickLoadRoundTripWithoutTheCommentDialog) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  Click();
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  Tick();
  // Taken before the key, to compare with both the quick slot and the live game afterwards.
  const GameStateRecord saved = form->Records().GameState;
  const std::vector<uint8_t> systemFile = ReadFileBytes(game / "Save00.dat");
  const std::vector<uint8_t> slotFile = ReadFileBytes(Slot(1));

  Key(PressedKey::F5);
  EXPECT_TRUE(host.CommentsShown.empty());
  EXPECT_TRUE(host.Errors.empty());
  const std::vector<uint8_t> quick = ReadFileBytes(QuickSlot());
  ASSERT_EQ(quick.size(), sizeof saved);
  GameStateRecord expected = saved;
  // The used mark is the one difference between the file and the game as it was. Unlike a save
  // from the menu, the quick save sets it in the file and leaves the live record alone.
  expected.SlotUsed = 1;
  EXPECT_EQ(std::memcmp(quick.data(), &expected, sizeof expected), 0);
  // The live game, the system file and the listed slots are as they were.
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &saved, sizeof saved), 0);
  EXPECT_EQ(ReadFileBytes(game / "Save00.dat"), systemFile);
  EXPECT_EQ(ReadFileBytes(Slot(1)), slotFile);

  Click();
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  Tick();
  ASSERT_EQ(form->Records().GameState.BgNo, 101);

  // F9: the load menu's restore, with its fade, back to the saved page.
  Key(PressedKey::F9);
  // Key() includes a tick, so the restore state has already passed and the fade is under way.
  EXPECT_EQ(form->RunState().State(), state::kDispEffect);
  EXPECT_EQ(form->Transition().FxDuration, 1000);
  ASSERT_GT(TickUntil(state::kWaitMessage), 0);
  // ScriptPos is the position in the first call stack entry, so the saved record can be compared
  // directly.
  EXPECT_EQ(form->Records().ScriptPos(), saved.CallStack[0].Pos);
  EXPECT_EQ(form->Records().GameState.CurMsgNo, saved.CurMsgNo);
  EXPECT_EQ(form->Records().GameState.BgNo, 100);
  // The mark came in with the loaded record; the live game did not have it before.
  EXPECT_EQ(form->Records().GameState.SlotUsed, 1);
  EXPECT_TRUE(host.Errors.empty());
}

TEST_F(SaveLoadTest, QuickKeysActOnlyWhereTheGameMenuSavesAndLoads) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToTitle());
  Key(PressedKey::F5);
  EXPECT_FALSE(std::filesystem::exists(QuickSlot()));
  Key(PressedKey::F9);
  EXPECT_EQ(form->RunState().State(), state::kWaitTitleMenu);

  // No quick slot yet: F9 does nothing, and shows nothing.
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  // The whole record is compared, since a load that went wrong could change it and still leave the
  // state at kWaitMessage.
  const GameStateRecord before = form->Records().GameState;
  Key(PressedKey::F9);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
  EXPECT_EQ(std::memcmp(&form->Records().GameState, &before, sizeof before), 0);
  EXPECT_TRUE(host.Errors.empty());

  // A scene replay offers no saving and no loading.
  form->RunState().SceneReplay = 1;
  Key(PressedKey::F5);
  EXPECT_FALSE(std::filesystem::exists(QuickSlot()));
  // Replay is switched off just long enough to make a quick slot. F9 below is then refused because
  // of the replay, and not because there is no file.
  form->RunState().SceneReplay = 0;
  Key(PressedKey::F5);
  EXPECT_TRUE(std::filesystem::exists(QuickSlot()));
  form->RunState().SceneReplay = 1;
  Key(PressedKey::F9);
  EXPECT_EQ(form->RunState().State(), state::kWaitMessage);
}

// ---------------------------------------------------------------- pictures

// The colour of a picture's pixel, as 0xRRGGBB.
uint32_t ColourAt(const Surface& picture, int x, int y) {
  // Pixels lie blue first, so the bytes B0 80 60 read as 0x6080B0.
  const uint8_t* p = picture.Row(y) + x * picture.BytesPerPixel();
  return static_cast<uint32_t>(p[2]) << 16 | p[1] << 8 | p[0];
}

TEST_F(SaveLoadTest, EverySaveKeepsAPictureOfTheScreenThatTheListsShow) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  host.CommentAnswers = {u"絵"};
  form->SlotPicked(SlotList::Save, 3);
  ASSERT_TRUE(std::filesystem::exists(game / "Save03.bmp"));
  // Cancelled: no save, so no picture either.
  form->SlotPicked(SlotList::Save, 4);
  EXPECT_FALSE(std::filesystem::exists(game / "Save04.bmp"));

  form->SlotListOpening(SlotList::Load);
  form->MenuOpening(PopupMenu::TitleLoad);
  for (SlotList list : {SlotList::Load, SlotList::TitleLoad}) {
    const Surface& picture = Item(list, 3).Picture;
    // 160 by 120 is 640 by 480 divided by 4 each way. Fatal, because the pixel reads below rely on
    // this size.
    ASSERT_EQ(picture.Width(), 160);
    ASSERT_EQ(picture.Height(), 120);
    // A quarter of the screen: its corner is the background, its bottom the
    // message window as the screen showed it.
    const Surface& screen = testing::Probe(*form).Surfaces().ScreenBmp;
    EXPECT_EQ(ColourAt(picture, 0, 0), 0x6080B0u);
    EXPECT_EQ(ColourAt(picture, 0, 0), ColourAt(screen, 0, 0));
    // Each picture pixel covers 4 by 4 screen pixels: (0, 119) covers x 0 to 3 and y 476 to 479,
    // and (1, 477) lies inside that block.
    EXPECT_EQ(ColourAt(picture, 0, 119), ColourAt(screen, 1, 477));
    // An entry without a picture carries an empty surface of width 0, whether the slot was never
    // saved or the save was cancelled.
    EXPECT_EQ(Item(list, 1).Picture.Width(), 0);
    EXPECT_EQ(Item(list, 4).Picture.Width(), 0);
  }

  // The quick slot keeps one too.
  Key(PressedKey::F5);
  EXPECT_TRUE(std::filesystem::exists(game / "QuickSave.bmp"));
  EXPECT_TRUE(host.Errors.empty());
}

TEST_F(SaveLoadTest, MissingOrBrokenPicturesShowNoPictureAndNoError) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(ToFirstPage());
  // One answer for each of the three saves below, used in order.
  host.CommentAnswers = {u"一", u"二", u"三"};
  for (int slot : {1, 2, 3}) form->SlotPicked(SlotList::Save, slot);
  // A well-formed picture of the wrong size, 10 by 10 instead of 160 by 120.
  const std::vector<uint8_t> small = EncodeBmp24(Surface(10, 10, PixelFormat::Bgr24).View());
  std::vector<uint8_t> cut = ReadFileBytes(game / "Save03.bmp");
  // Half the file keeps the header but lacks pixel rows that the header promises.
  cut.resize(cut.size() / 2);
  std::filesystem::remove(game / "Save01.bmp");
  WriteFileBytes(game / "Save02.bmp", small);
  WriteFileBytes(game / "Save03.bmp", cut);
  // A picture beside a slot that holds no save is not shown either.
  WriteFileBytes(game / "Save09.bmp", ReadFileBytes(game / "Save03.bmp"));

  form->SlotListOpening(SlotList::Load);
  for (int slot : {1, 2, 3, 9}) {
    EXPECT_EQ(Item(SlotList::Load, slot).Picture.Width(), 0) << slot;
  }
  EXPECT_TRUE(host.Errors.empty());
  // A bad picture costs the entry its picture only; the caption still shows the saved comment.
  EXPECT_NE(Item(SlotList::Load, 2).Caption.find("二"), std::string::npos);
}

}  // namespace
}  // namespace torvane
