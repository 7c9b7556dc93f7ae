/*
 * Gives the surfaces their sizes: whole screens and strips of the message window's height in
 * 24-bit, and whole screens in 32-bit for the fade. Each is built new and zeroed, and nothing is
 * drawn here, so their pages stay untouched.
 */
#include "graphics/surfaces.h"

#include "core/layout.h"

namespace torvane {

void Surfaces::Create() {
  using namespace layout;
  const auto full = [] { return Surface(kScreenWidth, kScreenHeight, PixelFormat::Bgr24); };
  const auto strip = [] { return Surface(kScreenWidth, kMsgWinHeight, PixelFormat::Bgr24); };
  const auto fade = [] { return Surface(kScreenWidth, kScreenHeight, PixelFormat::Bgra32); };
  BgBmp = full();
  Chara1Bmp = full();
  Chara1Mask = full();
  Chara2Bmp = full();
  Chara2Mask = full();
  PartsBmp = full();
  CompBmp = full();
  UnderStripBmp = strip();
  ScreenBmp = full();
  FloatScreenBmp = strip();
  MsgWinBmp = strip();
  MsgWinMask = strip();
  MsgBaseBmp = strip();
  MsgBmp = strip();
  FloatMsgBmp = strip();
  SelectHiBmp = strip();
  FloatSelectHiBmp = strip();
  FadeBmp1 = fade();
  FadeBmp2 = fade();
  FadeBmp3 = fade();
}

}  // namespace torvane
