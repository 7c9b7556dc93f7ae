// DispEffect_01: the timed cross-fade from the old screen to CompBmp.
#include "core/form1.h"
#include "presentation/compositor.h"

namespace torvane {

unsigned FadeWeight(uint32_t elapsed, int32_t duration) {
  int64_t p = int64_t{elapsed} * 100 / duration;
  if (p < 1) p = 1;
  int64_t a = p * 256 / 100;
  if (a < 1) a = 1;
  if (a >= 256) a = 255;
  return static_cast<unsigned>(a);
}

void TForm1::StartTransition(int32_t durationMs, int32_t nextState) {
  FxDuration = durationMs;
  NextState = nextState;
  FxFrame = 0;
  FxStartTick = host.TickCount();
  EngineState = state::kDispEffect;
}

void TForm1::DispEffect_01() {
  const Rect all{0, 0, kScreenWidth, kScreenHeight};
  const auto finish = [&] {
    CopyRect(ScreenBmp, 0, 0, CompBmp, all);
    host.Draw(HostWindow::Main, 0, 0, ScreenBmp, all);
    EngineState = NextState;
  };

  if (GameState.FxSkippable == 1 &&
      (CtrlKey != 0 || SkipActive != 0 || SystemState.EffectOn == 0)) {
    finish();
    return;
  }
  if (FxFrame == 0) {
    // The old screen without its message window is where the fade starts.
    CopyRect(ScreenBmp, 0, kScreenHeight - kMsgWinHeight, UnderStripBmp,
             Rect{0, 0, kScreenWidth, kMsgWinHeight});
    FadeBmp1.Assign(ScreenBmp);
    FadeBmp2.Assign(CompBmp);
    ++FxFrame;
    return;
  }
  const uint32_t elapsed = host.TickCount() - FxStartTick;
  // No starter sets a length below 1 s; one that did would end at once
  // rather than divide by zero.
  if (FxDuration <= 0 || int64_t{elapsed} > FxDuration) {
    finish();
    return;
  }
  FadeBmp3.Assign(FadeBmp1);
  FadeBmp2.DrawAlpha(0, 0, kScreenWidth, kScreenHeight, FadeBmp3,
                     static_cast<uint16_t>(FadeWeight(elapsed, FxDuration)));
  CopyRect(ScreenBmp, 0, 0, FadeBmp3, all);
  host.Draw(HostWindow::Main, 0, 0, ScreenBmp, all);
  ++FxFrame;
}

}  // namespace torvane
