// An exception nothing catches ends the program as an error does, with a
// line that says what went wrong and exit status 2, never with an abort.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <stdexcept>
#include <thread>

#include "core/errors.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace torvane::testing {
namespace {

TEST(UncaughtExceptionTest, EndsTheProgramWithAnErrorLineAndStatusTwo) {
  const struct {
    std::function<void()> raise;
    const char* line;
  } cases[] = {
      {[] { throw std::bad_alloc(); }, "Torvane: error: std::bad_alloc\n"},
      {[] { throw std::runtime_error("x.journal: a folder, not a regular file"); },
       "Torvane: error: x.journal: a folder, not a regular file\n"},
      {[] { throw 42; }, "Torvane: error: an exception of no known kind\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    const std::string log = (dir / "stderr").string();
    // Thrown on a thread of its own, where nothing but the handler sees it.
    const ChildResult child = RunInChild([&]() -> std::string {
      if (!std::freopen(log.c_str(), "w", stderr)) return "stderr not redirected";
      EndUncaughtExceptionsAsErrors("Torvane");
      std::thread(c.raise).join();
      return "the exception did not end the program";
    });
    EXPECT_EQ(child.ExitCode, 2) << child.Output;
    const std::vector<uint8_t> written = ReadFileBytes(dir / "stderr");
    EXPECT_EQ(std::string(written.begin(), written.end()), c.line);
  }
}

}  // namespace
}  // namespace torvane::testing
