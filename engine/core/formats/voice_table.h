// The voice file-name table "VFN.dat": 8-byte records, record n (n >= 1) at
// (n - 1) * 8, each a base name ended by a zero byte when shorter than 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace torvane {

constexpr size_t kVoiceRecordSize = 8;

// The stored name of voice n: the bytes before the first zero, at most 8;
// empty when the record is missing or starts with zero.
std::string GetVoiceName(std::span<const uint8_t> table, int n);

// The file name the engine looks for: the stored name, or "NoData" when there
// is none, followed by ".wav".
std::string GetVoiceFileName(std::span<const uint8_t> table, int n);

// Builds the table with a record for every number up to the highest voice
// number and at least `minRecords` records. Names are cut to 8 bytes; numbers
// below 1 are ignored.
std::vector<uint8_t> WriteVoiceTable(const std::map<int, std::string>& voices, int minRecords = 0);

}  // namespace torvane
