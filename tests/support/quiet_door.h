#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/window_events.h"

namespace torvane::testing {

// An engine behind the door that answers every call and does nothing: for
// tests of what stands in front of the door, which override the calls they
// watch.
class QuietDoor : public WindowEvents {
 public:
  void Created(HostWindow) override {}
  void Paint(HostWindow) override {}
  bool CloseRequested() override { return false; }
  void Close() override {}
  bool Closed() const override { return false; }
  void MouseDown(HostWindow, MouseButton, Point) override {}
  void Wheel(HostWindow, int) override {}
  void KeyPressed(HostWindow, PressedKey) override {}
  void PadChanged(PadButton, bool) override {}
  void MenuOpening(PopupMenu) override {}
  void SlotListOpening(SlotList) override {}
  void MenuPicked(MenuItem) override {}
  void SlotPicked(SlotList, int) override {}
  void TimerFired(EngineTimer) override {}
  std::vector<std::filesystem::path> DataFilesToWatch() const override { return {}; }
  std::string DataFilesChanged() override { return {}; }
};

}  // namespace torvane::testing
