// How the engine reports what goes wrong. Start-up and file transfers return
// an IoStatus (core/file_io.h); a fault inside a tick is thrown as one
// EngineFault, which the frame loop shows in the program's error box before it
// leaves the frame timer off, so the game stops advancing.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace torvane {

struct EngineFault : std::runtime_error {
  // `detail`: which file and why, for the log beside the box; may be empty.
  explicit EngineFault(const std::string& text, std::string detail = {})
      : std::runtime_error(text), Detail(std::move(detail)) {}
  std::string Detail;
};

// The line the log gets for every error box: the box's text, then, when it is
// known, which file and why, so that an author finds the broken file from the
// terminal: "Torvane: error: TEXT (FILE: CAUSE)".
std::string ErrorLine(const std::string& text, const std::string& detail);

// One line to the terminal, "Torvane: " and `line`; for what goes wrong
// without a box, such as a sound file that is skipped.
void LogLine(const std::string& line);

// Makes an exception that nothing catches, wherever it is thrown (inside
// the window system's event loop too), end the program as an error does:
// "PROGRAM: error: WHAT" on stderr and exit status 2, where it would abort.
void EndUncaughtExceptionsAsErrors(const char* program);

// Where LogLine writes: stderr, or the function a test hands in (an empty
// one puts stderr back).
void SetLogSink(std::function<void(const std::string&)> sink);

}  // namespace torvane
