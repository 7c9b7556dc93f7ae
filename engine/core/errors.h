// How the engine reports what goes wrong. Start-up and file transfers return
// an IoStatus (core/file_io.h); a fault inside a tick is thrown as one
// EngineFault, which the frame loop shows in the program's error box before it
// leaves the frame timer off, so the game stops advancing.
#pragma once

#include <stdexcept>

namespace torvane {

struct EngineFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace torvane
