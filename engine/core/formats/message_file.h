// The message text file "MSG.dat": an index of 100000 entries of 8 bytes
// (first block, line count), then line blocks of 64 bytes, each 32 UTF-16LE
// units of which at most the first 27 are shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace torvane {

constexpr int kMaxMessageNo = 100000;
constexpr size_t kMsgIndexBytes = 800000;
constexpr size_t kMsgBlockSize = 64;
constexpr int kMsgBlockUnits = 32;
constexpr int kMaxLineUnits = 27;
constexpr int kMaxPageLines = 4;

struct MsgIndexEntry {
  int32_t FirstBlock;  // 1-based
  int32_t LineCount;
};
static_assert(sizeof(MsgIndexEntry) == 8);

enum class MessageStatus {
  Ok,
  BadNumber,     // outside 1 .. 100000
  NoMessage,     // the entry is all zero: nothing was ever written for it
  TooManyLines,  // line count above 4 (or below 0)
  BadBlock,      // first block below 1 with lines to read
  OutsideFile,   // the blocks run past the end of the file
};
const char* MessageStatusText(MessageStatus status);

// Entry n of a raw index (shorter indexes simply have fewer entries).
MsgIndexEntry GetMessageEntry(std::span<const uint8_t> index, int n);
// Checks entry n against a file of `fileSize` bytes. Only an Ok page may be read.
MessageStatus CheckMessageEntry(std::span<const uint8_t> index, int n, uint64_t fileSize);

// The shown text of one 64-byte block: the units before the first zero unit,
// at most 27.
std::u16string DecodeMessageLine(const uint8_t* block);
// The length of the stored line before its first zero unit, up to 32: more
// than 27 means the block holds text that is never shown.
int StoredLineUnits(const uint8_t* block);

// Page n of a whole file held in memory; false (and `lines` empty) unless Ok.
bool ReadMessagePage(std::span<const uint8_t> file, int n, std::vector<std::u16string>& lines,
                     MessageStatus* status = nullptr);

// Builds the file: the pages in ascending message number, each taking the next
// consecutive blocks; a page of no lines points at the next free block without
// using it, so it still differs from a missing message. Lines are cut to 32
// units; the rest of each block is zero. Numbers outside 1 .. 100000 and
// pages over 4 lines are the caller's to reject (extra lines are dropped).
std::vector<uint8_t> WriteMessageFile(const std::map<int, std::vector<std::u16string>>& pages);

}  // namespace torvane
