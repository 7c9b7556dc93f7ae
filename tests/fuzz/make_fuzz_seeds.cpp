// make_fuzz_seeds OUT_DIR: the seed corpus of every fuzz target, one folder
// per target, made by torvane-kit from the example project and from the fuzz
// game (the example with small graphics), and by the engine playing the fuzz
// game for the save files. OUT_DIR is emptied first.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "assembler.h"
#include "core/formats/opcodes.h"
#include "core/formats/script_archive.h"
#include "core/formats/translation_file.h"
#include "core/game_files.h"
#include "dump.h"
#include "fuzz/fuzz_game.h"
#include "persistence/slot_files.h"
#include "project.h"
#include "support/engine_probe.h"
#include "support/kit_fixture.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;
using torvane::testing::ReadFileBytes;
using torvane::testing::WriteFileBytes;

// Within a target the name alone tells seeds apart, so callers put the game's name in front where
// two games supply the same file.
void Put(const fs::path& out, const std::string& target, const std::string& name,
         const std::vector<uint8_t>& bytes) {
  fs::create_directories(out / target);
  WriteFileBytes(out / target / name, bytes);
}

void PutText(const fs::path& out, const std::string& target, const std::string& name,
             const std::string& text) {
  Put(out, target, name, std::vector<uint8_t>(text.begin(), text.end()));
}

void PutFolded(const fs::path& out, const std::string& target, const std::string& name,
               const fs::path& file, const fuzz::IndexFold& fold) {
  std::vector<uint8_t> input;
  // Fold unfolds its own result and compares it with the file, so a nonzero byte in a dropped
  // index entry stops the run here instead of leaving a seed that stands for another archive.
  fuzz::Require(fuzz::Fold(ReadFileBytes(file), fold, input),
                file.string() + " has entries the fuzz input drops");
  Put(out, target, name, input);
}

std::string ReadText(const fs::path& path) {
  std::string text;
  fuzz::Require(kit::ReadTextFile(path, text), "cannot read " + path.string());
  return text;
}

void Build(const fs::path& project, const fs::path& game) {
  std::string errors;
  // Gathers every error before stopping, so one run reports them all.
  for (const kit::SourceError& e : kit::BuildGame(project, game)) errors += e.Text() + "\n";
  fuzz::Require(errors.empty(), project.string() + " does not build:\n" + errors);
}

// The archives of a game, folded as the targets read them, and its voice table.
void DataSeeds(const fs::path& out, const fs::path& game, const std::string& name,
               bool withGraphics) {
  // Each fold must be the one its target unfolds with; under another fold the kept entries would
  // land at the wrong index positions.
  PutFolded(out, "scr", name, game / kScriptArchiveName, fuzz::ScriptFold());
  PutFolded(out, "msg", name, game / kMessageFileName, fuzz::MessageFold());
  if (withGraphics) PutFolded(out, "grp", name, game / kGraphicsArchiveName, fuzz::GraphicsFold());
  Put(out, "vfn", name, ReadFileBytes(game / kVoiceTableName));
}

// Sources: as written, and as the kit's dump writes them back.
void SourceSeeds(const fs::path& out, const fs::path& project, const fs::path& game,
                 const std::string& name) {
  for (const auto& e : fs::directory_iterator(project / "scripts")) {
    PutText(out, "asm", name + "-" + e.path().filename().string(), ReadText(e.path()));
  }
  PutText(out, "messages", name, ReadText(project / "messages.txt"));
  PutText(out, "graphics", name, ReadText(project / "graphics.txt"));
  // A project may do without voices.txt, but the dumped one is read below without this check, so a
  // dump that wrote none would stop the run.
  if (fs::exists(project / "voices.txt")) {
    PutText(out, "voices", name, ReadText(project / "voices.txt"));
  }

  const testing::TempDir dumped;
  std::string error;
  // Require takes the message by reference, so it sees the text the dump puts into error whichever
  // argument is evaluated first.
  fuzz::Require(kit::DumpToProject(game, dumped.path(), error), error);
  for (const auto& e : fs::directory_iterator(dumped / "scripts")) {
    PutText(out, "asm", name + "-dumped-" + e.path().filename().string(), ReadText(e.path()));
  }
  PutText(out, "messages", name + "-dumped", ReadText(dumped / "messages.txt"));
  PutText(out, "voices", name + "-dumped", ReadText(dumped / "voices.txt"));
}

// Save files as the engine writes them: fresh, and at points of play.
void SaveSeeds(const fs::path& out, const fs::path& game) {
  // Reads the file anew on each call, so every seed below gets the state last written.
  const auto systemFile = [&] { return ReadFileBytes(game / "Save00.dat"); };
  fuzz::EngineRun run(game, ScriptRunner::kMaxInstrPerTick);
  fuzz::Require(run.Start(), "the fuzz game does not start");
  Put(out, "sysfile", "new", systemFile());
  // Has to be taken before the loop, which saves over slot 1.
  Put(out, "slot", "blank", ReadFileBytes(game / "Save01.dat"));
  int played = 0;
  // These are running totals: the calls play up to 3, 9, 18 and 30 further ticks. Play counts from
  // 0 in each call, so the round of input starts over: the second call just reaches the menu pick
  // at tick 8, the last one those at 8, 16 and 24, and none gets to 32.
  for (int ticks : {3, 12, 30, 60}) {
    run.Play(ticks - played);
    played = ticks;
    fuzz::Require(torvane::testing::Probe(run.Form())
                      .SlotFiles()
                      .Save(1, run.Form().Records().GameState)
                      .ok(),
                  "cannot write a slot");
    Put(out, "slot", "after-" + std::to_string(ticks) + "-ticks",
        ReadFileBytes(game / "Save01.dat"));
  }

  // The settings a player can change, each away from its default.
  SystemStateRecord& settings = run.Form().Records().SystemState;
  run.Form().FormClose();
  Put(out, "sysfile", "played", systemFile());
  settings.FloatMode = 1;
  settings.AutoWaitSec = 1;
  fuzz::Require(torvane::testing::Probe(run.Form()).SlotFiles().CreateSystemFile().ok(),
                "cannot write the system file");
  Put(out, "sysfile", "floating", systemFile());
  // Only FloatMode goes back; AutoWaitSec keeps its 1, so this seed differs from the played one in
  // that setting too.
  settings.FloatMode = 0;
  settings.MsgSpeedNormal = 0;
  settings.EffectOn = 0;
  fuzz::Require(torvane::testing::Probe(run.Form()).SlotFiles().CreateSystemFile().ok(),
                "cannot write the system file");
  Put(out, "sysfile", "instant", systemFile());
}

// Compiled translations: pages, engine texts and both.
void TranslationSeeds(const fs::path& out) {
  // One source grows from seed to seed, so the last file holds the pages as well as the texts. The
  // pages include a line break, a jump in number from 2 to 100000 and characters of several bytes.
  TranslationSource s;
  s.Language = "en";
  Put(out, "translation", "empty", WriteTranslationFile(s));
  s.Pages = {
      {1, "The next morning."}, {2, "Help at the shop\nGo to the bus stop"}, {100000, "Ende — 😀"}};
  Put(out, "translation", "pages", WriteTranslationFile(s));
  s.Texts = {{"確認", "Confirm"}, {"はい", "Yes"}};
  Put(out, "translation", "pages-and-texts", WriteTranslationFile(s));
}

// Wave files of each layout the mixer reads, short.
void WaveSeeds(const fs::path& out) {
  std::vector<uint8_t> tone;
  // The cast wraps at 256, so i = 7 gives 259 - 256 = 3. The 96 bytes divide into whole frames in
  // every layout below: 96 of one byte, 24 of four, 16 of six and 12 of eight.
  for (int i = 0; i < 96; ++i) tone.push_back(static_cast<uint8_t>(i * 37));
  Put(out, "wav", "u8-mono", testing::WaveFile(tone, 1, 22050, 8));
  Put(out, "wav", "s16-stereo", testing::WaveFile(tone, 2, 44100, 16));
  Put(out, "wav", "s24-stereo", testing::WaveFile(tone, 2, 48000, 24));
  Put(out, "wav", "s32-mono", testing::WaveFile(tone, 1, 44100, 32));
  Put(out, "wav", "f32-stereo", testing::WaveFile(tone, 2, 32000, 32, 3));
}

// The words the assembler knows, for libFuzzer's -dict.
std::string AssemblerDictionary() {
  // A set, so a mnemonic that repeats a listed word appears once and the order is the same on
  // every run.
  std::set<std::string> words = {"raw", "label", "voice=", "g", "s", "sg", "0x", ":", "\""};
  for (const OpcodeInfo& info : kOpcodes) words.insert(info.Mnemonic);
  std::string dict;
  for (const std::string& w : words) {
    dict += "\"";
    // A quote inside a word would end the entry early, so it is written with a backslash: the word
    // " becomes "\"".
    for (char c : w) dict += c == '"' ? std::string("\\\"") : std::string(1, c);
    dict += "\"\n";
  }
  return dict;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_fuzz_seeds OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  // Deletes whatever the given path already holds, so seeds of an earlier run do not linger among
  // the new ones.
  fs::remove_all(out);
  fs::create_directories(out);

  const testing::TempDir work;
  // The example as it is; its graphics are too large to make a good seed.
  Build(fuzz::ExampleProjectDir(), work / "example");
  DataSeeds(out, work / "example", "example", false);
  SourceSeeds(out, fuzz::ExampleProjectDir(), work / "example", "example");

  fuzz::WriteFuzzProject(work / "fuzz-project");
  Build(work / "fuzz-project", work / "fuzz-game");
  DataSeeds(out, work / "fuzz-game", "fuzz-game", true);
  SourceSeeds(out, work / "fuzz-project", work / "fuzz-game", "fuzz-game");
  // Plays in the game directory and overwrites its save files, so it needs the finished build.
  SaveSeeds(out, work / "fuzz-game");

  WaveSeeds(out);
  TranslationSeeds(out);
  // Lies beside the target folders, not in asm, so it is not taken for a seed.
  std::ofstream(out / "asm.dict") << AssemblerDictionary();
  return 0;
}
