// The message font: one Japanese gothic face, found through fontconfig at
// start-up and rendered by FreeType in grayscale. It stands in for the
// "ＭＳ ゴシック" the game asks for; any face whose characters cover Japanese
// will do when no closer one is installed.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "text/ansi_text.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace torvane {

struct TextColor {
  uint8_t R = 0, G = 0, B = 0;
  bool operator==(const TextColor&) const = default;
};

constexpr TextColor kTextWhite{0xFF, 0xFF, 0xFF};
constexpr TextColor kTextSilver{0xC0, 0xC0, 0xC0};
constexpr TextColor kTextGray{0x80, 0x80, 0x80};
constexpr TextColor kTextLime{0x00, 0xFF, 0x00};

// A rendered glyph: coverage 0..255, its top-left relative to the pen on the
// baseline, and the pen advance, all in pixels.
struct Glyph {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  int Advance = 0;
  std::vector<uint8_t> Coverage;  // Width * Height, rows top to bottom
};

class MsgFontFace {
 public:
  MsgFontFace();
  ~MsgFontFace();
  MsgFontFace(const MsgFontFace&) = delete;
  MsgFontFace& operator=(const MsgFontFace&) = delete;

  // Finds and loads the face. False with `error` set when no installed face
  // covers Japanese.
  bool Open(std::string& error);
  // Loads the process's font configuration, the slow part of Open; safe to
  // run on another thread ahead of it.
  static void PrepareLookup();
  bool IsOpen() const { return face_ != nullptr; }
  // The file and family that stand in for the requested face.
  const std::string& FilePath() const { return path_; }
  const std::string& FamilyName() const { return family_; }

  // The properties the game sets: face name, cell height in pixels, colour.
  std::string Name;
  int Height = 0;
  TextColor Color;

  // Cell height and baseline of the face at `cellHeight` pixels.
  int Ascent(int cellHeight);
  // A glyph rendered now, at `cellHeight`; no cache.
  Glyph RenderGlyph(char32_t cp, int cellHeight);
  // The same glyph, kept once rendered.
  const Glyph& CachedGlyph(char32_t cp, int cellHeight);

  // Work buffers of DrawSmoothText, kept so that a line allocates nothing.
  std::vector<uint8_t> LargeScratch;
  std::vector<uint16_t> SumScratch;
  AnsiDecoder Decoder;
  std::u32string TextScratch;

 private:
  bool SetCellHeight(int cellHeight);

  FT_LibraryRec_* lib_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  std::string path_, family_;
  int sizedFor_ = 0;
  int ascent_ = 0;
  int cacheHeight_ = 0;
  std::unordered_map<char32_t, Glyph> cache_;
};

}  // namespace torvane
