// Small script archives for tests: instruction builders and a game directory
// whose "SCR.ifx" holds the given scripts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/formats/archive_format.h"

namespace torvane::testing {

using Script = std::vector<ScriptInstr>;
using ScriptSet = std::map<int, Script>;

ScriptInstr Instr(int op, int flags = 0, int a = 0, int b = 0, int32_t c = 0, int32_t d = 0);
// A label record named `name` (blank-padded to eight characters).
ScriptInstr Label(const std::string& name);
// An instruction that names a label in C and D: jumps, calls, script changes.
ScriptInstr ToLabel(int op, const std::string& name, int flags = 0, int a = 0, int b = 0);
ScriptInstr End();
ScriptInstr Halt();

// Overwrites index entry `n` of an archive image, for damaged-archive cases.
void PutEntry(std::vector<uint8_t>& archive, int n, int16_t kind, int32_t offset, int32_t size);

// Writes the three archives of WriteEmptyGame, with `scripts` in "SCR.ifx".
void WriteScriptGame(const std::filesystem::path& dir, const ScriptSet& scripts);

}  // namespace torvane::testing
