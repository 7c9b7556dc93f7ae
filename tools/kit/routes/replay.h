// torvane-kit replay: plays a journal headless with the engine itself, and
// writes a digest (and, if asked, a picture) of the screen at every page,
// choice and title screen. A replay that goes another way than the recorded
// session stops with the tick and the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace torvane::kit {

struct ReplayRunOptions {
  std::filesystem::path Shots;   // a PNG of every screen, when not empty
  std::filesystem::path Hashes;  // the kept digests to compare with, when not empty
  int64_t Until = -1;            // stop after this frame tick
};

// Writes one line per screen to `out` ("TICK KIND MESSAGE DIGEST"), and what
// went wrong to `err`. Returns 0 when the journal replayed as recorded (and,
// with Hashes, every screen matched), 1 on a divergence or a different
// screen, 2 when the journal cannot be replayed at all.
int RunReplay(const std::filesystem::path& gameDir, const std::filesystem::path& journal,
              const ReplayRunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace torvane::kit
