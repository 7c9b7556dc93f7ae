/*
 * Opens the trace file at the first mark and, when that works, appends one flushed line of clock
 * readings for each mark.
 */
#include "platform/qt/start_trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace torvane {

void TraceMark(const char* name) {
  static std::FILE* out = [] {
    const char* path = std::getenv("TORVANE_TRACE");
    // Tried once: a failed open leaves later marks silent.
    return path && *path ? std::fopen(path, "a") : nullptr;
  }();
  if (out == nullptr) return;
  timespec now, cpu;
  clock_gettime(CLOCK_MONOTONIC, &now);
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::fprintf(out, "%.3f %.3f %s\n", now.tv_sec * 1000.0 + now.tv_nsec / 1e6,
               cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6, name);
  std::fflush(out);
}

}  // namespace torvane
