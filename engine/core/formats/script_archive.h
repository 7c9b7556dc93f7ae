// Reading, checking and writing the script archive "SCR.ifx": a 65536-byte
// index of 2048 ScrIndexRecord entries (entry n at n * 32), then the bodies,
// each an array of 16-byte ScriptInstr records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "core/formats/archive_format.h"

namespace torvane {

constexpr size_t kScriptRecordSize = sizeof(ScriptInstr);
constexpr size_t kMaxScriptBodySize = kMaxScriptRecords * kScriptRecordSize;  // 320000

// What an index entry says about the script it numbers, checked against the
// size of the archive file.
enum class ScriptEntryStatus {
  Ok,
  BadNumber,        // outside 0 .. 2047
  NoScript,         // Kind is not 11
  TooLarge,         // body larger than 320000 bytes
  OutsideFile,      // negative offset or size, or the body runs past the end of the file
  NotWholeRecords,  // size is not a multiple of 16
};

// A short English reason, for the kit's reports.
const char* ScriptEntryStatusText(ScriptEntryStatus status);

struct ScriptEntry {
  ScriptEntryStatus Status = ScriptEntryStatus::NoScript;
  int32_t Offset = 0;
  int32_t Size = 0;
  int Records() const { return static_cast<int>(Size / static_cast<int32_t>(kScriptRecordSize)); }
};

// Looks up and checks entry `n` of a raw index of `indexSize` bytes (anything
// shorter than 65536 bytes simply has fewer entries) for a file of
// `fileSize` bytes. Only an Ok entry may be read.
ScriptEntry CheckScriptEntry(std::span<const uint8_t> index, int n, uint64_t fileSize);

// The body of script `n` of a whole archive held in memory. Returns false (and
// leaves `out` empty) unless the entry is Ok; `status` gets the reason.
bool ReadScriptBody(std::span<const uint8_t> archive, int n, std::vector<ScriptInstr>& out,
                    ScriptEntryStatus* status = nullptr);

// One line of an archive check: every index entry that is not simply empty.
struct ScriptArchiveReport {
  int Number;
  ScriptEntry Entry;
};

// Every entry of a whole archive whose Kind is 11, checked; `indexComplete`
// is false when the file is shorter than the 65536-byte index.
std::vector<ScriptArchiveReport> CheckScriptArchive(std::span<const uint8_t> archive,
                                                    bool* indexComplete = nullptr);

// Builds an archive: the index with Kind 11, Offset and Size for each script
// given, zero elsewhere, then the bodies in ascending script number. Script
// numbers outside 0 .. 2047 are ignored.
std::vector<uint8_t> WriteScriptArchive(const std::map<int, std::vector<ScriptInstr>>& scripts);

}  // namespace torvane
