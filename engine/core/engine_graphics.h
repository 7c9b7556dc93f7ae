// The graphics the engine loads itself, and the kinds of layer a picture can
// be loaded into.
#pragma once

namespace torvane {

// Where ReadGraphic puts a picture.
enum GraphicKind : int {
  kBackgroundLayer = 0,
  kChara1Layer = 1,
  kChara2Layer = 2,
  kMessageFrame = 3,
  kPartsSheet = 9,
};

// The graphics of the engine itself, loaded at start-up and after a load.
constexpr int kPartsSheetGraphic = 10;    // wait marker frames, highlights
constexpr int kMessageFrameGraphic = 11;  // the message window's frame and mask

// The albums' pictures: page p of the CG album shows graphic 40 + p with the
// parts sheet 30 + p, page p of the scene album 50 + p with the same sheet.
constexpr int kAlbumPartsGraphicBase = 30;
constexpr int kCgAlbumGraphicBase = 40;
constexpr int kSceneAlbumGraphicBase = 50;
constexpr int kMusicAlbumGraphic = 23;
constexpr int kMusicAlbumPartsGraphic = 24;

}  // namespace torvane
