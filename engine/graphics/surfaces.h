// The engine's surfaces: the layers, the composed scene, the screen as shown,
// the message window in both of its places, and the cross-fade's buffers.
#pragma once

#include "graphics/abitmap.h"
#include "graphics/surface.h"

namespace torvane {

struct Surfaces {
  // Gives every surface its size and format, all black.
  void Create();

  // Layers and the scene composed from them; PartsBmp holds the engine's own
  // parts sheet.
  Surface BgBmp, Chara1Bmp, Chara1Mask, Chara2Bmp, Chara2Mask, PartsBmp, CompBmp;
  // The screen as last shown, and the strip under its message window.
  Surface UnderStripBmp, ScreenBmp;
  // The message window: frame, base over the scene, rendered text, and the
  // floating window's copies; the highlighted choice rows.
  Surface FloatScreenBmp, MsgWinBmp, MsgWinMask, MsgBaseBmp, MsgBmp, FloatMsgBmp;
  Surface SelectHiBmp, FloatSelectHiBmp;
  TABitmap FadeBmp1, FadeBmp2, FadeBmp3;

  // False for a run no one watches (the route explorer): it follows the
  // script, the variables and the choices, and every fault the player would
  // meet, but draws nothing. Pages are read and not drawn, fades run their
  // ticks without blending, and each picture is decoded once, to learn that
  // it decodes.
  bool Drawn = true;
};

}  // namespace torvane
