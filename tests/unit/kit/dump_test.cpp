// Listings of the system file and the slot files.
#include "dump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "core/records.h"
#include "support/temp_dir.h"

namespace torvane::kit {
namespace {

using torvane::testing::TempDir;
using torvane::testing::WriteFileBytes;

// Writes the first `size` bytes of a record to a file called `name` in a fresh temporary directory
// and returns DumpFile's listing of it. The name matters, since it can decide which kind of record
// the file is read as.
template <typename Record>
std::string DumpRecord(const Record& r, const std::string& name, size_t size = sizeof(Record)) {
  TempDir tmp;
  std::vector<uint8_t> bytes(size, 0);
  // Taking the smaller size keeps the copy inside both the buffer and the record: a size of 1000
  // cuts the tail off, while a size above the record's leaves zeros after it.
  std::memcpy(bytes.data(), &r, std::min(size, sizeof r));
  WriteFileBytes(tmp / name, bytes);
  std::ostringstream out;
  std::string error;
  // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that returns
  // a value.
  EXPECT_TRUE(DumpFile(tmp / name, out, error)) << error;
  return out.str();
}

// Each line must match whole, with a newline on both sides, so "BgmVolume 3" is not satisfied by
// "BgmVolume 30". Callers put a newline before the listing so that its first line can match too.
// The order of the lines is not checked.
void ExpectLines(const std::string& listing, std::initializer_list<const char*> lines) {
  for (const char* l : lines) {
    EXPECT_NE(listing.find(std::string("\n") + l + "\n"), std::string::npos)
        << "missing \"" << l << "\" in\n"
        << listing;
  }
}

TEST(KitDump, SystemFileListsSettingsFlagsAndStrayBytes) {
  SystemStateRecord s = DefaultSystemState();
  s.BgmVolume = 3;
  SetVar(s.SysVar, 3, -5);
  // Three neighbours and a lone number, so that both forms show: 1, 2, 3 fold into "1-3" and 2000
  // stands alone.
  for (int n : {1, 2, 3, 2000}) MarkGraphicSeen(s, n);
  SetKidoku(s, 9);
  SetKidoku(s, 100007);
  s.Reserved2[0] = 0xAB;
  const std::string listing = "\n" + DumpRecord(s, "Save00.dat");
  ExpectLines(listing, {"MsgSpeedNormal 1", "BgmVolume 3", "AutoWaitSec 7", "SysVar[3] -5",
                        "GraphicSeen 1-3 2000", "Kidoku 9 100007", "reserved @15541=0xAB"});
}

TEST(KitDump, SlotFileListsPositionCommentAndVariables) {
  GameStateRecord g = BlankGameState();
  g.SlotUsed = 1;
  const std::u16string comment = u"十二文字のコメントです。。";
  // 13 UTF-16 units of two bytes each; the terminating zero is not copied.
  std::memcpy(g.SaveComment, comment.data(), 13 * 2);
  SetVar(g.GameVar, 31, 4);
  // Entry 0 is listed as CurScript and ScriptPos; entry 1 appears under its index.
  g.CallStack[0] = {3, 17};
  g.CallStack[1] = {1, 5};
  g.CallDepth = 2;
  g.BgNo = 100;
  // The name decides; a slot file may also be recognised by its size alone.
  for (const char* name : {"save07.DAT", "slot.bin"}) {
    const std::string listing = "\n" + DumpRecord(g, name);
    ExpectLines(listing, {"SlotUsed 1", "SaveComment \"十二文字のコメントです。。\"", "CurScript 3",
                          "ScriptPos 17", "CallDepth 2", "CallStack[1] script 1 pos 5", "BgNo 100",
                          "GameVar[31] 4"});
  }
  // A cut file is still listed, with a note.
  const std::string cut = DumpRecord(g, "Save01.dat", 1000);
  EXPECT_NE(cut.find("file is 1000 bytes"), std::string::npos);
}

TEST(KitDump, EmptySaveFilesListAZeroRecordWithANote) {
  const struct {
    const char* Name;
    const char* Size;   // the note's record size
    const char* Field;  // a field every listing of the kind shows
  } cases[] = {{"Save00.dat", "15580", "BgmVolume 0"}, {"Save07.dat", "1376", "CallDepth 0"}};
  for (const auto& c : cases) {
    TempDir tmp;
    WriteFileBytes(tmp / c.Name, {});
    std::ostringstream out;
    std::string error;
    ASSERT_TRUE(DumpFile(tmp / c.Name, out, error)) << c.Name << ": " << error;
    // The string behind c_str() is a temporary that lives until this whole call ends, so the
    // pointer stays valid inside ExpectLines.
    ExpectLines("\n" + out.str(),
                {(std::string("; file is 0 bytes, the record ") + c.Size).c_str(), c.Field});
  }
}

TEST(KitDump, QuickSlotFileIsASlotFileByItsName) {
  // Empty, so that only the name can tell what it is.
  TempDir tmp;
  WriteFileBytes(tmp / "QuickSave.dat", {});
  std::ostringstream out;
  std::string error;
  ASSERT_TRUE(DumpFile(tmp / "QuickSave.dat", out, error)) << error;
  ExpectLines("\n" + out.str(), {"; file is 0 bytes, the record 1376", "CallDepth 0"});
}

TEST(KitDump, UnknownFilesAreRefused) {
  TempDir tmp;
  WriteFileBytes(tmp / "notes.bin", {1, 2, 3});
  std::ostringstream out;
  std::string error;
  EXPECT_FALSE(DumpFile(tmp / "notes.bin", out, error));
  EXPECT_NE(error.find("not a file this tool knows"), std::string::npos);
  // Only the result is checked here, as `error` may still hold the text from the call before.
  EXPECT_FALSE(DumpFile(tmp / "absent.dat", out, error));
}

}  // namespace
}  // namespace torvane::kit
