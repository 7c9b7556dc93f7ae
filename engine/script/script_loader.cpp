// ReadScript and GetLabelAddr: one script at a time in ScriptBuffer.
#include <cstring>

#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"
#include "script/script_runner.h"

namespace torvane {

namespace {

uint64_t LabelKey(int32_t c, int32_t d) {
  return static_cast<uint64_t>(static_cast<uint32_t>(c)) << 32 | static_cast<uint32_t>(d);
}

}  // namespace

ScriptRunner::ScriptLoad ScriptRunner::ReadScript(int n) {
  const auto reject = [&] {
    t_.dialogs.ShowError(
        "Script Read Error No." + std::to_string(n),
        t_.files.Path(kScriptArchiveName).string() + ": no script " + std::to_string(n) + " in it");
    return ScriptLoad::Rejected;
  };
  if (n < 0 || n >= kArchiveEntries) return reject();
  DataFile file(t_.files.Path(kScriptArchiveName));
  if (!file.ok()) {
    t_.dialogs.ShowError(file.Status().Text(), file.Status().Detail());
    return ScriptLoad::IoFailed;
  }

  // The index is the one read at start-up; the entry is checked against the
  // file as it is now, so a bad entry can never reach past the buffer.
  const ScriptEntry entry = CheckScriptEntry(t_.files.ScrIndex, n, file.Size());
  if (entry.Status != ScriptEntryStatus::Ok) return reject();

  // Read whole before copying: a failed read leaves the old script intact.
  std::vector<uint8_t> body(static_cast<size_t>(entry.Size));
  const IoStatus read = file.ReadAt(entry.Offset, body.data(), body.size());
  if (!read.ok()) {
    t_.dialogs.ShowError(read.Text(), read.Detail());
    return ScriptLoad::IoFailed;
  }
  if (!body.empty()) std::memcpy(ScriptBuffer.data(), body.data(), body.size());
  ++BufferRevision;
  t_.records.CurScript() = n;

  // The whole buffer, stale records included; the first of equal names wins.
  LabelIndex.clear();
  for (int32_t i = 0; i < kMaxScriptRecords; ++i) {
    const ScriptInstr& r = ScriptBuffer[i];
    if (r.Op == op::kLabel) LabelIndex.try_emplace(LabelKey(r.C, r.D), i);
  }
  return ScriptLoad::Loaded;
}

int32_t ScriptRunner::GetLabelAddr(int32_t c, int32_t d) const {
  const auto it = LabelIndex.find(LabelKey(c, d));
  return it == LabelIndex.end() ? 0 : it->second;
}

}  // namespace torvane
