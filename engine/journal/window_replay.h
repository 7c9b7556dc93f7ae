// A journal played back in the real window: the door the window system sees
// while a replay runs. The player's own input goes nowhere; each beat of the
// frame timer runs the journal's next door call, so the session plays at
// the pace it was recorded, from the recorded save files copied to a
// directory of its own.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "journal/recorder.h"
#include "journal/replayer.h"

namespace torvane::journal {

class WindowReplay : public WindowEvents {
 public:
  // Makes an engine on `host` that plays in `dir`.
  using EngineFactory =
      std::function<std::unique_ptr<WindowEvents>(Host& host, const std::filesystem::path& dir)>;
  // Reads the journal and makes the replay's directory, before any window
  // exists; null and `error` when the journal cannot be read or was recorded
  // on other data files.
  static std::unique_ptr<WindowReplay> Open(const std::filesystem::path& programDir,
                                            const std::filesystem::path& journal,
                                            std::string& error);
  // Makes the engine behind this door, its ports answered from the journal
  // and its pictures and sound going to `host`.
  void Begin(Host& host, const EngineFactory& makeEngine);

  // 0 once the journal played to its end with the recorded save files; 1
  // after a divergence, a bad journal or a close before the end.
  int ExitCode() const { return exitCode_; }

  // The window's events drive the replay: the main window's creation runs
  // the journal's start-up, each frame tick one door call of the journal,
  // and the close ends it. The player's own input goes nowhere.
  void Deliver(const Event& event) override;
  bool CloseRequested() override { return true; }
  bool Closed() const override { return stopped_; }
  std::vector<std::filesystem::path> DataFilesToWatch() const override { return {}; }

 private:
  void Created(HostWindow window);
  void Close();
  void Tick();
  explicit WindowReplay(const std::filesystem::path& journal)
      : journal_(journal.string()), reader_(journal) {}
  // Ends the replay with a message; the window closes.
  void Stop(const std::string& message, int code);

  Host* host_ = nullptr;
  std::string journal_;
  Reader reader_;
  std::optional<ReplayDir> dir_;
  std::optional<Replayer> replayer_;
  std::unique_ptr<WindowEvents> engine_;
  bool stopped_ = false;
  int exitCode_ = 1;
};

}  // namespace torvane::journal
