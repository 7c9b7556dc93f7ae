// CreateCompBmp and FormPaint: the layers become the scene, its bottom strip
// the base of the message window.
#include "presentation/compositor.h"

#include <algorithm>

#include "core/form1.h"

namespace torvane {

namespace {

size_t RowBytes(const Surface& s) {
  return static_cast<size_t>(s.Width()) * s.BytesPerPixel();
}

}  // namespace

// The smallest surface bounds the pass in both directions; rows and bytes of comp beyond it keep
// what they held.
void ComposeScene(const PixelKernels& k, Surface& comp, const Surface& bg, const Surface& chara1,
                  const Surface& mask1, const Surface& chara2, const Surface& mask2) {
  const int rows = std::min({comp.Height(), bg.Height(), chara1.Height(), mask1.Height(),
                             chara2.Height(), mask2.Height()});
  // Counted in bytes, so the surfaces must share a pixel format for an offset to mean the same
  // pixel in each; CreateCompBmp sets the format first.
  const size_t bytes = std::min({RowBytes(comp), RowBytes(bg), RowBytes(chara1), RowBytes(mask1),
                                 RowBytes(chara2), RowBytes(mask2)});
  for (int r = 0; r < rows; ++r) {
    k.BlendRow2(comp.Row(r), bg.Row(r), chara1.Row(r), mask1.Row(r), chara2.Row(r), mask2.Row(r),
                bytes);
  }
}

void BlendSurface(const PixelKernels& k, Surface& d, const Surface& s, const Surface& m) {
  const int rows = std::min({d.Height(), s.Height(), m.Height()});
  const size_t bytes = std::min({RowBytes(d), RowBytes(s), RowBytes(m)});
  for (int r = 0; r < rows; ++r) k.BlendRow(d.Row(r), s.Row(r), m.Row(r), bytes);
}

// The order matters: the strip of the old scene is saved before ComposeScene overwrites CompBmp,
// because DispEffect_01 starts its fade from it. The message window is then built on the strip of
// the new scene.
void TForm1::CreateCompBmp() {
  const Rect strip{0, kScreenHeight - kMsgWinHeight, kScreenWidth, kMsgWinHeight};
  CopyRect(UnderStripBmp, 0, 0, CompBmp, strip);
  for (Surface* s : {&CompBmp, &BgBmp, &Chara1Bmp, &Chara1Mask, &Chara2Bmp, &Chara2Mask,
                     &MsgBaseBmp, &MsgWinBmp, &MsgWinMask}) {
    s->SetFormat(PixelFormat::Bgr24);
  }
  // Copying the background and blending both layers is one pass.
  ComposeScene(Kernels(), CompBmp, BgBmp, Chara1Bmp, Chara1Mask, Chara2Bmp, Chara2Mask);
  CopyRect(MsgBaseBmp, 0, 0, CompBmp, strip);
  BlendSurface(Kernels(), MsgBaseBmp, MsgWinBmp, MsgWinMask);
  const Rect msg{0, 0, kScreenWidth, kMsgWinHeight};
  CopyRect(MsgBmp, 0, 0, MsgBaseBmp, msg);
  // The floating window's copy is the window picture without the scene mixed in.
  CopyRect(FloatMsgBmp, 0, 0, MsgWinBmp, msg);
}

void TForm1::FormPaint() {
  host.Draw(HostWindow::Main, 0, 0, CompBmp, Rect{0, 0, kScreenWidth, kScreenHeight});
  // In float mode, or outside a game, the scene is left uncovered.
  if (InGame != 0 && SystemState.FloatMode == 0) {
    host.Draw(HostWindow::Main, 0, kScreenHeight - kMsgWinHeight, MsgBmp,
              Rect{0, 0, kScreenWidth, kMsgWinHeight});
  }
}

}  // namespace torvane
