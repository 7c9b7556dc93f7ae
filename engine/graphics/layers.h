// Layers: pictures from "GRP.ifx" into the layer surfaces, and the scene
// composed from them.
#pragma once

#include <set>
#include <utility>

#include "core/game_files.h"
#include "core/records.h"
#include "core/run_state.h"
#include "core/window_system.h"
#include "graphics/surfaces.h"

namespace torvane {

class Layers {
 public:
  // The window events run while a large picture decodes, so that the close
  // question and the termination signals are answered at once; a close
  // meanwhile gives the picture up.
  Layers(Records& records, GameFiles& files, Surfaces& surfaces, const RunState& run,
         WindowSystem& windows)
      : records_(records), files_(files), s_(surfaces), run_(run), windows_(windows) {}

  // Loads graphic `graphicNo` into the surfaces of `kind` (GraphicKind).
  // Throws EngineFault when GRP.ifx cannot be read, a picture does not
  // decode, or a character or frame picture has no mask; a character number
  // with neither picture nor mask fails too. Any other number without a
  // picture loads nothing. Closed while it decodes: returns, nothing drawn.
  void ReadGraphic(int kind, int graphicNo);
  // Blanks layer 0, 1 or 2 and forgets its graphic.
  void ClearBitmap(int layer);
  // Loads the layers the game record names, and the parts sheet, and
  // composes the scene.
  void RestoreGraphic();
  // The scene: background with both characters over it; its bottom strip
  // under the message frame becomes the message window's base.
  void CreateCompBmp();

 private:
  Records& records_;
  GameFiles& files_;
  Surfaces& s_;
  const RunState& run_;
  WindowSystem& windows_;
  // Unseen (Surfaces::Drawn false): the graphic numbers that decoded, and
  // whether with a mask.
  std::set<std::pair<int, bool>> decoded_;
};

}  // namespace torvane
