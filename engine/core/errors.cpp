#include "core/errors.h"

#include <cstdio>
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
