/*
 * Stands between the window system and a replayed engine, turning window events into steps of a
 * Replayer. Open checks the journal and prepares the directory, Begin builds the replayer and
 * engine, and only then may Deliver be called, since its handlers use both the replayer and the
 * host. Failures during playback end in Stop, which settles the exit code and closes the window.
 */
#include "journal/window_replay.h"

#include <cstdio>

namespace torvane::journal {

std::unique_ptr<WindowReplay> WindowReplay::Open(const std::filesystem::path& programDir,
                                                 const std::filesystem::path& journal,
                                                 std::string& error) {
  std::unique_ptr<WindowReplay> replay;
  try {
    replay.reset(new WindowReplay(journal));
  } catch (const JournalError& e) {
    error = e.what();
    return nullptr;
  }
  const Header& head = replay->reader_.Head();
  const std::vector<std::string> differ = CompareData(head.Data, DigestGameData(programDir));
  // Checked before the directory is made; only the first difference is reported.
  if (!differ.empty()) {
    error = "recorded on other data files: " + differ.front();
    return nullptr;
  }
  // Another build is only worth a warning, as any real difference in behaviour shows up as a
  // divergence.
  if (head.Build != BuildId()) {
    std::fprintf(stderr, "Torvane: replay: recorded by build %s, this is build %s\n",
                 head.Build.c_str(), BuildId());
  }
  replay->dir_.emplace(programDir, head);
  if (!replay->dir_->Error().empty()) {
    error = replay->dir_->Error();
    return nullptr;
  }
  return replay;
}

void WindowReplay::Begin(Host& host, const EngineFactory& makeEngine) {
  host_ = &host;
  replayer_.emplace(reader_, host, ReplayOptions{.Paced = true, .Windowed = true});
  // The engine takes the replayer as its host, so the replayer must exist first. Until SetEngine,
  // no door call can be dispatched.
  engine_ = makeEngine(*replayer_, dir_->Path());
  replayer_->SetEngine(*engine_);
}

void WindowReplay::Stop(const std::string& message, int code) {
  // The first stop wins; a later one cannot change the message or exit code.
  if (stopped_) return;
  // Every word of the replay names its journal: a player may run several.
  const bool named = message.rfind(journal_ + ": ", 0) == 0;
  std::fprintf(stderr, "Torvane: replay: %s%s\n", named ? "" : (journal_ + ": ").c_str(),
               message.c_str());
  exitCode_ = code;
  // Set before the window is closed, so that a Close event arriving from that is not reported as
  // an early close.
  stopped_ = true;
  host_->SetFrameTimer(false);
  host_->CloseMainWindow();
}

void WindowReplay::Created(HostWindow window) {
  try {
    replayer_->RunUntilCreated(window);
  } catch (const std::exception& e) {
    Stop(e.what(), 1);
  }
}

void WindowReplay::Close() {
  if (!stopped_) {
    std::fprintf(stderr, "Torvane: replay: %s: closed at tick %lld, before the journal's end\n",
                 journal_.c_str(), static_cast<long long>(replayer_->Ticks()));
    // exitCode_ keeps its initial 1, so an early close counts as a failure.
    stopped_ = true;
  }
}

void WindowReplay::Deliver(const Event& event) {
  if (const auto* created = std::get_if<events::Created>(&event)) {
    Created(created->Window);
  } else if (std::holds_alternative<events::Close>(event)) {
    Close();
  } else if (const auto* timer = std::get_if<events::TimerFired>(&event)) {
    if (timer->Timer == EngineTimer::Frame) Tick();
  }
}

void WindowReplay::Tick() {
  if (stopped_) return;
  try {
    // True means a call was run and more may follow; false leads to the final comparison.
    if (replayer_->Step()) return;
  } catch (const std::exception& e) {
    Stop(e.what(), 1);
    return;
  }
  // The journal has ended: the save files the replay left beside its engine
  // must be the ones the session left.
  const std::vector<std::string> differ =
      CompareData(replayer_->FinalSaves(), DigestSaveFiles(dir_->Path()));
  const std::string ticks = std::to_string(replayer_->Ticks());
  if (differ.empty()) {
    Stop("ended at tick " + ticks + "; the save files are as recorded", 0);
  } else {
    Stop("ended at tick " + ticks + "; save file " + differ.front(), 1);
  }
}

}  // namespace torvane::journal
