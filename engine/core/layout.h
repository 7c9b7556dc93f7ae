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

// A translated page: a paragraph in a proportional face of this pixel size on
// the same four lines, from the first cell's left edge to the wait marker; a
// choice may run to the end of its row.
constexpr int kTranslatedTextPx = 20;
constexpr int kTranslatedPageWidth = kWaitMarker.X - kTextLeft;
constexpr int kTranslatedChoiceWidth = kChoiceRight - kTextLeft;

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

// The CG and scene albums: a grid of five rows of thumbnails in two columns
// (entries 1..5 on the left, 6..10 on the right, top to bottom) and three
// buttons along the bottom: back to the title, previous page, next page.
constexpr int kAlbumRows = 5;
constexpr int kThumbWidth = 96;
constexpr int kThumbHeight = 72;
constexpr int kThumbPitch = 88;
constexpr int ThumbTop(int row) {
  return 28 + kThumbPitch * (row - 1);
}
constexpr int kCgColumns[2] = {344, 488};
constexpr int kSceneColumns[2] = {56, 200};
constexpr int kAlbumButtonCount = 3;
constexpr Rect kCgAlbumButtons[kAlbumButtonCount] = {
    {16, 432, 96, 32}, {112, 432, 96, 32}, {208, 432, 96, 32}};
constexpr Rect kSceneAlbumButtons[kAlbumButtonCount] = {
    {336, 432, 96, 32}, {432, 432, 96, 32}, {528, 432, 96, 32}};
// The buttons' highlighted looks on the album's parts sheet, in the same order.
constexpr Rect kAlbumButtonLooks[kAlbumButtonCount] = {
    {0, 8, 96, 32}, {96, 8, 96, 32}, {192, 8, 96, 32}};
// The cover of an entry that is not unlocked yet, on the parts sheet.
constexpr Rect kLockTile{0, 40, kThumbWidth, kThumbHeight};

// The music album: ten track rows, each lit from the same place of its parts
// sheet, and a back button.
constexpr int kMusicTracks = 10;
constexpr Rect MusicTrackRow(int track) {
  return Rect{280, 82 + 33 * (track - 1), 214, 33};
}
constexpr Rect kMusicBackButton{80, 218, 88, 24};

// How long the title and the albums fade in.
constexpr int kFrontEndFadeMs = 500;

// Ticks during which held keys are not seen again after one was acted on.
constexpr int kKeyGuardTicks = 10;
// The frame loop's pause at the start of every tick, and the sound timer's
// interval, in milliseconds.
constexpr int kTickSleepMs = 10;
constexpr int kSoundTimerMs = 100;

}  // namespace torvane::layout
