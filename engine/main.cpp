// Torvane: plays the game whose data files lie beside this executable.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

#include "core/errors.h"
#include "core/save_dir.h"
#include "form/form1.h"
#include "journal/recorder.h"
#include "journal/window_replay.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/single_instance.h"
#include "platform/qt/start_trace.h"
#include "platform/sdl/sdl_audio_device.h"
#include "text/msg_font.h"

namespace {

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const int savedErrno = errno;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(signalPipe[1], &byte, 1);
  errno = savedErrno;
}

// A termination signal only writes a byte; the event loop that reads it
// closes the engine. A signal before any event loop runs waits there.
bool CatchTerminationSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
    return false;
  }
  struct sigaction sa = {};
  sa.sa_handler = OnTerminate;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) ::sigaction(sig, &sa, nullptr);
  return true;
}

std::filesystem::path ExecutableDir() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path() : exe.parent_path();
}

}  // namespace

int main() {
  torvane::EndUncaughtExceptionsAsErrors("Torvane");
  torvane::TraceMark("main entered");
  // A second start ends at once, without a word.
  if (!torvane::AcquireInstanceLock("ZENNO_EXE")) return 0;
  // A game installed for the whole system keeps each player's saves in a
  // folder of the player's own; the data files are still read from beside
  // the engine.
  const std::filesystem::path programDir = ExecutableDir();
  const std::filesystem::path saveDir = torvane::ChooseSaveDir(programDir);
  // A replay plays in a folder of its own, from the recorded save files: it
  // neither makes nor locks the player's.
  const char* replay = std::getenv("TORVANE_REPLAY");
  if (!(replay && *replay)) {
    if (saveDir != programDir) torvane::MakeSaveDir(saveDir);
    // And one engine per folder of saves, whatever the environment says: two
    // engines must never write the same slot files.
    if (!torvane::AcquireSaveFolderLock(saveDir)) return 0;
  }
  const bool catchingSignals = CatchTerminationSignals();

  // The floating message window must stay on top and be placed where we say;
  // only the X protocol allows both, so prefer it under Wayland too.
  if (std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) {
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
  }

  // Reading the font configuration and finding the sound card take a while;
  // they run on other threads while the window system starts.
  std::thread fontLookup(torvane::MsgFontFace::PrepareLookup);
  torvane::SdlAudioDevice audio;
  audio.Prepare();
  // The program reads no arguments, and Qt sees none either: its own options
  // (-platform, -style, -qwindowtitle, ...) must not change the game.
  int qtArgc = 1;
  char programName[] = "Torvane";
  char* qtArgv[] = {programName, nullptr};
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName("Torvane");
  QApplication::setQuitOnLastWindowClosed(false);
  torvane::TraceMark("application made");

  std::error_code ec;
  std::filesystem::current_path(programDir, ec);

  torvane::QtHost host(audio);

  // Termination signals close the engine in order, without the question, at
  // any moment: the notifier also fires inside a dialog's modal loop.
  std::unique_ptr<QSocketNotifier> notifier;
  if (catchingSignals) {
    notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [&host] {
      char bytes[16];
      while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
      }
      host.CloseBySignal();
    });
  }

  fontLookup.join();
  torvane::TraceMark("font lookup joined");
  // The engine stands behind its one door; the host knows nothing else of it.
  const auto makeEngine = [](const torvane::GameDirs& dirs) {
    return [dirs](torvane::Host& h) -> std::unique_ptr<torvane::WindowEvents> {
      return std::make_unique<torvane::TForm1>(h, dirs);
    };
  };
  const torvane::GameDirs dirs{programDir, saveDir};
  // A journal of the session, or one played back: both stand in the door.
  // A replay plays in a directory of its own, from the recorded save files.
  const char* record = std::getenv("TORVANE_RECORD");
  if (record && *record && !(replay && *replay)) {
    // A target that cannot take the journal (a folder, a pipe) ends the start
    // here, before a window, as a journal that cannot be read does.
    torvane::journal::Writer probe;
    std::string error;
    if (!probe.Open(record, {}, error)) {
      std::fprintf(stderr, "Torvane: error: cannot record (%s)\n", error.c_str());
      return 2;
    }
  }
  std::unique_ptr<torvane::journal::WindowReplay> replayDoor;
  torvane::journal::WindowReplay* replaying = nullptr;
  if (replay && *replay) {
    std::string error;
    replayDoor = torvane::journal::WindowReplay::Open(programDir, replay, error);
    if (!replayDoor) {
      std::fprintf(stderr, "Torvane: error: cannot replay (%s)\n", error.c_str());
      return 2;
    }
    replaying = replayDoor.get();
  }
  host.Start([&](torvane::Host& h) -> std::unique_ptr<torvane::WindowEvents> {
    if (replayDoor) {
      replayDoor->Begin(h, [&](torvane::Host& rh, const std::filesystem::path& dir) {
        return makeEngine(dir)(rh);
      });
      return std::move(replayDoor);
    }
    if (record && *record) {
      std::string error;
      auto door = torvane::journal::RecordingDoor::Make(h, dirs, record, makeEngine(dirs), error);
      if (door) return door;
      std::fprintf(stderr, "Torvane: cannot record: %s\n", error.c_str());
    }
    return makeEngine(dirs)(h);
  });
  // A signal during a start-up error box has closed the engine already; the
  // event loop it asked to end was the box's, so this one must not start.
  if (host.ClosingBySignal()) return 0;
  // A replay that stopped while its windows were made (a journal that ends
  // before them) has nothing to show: its status, not a black window.
  if (replaying && replaying->Closed()) return replaying->ExitCode();
  const int code = app.exec();
  return replaying ? replaying->ExitCode() : code;
}
