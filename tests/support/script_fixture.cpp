/*
 * Makes script instructions and stores sets of them as a game on disk. Label, ToLabel, End and
 * Halt all go through Instr, while PutEntry alters the index of an archive already turned into
 * bytes.
 */
#include "support/script_fixture.h"

#include <cstring>

#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"
#include "support/temp_dir.h"

namespace torvane::testing {

ScriptInstr Instr(int op, int flags, int a, int b, int32_t c, int32_t d) {
  return ScriptInstr{static_cast<int16_t>(op),
                     static_cast<int16_t>(flags),
                     static_cast<int16_t>(a),
                     static_cast<int16_t>(b),
                     c,
                     d};
}

ScriptInstr Label(const std::string& name) {
  return ToLabel(op::kLabel, name);
}

ScriptInstr ToLabel(int op, const std::string& name, int flags, int a, int b) {
  // A name travels as the two numbers in C and D, so an instruction and the label it names agree
  // when both are encoded here.
  const LabelName label = EncodeLabel(name);
  return Instr(op, flags, a, b, label.C, label.D);
}

ScriptInstr End() {
  return Instr(op::kEnd);
}
ScriptInstr Halt() {
  return Instr(op::kHalt);
}

void WriteScriptGame(const std::filesystem::path& dir, const ScriptSet& scripts) {
  WriteEmptyGame(dir);
  WriteFileBytes(dir / "SCR.ifx", WriteScriptArchive(scripts));
}

// Overwrites record `n`, counted from 0, in place; the archive must already hold n + 1 records'
// worth of bytes, since nothing here grows it.
void PutEntry(std::vector<uint8_t>& archive, int n, int16_t kind, int32_t offset, int32_t size) {
  ScrIndexRecord rec{};
  rec.Kind = kind;
  rec.Offset = offset;
  rec.Size = size;
  std::memcpy(archive.data() + n * sizeof rec, &rec, sizeof rec);
}

}  // namespace torvane::testing
