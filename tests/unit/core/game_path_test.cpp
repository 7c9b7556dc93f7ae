/*
 * Checks that a path the game asks for is found on disk whatever its letter case or slash style,
 * and that paths leading out of the folder give an empty result.
 */
#include <gtest/gtest.h>

#include "core/file_io.h"
#include "support/temp_dir.h"

namespace torvane {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

TEST(GamePath, MatchesWithoutCaseAndStaysInside) {
  TempDir dir;
  std::filesystem::create_directory(dir / "Voice");
  WriteFileBytes(dir / "Voice" / "A001.wav", {1});
  EXPECT_EQ(ResolveGamePath(dir.path(), "VOICE\\a001.WAV"), dir / "Voice" / "A001.wav");
  // The folder takes its spelling from disk; the missing file name stays as asked.
  EXPECT_EQ(ResolveGamePath(dir.path(), "voice/missing.wav"), dir / "Voice" / "missing.wav");
  for (const char* bad : {"..\\x.wav", "VOICE\\..\\..\\etc", "/etc/passwd", "\\x", "C:\\x", ""}) {
    EXPECT_TRUE(ResolveGamePath(dir.path(), bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace torvane
