// The engine under test: a temporary game directory, a host without a window
// system, and a TForm1 over them. A test writes its game files first and then
// makes the engine, with the limits it chooses.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

#include "form/form1.h"
#include "support/temp_dir.h"
#include "support/test_host.h"

namespace torvane::testing {

class EngineTest : public ::testing::Test {
 protected:
  // Makes the engine over `programDir`, in place of any made before, and
  // points the host's sound timer at it. Start-up has not run yet.
  TForm1& MakeEngine(EngineLimits limits = {});
  // Makes the engine and runs its start-up; an error box it shows stays in
  // host.Errors for the test to look at.
  void StartEngine(EngineLimits limits = {});
  // Makes the engine and runs its start-up, which must show no error box.
  void Launch(EngineLimits limits = {});

  // Runs `n` ticks of the frame loop.
  void Tick(int n = 1);
  // Ticks until the engine state is `engineState`; returns the ticks taken, or -1
  // when `limit` ticks did not get there.
  int TickUntil(EngineState engineState, int limit = 400);
  // A left click, seen by the message step of the next tick.
  void Click();
  // Holds `key` down for one tick.
  void Press(HostKey key);

  TempDir dir;
  // Where the engine finds its data and save files.
  std::filesystem::path programDir = dir.path();
  TestHost host;
  // The calls the engine writes its save files through; a test may put
  // others in their place at any time.
  FileWriteCalls writes = SystemFileWriteCalls();
  std::unique_ptr<TForm1> form;
};

}  // namespace torvane::testing
