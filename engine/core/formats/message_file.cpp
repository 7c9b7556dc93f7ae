/*
 * Reads and builds the message file as one block of bytes. A page is looked up in the index at the
 * front, checked against the file size, and only then decoded line by line, so the decoder itself
 * needs no bounds. The writer goes over the pages twice, first to size the file and then to fill
 * index and blocks.
 */
#include "core/formats/message_file.h"

#include <algorithm>
#include <cstring>

namespace torvane {

const char* MessageStatusText(MessageStatus status) {
  switch (status) {
    case MessageStatus::Ok:
      return "ok";
    case MessageStatus::BadNumber:
      return "message number outside 1..100000";
    case MessageStatus::NoMessage:
      return "no message with this number";
    case MessageStatus::TooManyLines:
      return "line count outside 0..4";
    case MessageStatus::BadBlock:
      return "first block below 1";
    case MessageStatus::OutsideFile:
      return "lines lie outside the file";
  }
  return "?";
}

MsgIndexEntry GetMessageEntry(std::span<const uint8_t> index, int n) {
  MsgIndexEntry e{0, 0};
  if (n < 1 || n > kMaxMessageNo) return e;
  const size_t at = static_cast<size_t>(n - 1) * sizeof e;
  if (index.size() < at + sizeof e) return e;
  std::memcpy(&e, index.data() + at, sizeof e);
  return e;
}

MessageStatus CheckMessageEntry(std::span<const uint8_t> index, int n, uint64_t fileSize) {
  if (n < 1 || n > kMaxMessageNo) return MessageStatus::BadNumber;
  const MsgIndexEntry e = GetMessageEntry(index, n);
  // A written page without lines has a first block of at least 1, so it gets past this test and is
  // Ok below.
  if (e.FirstBlock == 0 && e.LineCount == 0) return MessageStatus::NoMessage;
  if (e.LineCount < 0 || e.LineCount > kMaxPageLines) return MessageStatus::TooManyLines;
  if (e.LineCount == 0) return MessageStatus::Ok;
  if (e.FirstBlock < 1) return MessageStatus::BadBlock;
  // Block numbers start at 1: first block 3 with 2 lines ends at 800000 + (3 - 1 + 2) * 64 =
  // 800256. The signs were checked above, so the unsigned sum holds.
  const uint64_t end =
      kMsgIndexBytes + (static_cast<uint64_t>(e.FirstBlock) - 1 + e.LineCount) * kMsgBlockSize;
  if (end > fileSize) return MessageStatus::OutsideFile;
  return MessageStatus::Ok;
}

int StoredLineUnits(const uint8_t* block) {
  for (int i = 0; i < kMsgBlockUnits; ++i) {
    // Both bytes must be zero: an ASCII letter has a zero high byte in UTF-16LE and must not end
    // the line.
    if (block[2 * i] == 0 && block[2 * i + 1] == 0) return i;
  }
  return kMsgBlockUnits;
}

std::u16string DecodeMessageLine(const uint8_t* block) {
  const int n = std::min(StoredLineUnits(block), kMaxLineUnits);
  std::u16string line(static_cast<size_t>(n), u'\0');
  for (int i = 0; i < n; ++i) {
    line[i] = static_cast<char16_t>(block[2 * i] | (block[2 * i + 1] << 8));
  }
  return line;
}

bool ReadMessagePage(std::span<const uint8_t> file, int n, std::vector<std::u16string>& lines,
                     MessageStatus* status) {
  lines.clear();
  // The whole file can stand in for the index, since the index is at its start.
  const MessageStatus s = CheckMessageEntry(file, n, file.size());
  if (status) *status = s;
  if (s != MessageStatus::Ok) return false;
  const MsgIndexEntry e = GetMessageEntry(file, n);
  for (int i = 0; i < e.LineCount; ++i) {
    const size_t at = kMsgIndexBytes + (static_cast<size_t>(e.FirstBlock) - 1 + i) * kMsgBlockSize;
    lines.push_back(DecodeMessageLine(file.data() + at));
  }
  return true;
}

std::vector<uint8_t> WriteMessageFile(const std::map<int, std::vector<std::u16string>>& pages) {
  size_t blocks = 0;
  for (const auto& [n, lines] : pages) {
    // This count must use the same limits as the loop below, which writes its blocks into the
    // buffer without checking its size.
    if (n >= 1 && n <= kMaxMessageNo) blocks += std::min<size_t>(lines.size(), kMaxPageLines);
  }
  std::vector<uint8_t> out(kMsgIndexBytes + blocks * kMsgBlockSize, 0);
  int32_t next = 1;
  for (const auto& [n, lines] : pages) {
    if (n < 1 || n > kMaxMessageNo) continue;
    const int count = static_cast<int>(std::min<size_t>(lines.size(), kMaxPageLines));
    // Pages of 2, 0 and 1 lines get first blocks 1, 3 and 3.
    const MsgIndexEntry e{next, count};
    std::memcpy(out.data() + static_cast<size_t>(n - 1) * sizeof e, &e, sizeof e);
    for (int i = 0; i < count; ++i) {
      uint8_t* block =
          out.data() + kMsgIndexBytes + (static_cast<size_t>(next) - 1) * kMsgBlockSize;
      // A line of 32 units fills its block and leaves no zero unit; the length scan then stops at
      // the block's end.
      const size_t units = std::min<size_t>(lines[i].size(), kMsgBlockUnits);
      for (size_t u = 0; u < units; ++u) {
        block[2 * u] = static_cast<uint8_t>(lines[i][u] & 0xFF);
        block[2 * u + 1] = static_cast<uint8_t>(lines[i][u] >> 8);
      }
      ++next;
    }
  }
  return out;
}

}  // namespace torvane
