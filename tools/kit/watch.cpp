/*
 * Keeps a game built from its project by waiting on inotify events and building again after each
 * burst of them. WatchProject starts a Watcher, builds once, then alternates between WaitForChange
 * and Build until a signal arrives. The Watcher polls two descriptors, one for signals and one for
 * file events, and maps each watch number to its folder to tell which path an event means. One
 * BuildCache is handed to all the builds of a run.
 */
#include "watch.h"

#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "project.h"

namespace fs = std::filesystem;

namespace torvane::kit {

namespace {

// Changes are gathered for this long after the last one before a build:
// an editor's save, or a generator writing many files, is one change.
constexpr int kSettleMs = 40;

// Writes count when the file is closed, not at each write, so a build does not start on a
// half-written file. IN_MOVED_TO catches editors that save by renaming a new file over the old
// one. IN_ONLYDIR is no event but makes adding a watch fail on anything other than a folder.
constexpr uint32_t kEvents = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_CREATE | IN_DELETE |
                             IN_DELETE_SELF | IN_ATTRIB | IN_ONLYDIR;

class Watcher {
 public:
  // The game path is resolved once, so IsGameDir can compare it however it was spelled.
  // weakly_canonical also accepts a path that does not exist yet, as before a first build.
  Watcher(fs::path projectDir, fs::path gameDir)
      : project_(std::move(projectDir)), game_(fs::weakly_canonical(gameDir)) {}
  ~Watcher() {
    if (inotify_ >= 0) ::close(inotify_);
    if (signals_ >= 0) ::close(signals_);
  }

  bool Start(std::string& error) {
    inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (inotify_ < 0) {
      error = std::string("cannot watch: ") + std::strerror(errno);
      return false;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // Taken as events, so that Ctrl+C ends the watch between two builds.
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0 ||
        (signals_ = ::signalfd(-1, &set, SFD_CLOEXEC)) < 0) {
      error = std::string("cannot take signals: ") + std::strerror(errno);
      return false;
    }
    if (!AddTree(project_)) {
      error = "cannot watch " + project_.string() + ": " + std::strerror(errno);
      return false;
    }
    return true;
  }

  // Waits for a change; false when a signal ends the watch.
  bool WaitForChange() {
    bool changed = false;
    for (;;) {
      pollfd fds[2] = {{signals_, POLLIN, 0}, {inotify_, POLLIN, 0}};
      // Waits without limit until something relevant has happened, then until kSettleMs pass
      // without an event. Changes at 0, 30 and 60 ms thus end the wait at about 100 ms, with one
      // build for all three.
      const int n = ::poll(fds, 2, changed ? kSettleMs : -1);
      if (n < 0 && errno == EINTR) continue;
      // Signals are looked at before file events, so a steady stream of changes cannot hold up the
      // end. One that arrived during a build is still pending and is found here.
      if (fds[0].revents & POLLIN) return false;
      if (n == 0) return true;  // settled
      // Drain has to stand first: with `changed` in front, the short circuit would leave later
      // events unread and poll would return at once again and again.
      if (fds[1].revents & POLLIN) changed = Drain() || changed;
    }
  }

 private:
  // Watches `dir` and every folder below it; the game directory, when it
  // lies inside the project, is left out: the build's own writes are no change.
  bool AddTree(const fs::path& dir) {
    if (IsGameDir(dir)) return true;
    const int wd = ::inotify_add_watch(inotify_, dir.c_str(), kEvents);
    if (wd < 0) return false;
    // inotify gives a folder that is already watched its old number back, so after a rename inside
    // the project this replaces the stale path.
    dirs_[wd] = dir;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      // Links to folders are not followed; one pointing back up the tree would make the recursion
      // endless.
      if (e.is_directory(ec) && !e.is_symlink(ec)) AddTree(e.path());
    }
    return true;
  }

  bool IsGameDir(const fs::path& dir) const {
    std::error_code ec;
    return fs::weakly_canonical(dir, ec) == game_;
  }

  // Reads the pending events; true when one of them may change the build.
  bool Drain() {
    bool relevant = false;
    alignas(inotify_event) char buf[16384];
    for (;;) {
      const ssize_t n = ::read(inotify_, buf, sizeof buf);
      // The descriptor is non-blocking, so a read with nothing left fails and ends the loop
      // instead of hanging.
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* ev = reinterpret_cast<const inotify_event*>(buf + at);
        // Events vary in size: `len` counts the name with its padding and is 0 when the event is
        // about the watched folder itself.
        at += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
        auto dir = dirs_.find(ev->wd);
        // The kernel has dropped this watch, for instance because its folder was deleted, so its
        // number must not stay in the map.
        if (ev->mask & IN_IGNORED) {
          if (dir != dirs_.end()) dirs_.erase(dir);
          continue;
        }
        if (dir == dirs_.end()) continue;
        const fs::path path = ev->len ? dir->second / ev->name : dir->second;
        if (IsGameDir(path)) continue;
        // Watches do not reach into subfolders, so a new one needs its own. AddTree walks it as
        // well, because folders may have been made inside it before the watch was set.
        if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO))) AddTree(path);
        relevant = true;
      }
    }
    return relevant;
  }

  fs::path project_, game_;
  int inotify_ = -1, signals_ = -1;
  std::map<int, fs::path> dirs_;
};

void Build(const fs::path& projectDir, const fs::path& gameDir, BuildCache& cache,
           std::ostream& out, std::ostream& err) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<SourceError> warnings;
  std::vector<std::string> written;
  const auto errors = BuildGame(projectDir, gameDir, cache, &warnings, &written);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  for (const auto& w : warnings)
    err << w.File << ":" << w.Line << ": warning: " << w.Message << "\n";
  for (const auto& e : errors) err << e.Text() << "\n";
  err.flush();
  if (!errors.empty()) {
    out << "torvane-kit: build failed (" << errors.size()
        << (errors.size() == 1 ? " error" : " errors") << "); the game keeps its last good build\n";
  } else if (written.empty()) {
    out << "torvane-kit: built in " << ms << " ms, nothing changed\n";
  } else {
    out << "torvane-kit: built in " << ms << " ms:";
    for (const auto& name : written) out << " " << name;
    out << "\n";
  }
  out.flush();
}

}  // namespace

int WatchProject(const fs::path& projectDir, const fs::path& gameDir, std::ostream& out,
                 std::ostream& err) {
  std::error_code ec;
  if (!fs::is_directory(projectDir, ec)) {
    err << projectDir.string() << ":1: not a project directory\n";
    return 1;
  }
  Watcher watcher(projectDir, gameDir);
  std::string error;
  // Watching begins before the first build, so edits made while that build runs wait in the queue
  // and trigger the next one.
  if (!watcher.Start(error)) {
    err << "torvane-kit: " << error << "\n";
    return 1;
  }
  BuildCache cache;
  Build(projectDir, gameDir, cache, out, err);
  out << "torvane-kit: watching " << projectDir.string() << " (Ctrl+C ends)\n";
  out.flush();
  while (watcher.WaitForChange()) Build(projectDir, gameDir, cache, out, err);
  out << "torvane-kit: stopped watching\n";
  return 0;
}

}  // namespace torvane::kit
