// The start-up trace: with TORVANE_TRACE=FILE in the environment, named
// moments of the start are appended to FILE, one a line: milliseconds of
// CLOCK_MONOTONIC, so that a benchmark can set them beside its own clock,
// the CPU time the process has spent so far in milliseconds (all its
// threads, ended ones included), and the name. Without it each mark costs
// one test of a flag.
#pragma once

namespace torvane {

void TraceMark(const char* name);

}  // namespace torvane
