/*
 * Formats error text, writes log lines to stderr or to an installed sink, and turns an uncaught
 * exception into a message and exit status 2. LogLine and SetLogSink share one sink behind one
 * mutex.
 */
#include "core/errors.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

namespace torvane {

namespace {

std::mutex sinkLock;
std::function<void(const std::string&)>& Sink() {
  static std::function<void(const std::string&)> sink;
  return sink;
}

}  // namespace

std::string ErrorLine(const std::string& text, const std::string& detail) {
  std::string line = "error: " + text;
  // A detail that only repeats the box says nothing more.
  if (!detail.empty() && detail != text) line += " (" + detail + ")";
  return line;
}

void EndUncaughtExceptionsAsErrors(const char* program) {
  static const char* name = program;
  std::set_terminate([] {
    std::string what = "the program ended itself";
    if (const std::exception_ptr e = std::current_exception()) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        what = x.what();
      } catch (...) {
        what = "an exception of no known kind";
      }
    }
    std::fprintf(stderr, "%s: error: %s\n", name, what.c_str());
    std::fflush(stderr);
    // _Exit runs no static destructors or atexit handlers and need not flush streams, hence the
    // explicit flush before it.
    std::_Exit(2);
  });
}

// The lock stays held while the sink runs, so a sink must not call LogLine or SetLogSink: the
// mutex is not recursive.
void LogLine(const std::string& line) {
  std::lock_guard guard(sinkLock);
  if (Sink()) {
    Sink()(line);
    return;
  }
  std::fprintf(stderr, "Torvane: %s\n", line.c_str());
}

void SetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard guard(sinkLock);
  Sink() = std::move(sink);
}

}  // namespace torvane
