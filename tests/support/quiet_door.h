#pragma once

#include <filesystem>
#include <vector>

#include "core/window_events.h"

namespace torvane::testing {

// An engine behind the door that answers every call and does nothing: for
// tests of what stands in front of the door, which override what they watch.
class QuietDoor : public WindowEvents {
 public:
  void Deliver(const Event&) override {}
  bool CloseRequested() override { return false; }
  bool Closed() const override { return false; }
  std::vector<std::filesystem::path> DataFilesToWatch() const override { return {}; }
};

}  // namespace torvane::testing
