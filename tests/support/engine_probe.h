// The one way tests look inside a TForm1 beyond what the program itself
// uses: the subsystems a test reads or arranges directly.
#pragma once

#include "form/form1.h"

namespace torvane::testing {

class EngineProbe {
 public:
  explicit EngineProbe(TForm1& form) : form_(form) {}

  torvane::InputState& InputState() { return form_.input_; }
  torvane::Surfaces& Surfaces() { return form_.surfaces_; }
  torvane::Layers& Layers() { return form_.layers_; }
  torvane::Sound& Sound() { return form_.sound_; }
  torvane::MessageLog& MessageLog() { return form_.log_; }
  torvane::FloatWindow& FloatWindow() { return form_.floatWindow_; }
  torvane::FullScreen& FullScreen() { return form_.fullScreen_; }
  torvane::SlotFiles& SlotFiles() { return form_.slots_; }
  torvane::TQueryForm& QueryForm() { return form_.queryForm_; }
  torvane::Albums& Albums() { return form_.albums_; }
  torvane::TDebugWindow& DebugWindow() { return form_.debugWindow_; }
  torvane::SaveLoadMenus& SaveLoadMenus() { return form_.saveLoad_; }
  torvane::RollBack& RollBack() { return form_.rollBack_; }

 private:
  TForm1& form_;
};

inline EngineProbe Probe(TForm1& form) {
  return EngineProbe(form);
}

}  // namespace torvane::testing
