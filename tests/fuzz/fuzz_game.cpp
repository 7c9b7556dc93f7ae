#include "fuzz/fuzz_game.h"

#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "core/formats/archive_format.h"
#include "core/formats/message_file.h"
#include "core/layout.h"
#include "project.h"

// fontconfig keeps its caches for the life of the process; the targets that
// render text would otherwise report them as leaks on their first input.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}

// Every engine run frees some 25 MB of surfaces. The default quarantine of
// 256 MB keeps about ten runs' worth from reuse and halves the speed; 64 MB
// still holds the last two runs, far more than a use after free needs.
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64";
}

namespace torvane::fuzz {

namespace fs = std::filesystem;

const IndexFold& ScriptFold() {
  static const IndexFold fold{kArchiveIndexSize, sizeof(ScrIndexRecord), {0, 1, 2, 3, 4, 5, 6, 7}};
  return fold;
}

const IndexFold& GraphicsFold() {
  static const IndexFold fold{
      kArchiveIndexSize, sizeof(GrpEntry), {1, 2, 10, 11, 100, 101, 200, 201}};
  return fold;
}

const IndexFold& MessageFold() {
  static const IndexFold fold = [] {
    IndexFold f{kMsgIndexBytes, sizeof(MsgIndexEntry), {}};
    for (int n = 1; n <= 32; ++n) f.Entries.push_back(n - 1);
    return f;
  }();
  return fold;
}

std::vector<uint8_t> Unfold(std::span<const uint8_t> input, const IndexFold& fold) {
  const size_t kept = fold.KeptSize();
  if (input.size() < kept) return {input.begin(), input.end()};
  std::vector<uint8_t> file(fold.IndexSize, 0);
  for (size_t i = 0; i < fold.Entries.size(); ++i) {
    std::memcpy(file.data() + static_cast<size_t>(fold.Entries[i]) * fold.EntrySize,
                input.data() + i * fold.EntrySize, fold.EntrySize);
  }
  file.insert(file.end(), input.begin() + kept, input.end());
  return file;
}

bool Fold(std::span<const uint8_t> file, const IndexFold& fold, std::vector<uint8_t>& input) {
  if (file.size() < fold.IndexSize) return false;
  input.assign(fold.KeptSize(), 0);
  for (size_t i = 0; i < fold.Entries.size(); ++i) {
    std::memcpy(input.data() + i * fold.EntrySize,
                file.data() + static_cast<size_t>(fold.Entries[i]) * fold.EntrySize,
                fold.EntrySize);
  }
  input.insert(input.end(), file.begin() + fold.IndexSize, file.end());
  return Unfold(input, fold) == std::vector<uint8_t>(file.begin(), file.end());
}

fs::path ExampleProjectDir() {
  return TORVANE_KIT_EXAMPLE_DIR;
}

void WriteFuzzProject(const fs::path& dir) {
  const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  fs::create_directories(dir);
  fs::copy(ExampleProjectDir(), dir, options);
  fs::copy(TORVANE_FUZZ_GAME_OVERLAY, dir, options);
}

bool SameRecords(const std::vector<ScriptInstr>& a, const std::vector<ScriptInstr>& b) {
  // An empty vector may have no data at all to compare.
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ScriptInstr)) == 0);
}

void Require(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz: %s\n", what.c_str());
  std::abort();
}

FuzzGame& FuzzGame::Get() {
  static FuzzGame game;
  return game;
}

FuzzGame::FuzzGame() {
  std::string pattern = (fs::temp_directory_path() / "torvane-fuzz-XXXXXX").string();
  Require(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary directory");
  root_ = pattern;
  project_ = root_ / "project";
  game_ = root_ / "game";
  WriteFuzzProject(project_);
  std::string errors;
  for (const kit::SourceError& e : kit::BuildGame(project_, game_)) errors += e.Text() + "\n";
  Require(errors.empty(), "the fuzz game does not build:\n" + errors);
  // The first start-up writes the system file and the 30 slot files.
  EngineRun first(game_);
  Require(first.Start(), "the fuzz game does not start");
}

FuzzGame::~FuzzGame() {
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void FuzzGame::WriteFile(const std::string& name, std::span<const uint8_t> bytes) const {
  std::ofstream out(game_ / name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  Require(out.good(), "cannot write " + name);
}

EngineRun::EngineRun(const fs::path& gameDir, int64_t maxInstrPerTick)
    : form_(std::make_unique<TForm1>(Host, gameDir,
                                     EngineLimits{.MaxInstrPerTick = maxInstrPerTick})) {
  Host.OnSoundTimer = [this] { form_->SoundTimerTimer(); };
}

bool EngineRun::Start() {
  form_->FormCreate();
  return form_->DXTimer1Enabled();
}

void EngineRun::Input(int tick) {
  Host.HeldKeys.clear();
  // The pointer rests on choice row 1..4 in turn, in both windows.
  const int row = 1 + (tick / 8) % layout::kMaxMsgLines;
  const int rowY = layout::LineTop(row) + layout::kCell / 2;
  Host.CursorMain = {layout::kChoiceLeft + 40, layout::kMsgTop + rowY};
  Host.CursorFloat = {layout::kChoiceLeft + 40, rowY};
  switch (tick % 8) {
    case 1:
      Host.PendingEvents.push_back([this] { form_->FormMouseDown(true); });
      break;
    case 3:
      Host.HeldKeys.insert(HostKey::Up);
      break;
    case 5:
      Host.HeldKeys.insert(HostKey::Space);
      break;
    case 6:
      Host.HeldKeys.insert(HostKey::Return);
      Host.PendingEvents.push_back([this] { form_->FormMouseWheelDown(); });
      break;
    case 7:
      Host.HeldKeys.insert(HostKey::Down);
      Host.PendingEvents.push_back([this] { form_->FormMouseWheelUp(); });
      break;
    default:
      // Ctrl on every other tick keeps the pages and fades short.
      Host.HeldKeys.insert(HostKey::Ctrl);
      break;
  }
  if (tick == 8) form_->MenuPicked(MenuItem::AutoAdvance);
  if (tick == 16) form_->MenuPicked(MenuItem::ReadSkip);
  if (tick == 24) form_->MenuPicked(MenuItem::AutoAdvance);
  if (tick == 32) form_->MenuPicked(MenuItem::Skip);
}

void EngineRun::Play(int ticks) {
  for (int tick = 0; tick < ticks && form_->DXTimer1Enabled() && !form_->Closed(); ++tick) {
    // The frame timer's period and the handler's own time, on the virtual
    // clock: a one-second fade takes ten ticks.
    Host.Sleep(90);
    Input(tick);
    form_->DXTimer1Timer();
  }
  Host.HeldKeys.clear();
}

}  // namespace torvane::fuzz
