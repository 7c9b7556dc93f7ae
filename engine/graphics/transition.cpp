#include "graphics/transition.h"

#include "core/layout.h"
#include "graphics/compositor.h"

namespace torvane {

unsigned FadeWeight(uint32_t elapsed, int32_t duration) {
  int64_t p = int64_t{elapsed} * 100 / duration;
  if (p < 1) p = 1;
  int64_t a = p * 256 / 100;
  if (a < 1) a = 1;
  if (a >= 256) a = 255;
  return static_cast<unsigned>(a);
}

void Transition::StartTransition(int32_t durationMs, EngineState nextState) {
  FxDuration = durationMs;
  run_.NextState = nextState;
  FxFrame = 0;
  FxStartTick = clock_.TickCount();
  run_.Enter(state::kDispEffect);
}

void Transition::DispEffect_01() {
  using layout::kScreen;
  const auto finish = [&] {
    if (s_.Drawn) {
      CopyRect(s_.ScreenBmp, 0, 0, s_.CompBmp, kScreen);
      windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
    }
    run_.Enter(run_.NextState);
  };

  if (records_.GameState.FxSkippable == 1 &&
      (input_.CtrlKey != 0 || run_.SkipActive != 0 || records_.SystemState.EffectOn == 0)) {
    finish();
    return;
  }
  if (FxFrame == 0) {
    // The old screen without its message window is where the fade starts.
    if (s_.Drawn) {
      CopyRect(s_.ScreenBmp, 0, layout::kMsgTop, s_.UnderStripBmp, layout::kMsgStrip);
      s_.FadeBmp1.Assign(s_.ScreenBmp);
      s_.FadeBmp2.Assign(s_.CompBmp);
    }
    ++FxFrame;
    return;
  }
  const uint32_t elapsed = clock_.TickCount() - FxStartTick;
  // No starter sets a length below 1 s; one that did would end at once
  // rather than divide by zero.
  if (FxDuration <= 0 || int64_t{elapsed} > FxDuration) {
    finish();
    return;
  }
  // Unseen, a fade takes the same ticks and changes no pixel.
  if (!s_.Drawn) {
    ++FxFrame;
    return;
  }
  s_.FadeBmp3.Assign(s_.FadeBmp1);
  s_.FadeBmp2.DrawAlpha(0, 0, layout::kScreenWidth, layout::kScreenHeight, s_.FadeBmp3,
                        static_cast<uint16_t>(FadeWeight(elapsed, FxDuration)));
  CopyRect(s_.ScreenBmp, 0, 0, s_.FadeBmp3, kScreen);
  windows_.Draw(HostWindow::Main, 0, 0, s_.ScreenBmp.View(), kScreen);
  ++FxFrame;
}

}  // namespace torvane
