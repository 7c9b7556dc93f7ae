// A game whose scripts jump where nothing is, as a hand-made or damaged
// archive may be: the build refuses such sources, so the scripts are
// assembled here and written over the built game's SCR.ifx.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assembler.h"
#include "core/formats/script_archive.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace torvane::kit {

// Replaces the scripts numbered in `texts` in `game`'s SCR.ifx, keeping the
// others. Returns the assembler's errors, empty when all went well.
inline std::string WriteScriptsUnchecked(const std::filesystem::path& game,
                                         const std::map<int, std::string>& texts) {
  const auto scr = torvane::testing::ReadFileBytes(game / "SCR.ifx");
  std::map<int, std::vector<ScriptInstr>> bodies;
  for (const auto& r : CheckScriptArchive(scr)) ReadScriptBody(scr, r.Number, bodies[r.Number]);
  std::string errors;
  for (const auto& [n, text] : texts) {
    AssembledScript s = AssembleScript(text, std::to_string(n));
    for (const auto& e : s.Errors) errors += e.Text() + "\n";
    bodies[n] = std::move(s.Records);
  }
  torvane::testing::WriteFileBytes(game / "SCR.ifx", WriteScriptArchive(bodies));
  return errors;
}

}  // namespace torvane::kit
