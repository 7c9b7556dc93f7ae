/*
 * Builds an engine over the fixture's host and drives it one frame-timer event at a time. Clicks
 * and keys are placed in the host for a tick to pick up.
 */
#include "support/engine_fixture.h"

namespace torvane::testing {

TForm1& EngineTest::MakeEngine(EngineLimits limits) {
  // The old engine is destroyed before the new one is built on the same host, so the two never
  // overlap.
  form.reset();
  form = std::make_unique<TForm1>(host, programDir, limits, writes);
  host.OnSoundTimer = [this] { form->SoundTimerTimer(); };
  host.OnPopup = [this](PopupMenu menu) { form->MenuOpening(menu); };
  return *form;
}

void EngineTest::StartEngine(EngineLimits limits) {
  MakeEngine(limits).FormCreate();
}

void EngineTest::Launch(EngineLimits limits) {
  StartEngine(limits);
  ASSERT_TRUE(host.Errors.empty()) << host.Errors.front();
}

void EngineTest::Tick(int n) {
  // As the window system does: a tick is the frame timer's event.
  for (int i = 0; i < n; ++i) form->TimerFired(EngineTimer::Frame);
}

// Ticks before it looks, so a state already reached still costs a tick and the least result is 1.
int EngineTest::TickUntil(EngineState engineState, int limit) {
  for (int i = 1; i <= limit; ++i) {
    Tick();
    if (form->RunState().State() == engineState) return i;
  }
  return -1;
}

void EngineTest::Click() {
  // The cursor position is read when the event runs, not when it is queued.
  host.PendingEvents.push_back(
      [this] { form->MouseDown(HostWindow::Main, MouseButton::Left, host.CursorMain); });
}

void EngineTest::Press(HostKey key) {
  host.HeldKeys.insert(key);
  Tick();
  host.HeldKeys.erase(key);
}

}  // namespace torvane::testing
