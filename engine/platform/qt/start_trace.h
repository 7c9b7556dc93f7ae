// The start-up trace: with TORVANE_TRACE=FILE in the environment, named
// moments of the start are appended to FILE, one a line, as milliseconds of
// CLOCK_MONOTONIC and the name, so that a benchmark can set them beside its
// own clock. Without it each mark costs one test of a flag.
#pragma once

namespace torvane {

void TraceMark(const char* name);

}  // namespace torvane
