/*
 * Looks up voice names in a table of fixed 8-byte records numbered from 1, and builds such a table
 * from a map.
 */
#include "core/formats/voice_table.h"

#include <algorithm>
#include <cstring>

namespace torvane {

std::string GetVoiceName(std::span<const uint8_t> table, int n) {
  if (n < 1) return {};
  const size_t at = static_cast<size_t>(n - 1) * kVoiceRecordSize;
  if (table.size() < at + kVoiceRecordSize) return {};
  const uint8_t* rec = table.data() + at;
  size_t len = 0;
  while (len < kVoiceRecordSize && rec[len] != 0) ++len;
  // A full 8-byte name has no ending zero, so the length is passed explicitly.
  return std::string(reinterpret_cast<const char*>(rec), len);
}

std::string GetVoiceFileName(std::span<const uint8_t> table, int n) {
  const std::string name = GetVoiceName(table, n);
  return (name.empty() ? std::string("NoData") : name) + ".wav";
}

std::vector<uint8_t> WriteVoiceTable(const std::map<int, std::string>& voices, int minRecords) {
  // A negative minimum would become a huge size in the cast below.
  int records = std::max(minRecords, 0);
  for (const auto& [n, name] : voices) {
    if (n >= 1) records = std::max(records, n);
  }
  std::vector<uint8_t> out(static_cast<size_t>(records) * kVoiceRecordSize, 0);
  for (const auto& [n, name] : voices) {
    if (n < 1) continue;
    // Voice 3 goes to byte 16; shorter names keep the zero fill as their ending.
    std::memcpy(out.data() + static_cast<size_t>(n - 1) * kVoiceRecordSize, name.data(),
                std::min(name.size(), kVoiceRecordSize));
  }
  return out;
}

}  // namespace torvane
