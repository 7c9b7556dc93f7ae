// DrawSmoothText, the anti-aliased text of the message window: the text is
// drawn white on black at three times the size, and each pixel of the canvas
// is blended towards the font colour by the mean of the 3×3 supersamples
// around its own.
#pragma once

#include <string>

#include "graphics/surface.h"
#include "text/msg_font.h"

namespace torvane {

// Draws `text` (CP932) with its top-left at (x, y) on `canvas` in the colour
// of `font`. Only the rectangle the text measures is touched, clipped to the
// canvas.
void DrawSmoothText(Surface& canvas, int x, int y, const std::string& text, MsgFontFace& font);

// The same steps taken literally: both bitmaps made for every call, every
// glyph rendered afresh, nine samples read for every pixel. The fast version
// is tested equal to it and measured against it.
void DrawSmoothTextRef(Surface& canvas, int x, int y, const std::string& text, MsgFontFace& font);

}  // namespace torvane
