#include "persistence/slot_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace torvane {

namespace {

bool ValidSlot(int slot) {
  return slot >= 1 && slot <= kSlotCount;
}

IoStatus BadSlot() {
  return IoStatus::FromErrno(EINVAL);
}

// The packed 32-bit date and time of slot ages: date in the upper half
// as (year - 1980) * 512 + month * 32 + day, time in the lower half as
// hour * 2048 + minute * 32 + second / 2. Years it cannot hold fail.
bool PackDateTime(const std::tm& t, int32_t& packed) {
  const int year = t.tm_year + 1900;
  if (year < 1980 || year > 2107) return false;
  const uint32_t date = (year - 1980) * 512 + (t.tm_mon + 1) * 32 + t.tm_mday;
  const uint32_t time = t.tm_hour * 2048 + t.tm_min * 32 + t.tm_sec / 2;
  packed = static_cast<int32_t>((date << 16) | time);
  return true;
}

}  // namespace

std::string SlotFiles::SlotFileName(int slot) {
  char name[32];
  std::snprintf(name, sizeof name, "Save%02d.dat", slot);
  return name;
}

bool SlotFiles::CheckSaveFile(int slot) {
  return ValidSlot(slot) && FileExists(SlotPath(slot));
}

IoStatus SlotFiles::Save(int slot, const GameStateRecord& game) {
  if (!ValidSlot(slot)) return BadSlot();
  return WriteBlock(SlotPath(slot), &game, sizeof game, writes_);
}

IoStatus SlotFiles::Load(int slot, GameStateRecord& game) {
  if (!ValidSlot(slot)) return BadSlot();
  return ReadBlock(SlotPath(slot), &game, sizeof game, true);
}

std::string SlotFiles::GetSaveFileTime(int slot) {
  const std::string blank(16, ' ');
  if (!ValidSlot(slot)) return blank;
  struct stat st;
  if (::stat(SlotPath(slot).c_str(), &st) != 0) return blank;
  std::tm t{};
  const time_t mtime = st.st_mtime;
  int32_t packed = 0;
  if (!localtime_r(&mtime, &t) || !PackDateTime(t, packed)) return blank;

  // Room for any int the fields could hold, though PackDateTime has bounded
  // the year: the compiler cannot see that.
  char text[64];
  std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min);
  if (records_.PreviewState.SlotUsed != 0) SlotFileAge[slot] = packed;
  return text;
}

}  // namespace torvane
