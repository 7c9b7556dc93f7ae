// The screen's geometry and the engine's tick counts, in one place: the main
// window, the message window and its character cells, the choice rows.
#pragma once

#include "core/formats/message_file.h"
#include "core/geometry.h"

namespace torvane::layout {

// The main window's client area and everything drawn on it.
constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr Rect kScreen{0, 0, kScreenWidth, kScreenHeight};

// The message window: a strip along the bottom of the screen, or the floating
// window of the same size.
constexpr int kMsgWinHeight = 120;
constexpr int kMsgTop = kScreenHeight - kMsgWinHeight;  // 360
constexpr Rect kMsgStrip{0, 0, kScreenWidth, kMsgWinHeight};
// The same strip where it lies on the screen.
constexpr Rect kMsgArea{0, kMsgTop, kScreenWidth, kMsgWinHeight};

// Text: four lines of square cells, the first cell's left edge at x = 32;
// line k (1-based) starts at y = 25k - 15 of the message window.
constexpr int kMaxMsgLines = kMaxPageLines;
constexpr int kCell = 24;
constexpr int kTextLeft = 32;
constexpr int kLinePitch = 25;
constexpr int LineTop(int line) {
  return kLinePitch * line - 15;
}

// A choice row is hit from x = 32 to x = 608 and over its line's cell height.
constexpr int kChoiceLeft = 32;
constexpr int kChoiceRight = 608;

// The wait marker: a cell of the parts sheet at the window's bottom right.
constexpr Point kWaitMarker{584, 85};
constexpr int kWaitMarkerFrames = 4;

// The title menu's six buttons, top to bottom: new game, load, the CG, scene
// and music albums, quit. The highlighted look of each lies at the same place
// on the title's parts sheet.
constexpr int kTitleButtonCount = 6;
constexpr Rect kTitleButtons[kTitleButtonCount] = {
    {484, 216, 140, 28}, {484, 244, 140, 28}, {484, 292, 140, 28},
    {484, 320, 140, 28}, {484, 348, 140, 28}, {484, 396, 140, 28},
};
// Where the title's load menu opens, in the main window's client area.
constexpr Point kTitleLoadMenu{320, 120};

// Ticks during which held keys are not seen again after one was acted on.
constexpr int kKeyGuardTicks = 10;
// The frame loop's pause at the start of every tick, and the sound timer's
// interval, in milliseconds.
constexpr int kTickSleepMs = 10;
constexpr int kSoundTimerMs = 100;

}  // namespace torvane::layout
