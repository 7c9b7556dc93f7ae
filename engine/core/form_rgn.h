// TFormRgn: a window's shape built from a picture. Every pixel that is not the
// transparent colour belongs to the window; the region is a list of
// rectangles one pixel high, one per run of such pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry.h"
#include "core/window_system.h"

namespace torvane {

class TFormRgn {
 public:
  static constexpr const char* kCreateRectRgnFailed = "CreateRectRgnに失敗しました";
  static constexpr const char* kCombineRgnFailed = "CombineRgnに失敗しました";
  static constexpr const char* kSetWindowRgnFailed = "SetWindowRGNに失敗しました";

  // The component's place in its window, and the window's outer and client
  // sizes: the runs are placed in outer coordinates.
  int Left = 0, Top = 0;
  int WindowWidth = 0, WindowHeight = 0, ClientWidth = 0, ClientHeight = 0;
  // 0x00RRGGBB; pixels of this colour are outside the region.
  uint32_t TransparentColor = 0;
  // The region built last; none at first.
  bool HasRegion = false;
  std::vector<Rect> Region;

  // The colour of a pixel of a 24- or 32-bit picture, as 0x00RRGGBB.
  static uint32_t PixelColor(PixelView picture, int x, int y);

  // Builds Region from `picture`; on an error the previous region stays and
  // the error (an EngineFault with one of the texts above) goes on.
  void BuildRegion(PixelView picture);
  // Adds the run of columns x0 .. x1 - 1 of row y.
  void AddRunRegion(int x0, int x1, int y);
  // Makes a copy of Region the shape of `window`; nothing without a region.
  void ApplyRegion(WindowSystem& windows, HostWindow window);
};

}  // namespace torvane
