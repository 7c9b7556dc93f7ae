/*
 * Finds, checks, reads and builds script bodies in an archive held in memory. Reading and listing
 * both go through CheckScriptEntry, which judges an index entry against the file size, so a body
 * is copied only once its entry is Ok. The writer lays down a zeroed index first, then fills in an
 * entry as it appends each body, so offsets count from the start of the file.
 */
#include "core/formats/script_archive.h"

#include <cstring>

namespace torvane {

const char* ScriptEntryStatusText(ScriptEntryStatus status) {
  switch (status) {
    case ScriptEntryStatus::Ok:
      return "ok";
    case ScriptEntryStatus::BadNumber:
      return "script number outside 0..2047";
    case ScriptEntryStatus::NoScript:
      return "no script with this number";
    case ScriptEntryStatus::TooLarge:
      return "body larger than 320000 bytes";
    case ScriptEntryStatus::OutsideFile:
      return "body lies outside the file";
    case ScriptEntryStatus::NotWholeRecords:
      return "body size is not a multiple of 16";
  }
  return "?";
}

ScriptEntry CheckScriptEntry(std::span<const uint8_t> index, int n, uint64_t fileSize) {
  ScriptEntry entry;
  if (n < 0 || n >= kArchiveEntries) {
    entry.Status = ScriptEntryStatus::BadNumber;
    return entry;
  }
  const size_t at = static_cast<size_t>(n) * sizeof(ScrIndexRecord);
  // A short index simply has fewer entries: with 100 bytes, entry 2 ends at 96 and can be read,
  // while entry 3 would need 128 and gives NoScript.
  if (index.size() < at + sizeof(ScrIndexRecord)) {
    entry.Status = ScriptEntryStatus::NoScript;
    return entry;
  }
  const auto rec = IndexEntry<ScrIndexRecord>(index.data(), n);
  // Copied before the checks, so a report on a bad entry still shows the offset and size it
  // claimed.
  entry.Offset = rec.Offset;
  entry.Size = rec.Size;
  // Negative values are ruled out before the casts to unsigned, and a body both too large and past
  // the end is reported as OutsideFile.
  if (rec.Kind != kScriptKind) {
    entry.Status = ScriptEntryStatus::NoScript;
  } else if (rec.Offset < 0 || rec.Size < 0 ||
             static_cast<uint64_t>(rec.Offset) + static_cast<uint64_t>(rec.Size) > fileSize) {
    entry.Status = ScriptEntryStatus::OutsideFile;
  } else if (static_cast<size_t>(rec.Size) > kMaxScriptBodySize) {
    entry.Status = ScriptEntryStatus::TooLarge;
  } else if (rec.Size % static_cast<int32_t>(kScriptRecordSize) != 0) {
    entry.Status = ScriptEntryStatus::NotWholeRecords;
  } else {
    entry.Status = ScriptEntryStatus::Ok;
  }
  return entry;
}

bool ReadScriptBody(std::span<const uint8_t> archive, int n, std::vector<ScriptInstr>& out,
                    ScriptEntryStatus* status) {
  out.clear();
  const ScriptEntry entry = CheckScriptEntry(archive, n, archive.size());
  if (status) *status = entry.Status;
  if (entry.Status != ScriptEntryStatus::Ok) return false;
  out.resize(static_cast<size_t>(entry.Records()));
  // An empty body is Ok, but the vector's pointer may then be null, so nothing is copied.
  if (entry.Size > 0) std::memcpy(out.data(), archive.data() + entry.Offset, entry.Size);
  return true;
}

std::vector<ScriptArchiveReport> CheckScriptArchive(std::span<const uint8_t> archive,
                                                    bool* indexComplete) {
  if (indexComplete) *indexComplete = archive.size() >= kArchiveIndexSize;
  std::vector<ScriptArchiveReport> reports;
  for (int n = 0; n < kArchiveEntries; ++n) {
    const ScriptEntry entry = CheckScriptEntry(archive, n, archive.size());
    if (entry.Status == ScriptEntryStatus::NoScript) continue;
    reports.push_back({n, entry});
  }
  return reports;
}

std::vector<uint8_t> WriteScriptArchive(const std::map<int, std::vector<ScriptInstr>>& scripts) {
  std::vector<uint8_t> out(kArchiveIndexSize, 0);
  for (const auto& [n, body] : scripts) {
    if (n < 0 || n >= kArchiveEntries) continue;
    ScrIndexRecord rec{};
    rec.Kind = kScriptKind;
    // The body starts at the current end: a first script of 3 records gets offset 65536 and size
    // 48, and the next starts at 65584.
    rec.Offset = static_cast<int32_t>(out.size());
    rec.Size = static_cast<int32_t>(body.size() * kScriptRecordSize);
    std::memcpy(out.data() + static_cast<size_t>(n) * sizeof rec, &rec, sizeof rec);
    const size_t at = out.size();
    out.resize(at + body.size() * kScriptRecordSize);
    if (!body.empty()) std::memcpy(out.data() + at, body.data(), body.size() * kScriptRecordSize);
  }
  return out;
}

}  // namespace torvane
