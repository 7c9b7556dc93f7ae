// What the fuzz targets share: the small game they run the engine on, the
// short form of an archive that a fuzz input takes, and the engine driven
// over the scripted test host with a fixed round of clicks and keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/formats/archive_format.h"
#include "form/form1.h"
#include "support/test_host.h"

namespace torvane::fuzz {

// Most of an archive's index is zero and would take most of the mutations, so
// a fuzz input keeps only the index entries the game uses: those entries in
// the order listed, then everything the file holds after its index. The
// other entries unfold to zero. An input shorter than the kept entries is the
// file as it is, a file shorter than its index.
struct IndexFold {
  size_t IndexSize = 0;
  size_t EntrySize = 0;
  std::vector<int> Entries;  // entry numbers, 0-based
  size_t KeptSize() const { return EntrySize * Entries.size(); }
};

// SCR.ifx: scripts 0..7.
const IndexFold& ScriptFold();
// GRP.ifx: the graphics the engine and the fuzz game load, and two spare ones.
const IndexFold& GraphicsFold();
// MSG.dat: messages 1..32.
const IndexFold& MessageFold();

std::vector<uint8_t> Unfold(std::span<const uint8_t> input, const IndexFold& fold);
// The input that unfolds to `file`; false when the file has entries the fold
// drops, or is shorter than its index.
bool Fold(std::span<const uint8_t> file, const IndexFold& fold, std::vector<uint8_t>& input);

// Writes the fuzz game's project into `dir`: the example project with the
// files of tests/fuzz/game over it (small graphics, a script with every
// instruction, a voice list).
void WriteFuzzProject(const std::filesystem::path& dir);
std::filesystem::path ExampleProjectDir();

// Whether two scripts hold the same records, byte for byte.
bool SameRecords(const std::vector<ScriptInstr>& a, const std::vector<ScriptInstr>& b);

// Stops the process with `what` when `ok` is false: a promise of the code
// under test was broken, which libFuzzer reports as a crash.
void Require(bool ok, const std::string& what);

// A directory of this process, removed at exit: "project/" holds the fuzz
// game's sources and "game/" the game torvane-kit built from them, with the
// save files a first start-up wrote. Made on first use.
class FuzzGame {
 public:
  static FuzzGame& Get();
  ~FuzzGame();
  FuzzGame(const FuzzGame&) = delete;
  FuzzGame& operator=(const FuzzGame&) = delete;

  const std::filesystem::path& ProjectDir() const { return project_; }
  const std::filesystem::path& GameDir() const { return game_; }
  // Replaces a file of the game directory.
  void WriteFile(const std::string& name, std::span<const uint8_t> bytes) const;

 private:
  FuzzGame();

  std::filesystem::path root_, project_, game_;
};

// The engine over the test host, on one game directory.
class EngineRun {
 public:
  explicit EngineRun(const std::filesystem::path& gameDir, int64_t maxInstrPerTick = 200);

  // The start-up; true when it ended with the frame timer running.
  bool Start();
  // Up to `ticks` ticks, while the frame timer runs, each 100 ms of the
  // virtual clock after the last, with a fixed round of clicks on the choice
  // rows, Ctrl, Return, Space, the arrows, the wheel and the skip and auto
  // menu items.
  void Play(int ticks);

  testing::TestHost Host;
  TForm1& Form() { return *form_; }

 private:
  void Input(int tick);

  std::unique_ptr<TForm1> form_;
};

}  // namespace torvane::fuzz
