// The face translated text is drawn in: a proportional sans-serif face that
// covers the language, found through fontconfig (or a font file the game
// names), measured by FreeType at one pixel size with hinting, so that the
// kit's check and the engine agree on every advance to the pixel.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "text/paragraph_layout.h"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace torvane {

class ProportionalFont : public GlyphMetrics {
 public:
  ~ProportionalFont() override;
  ProportionalFont(const ProportionalFont&) = delete;
  ProportionalFont& operator=(const ProportionalFont&) = delete;

  // The face for `language` (a tag such as "en" or "zh-CN") at `pixelSize`:
  // `file` when it is not empty, else fontconfig's best sans-serif match for
  // the language. Null with `error` set when none loads.
  static std::unique_ptr<ProportionalFont> Open(const std::string& language, int pixelSize,
                                                const std::string& file, std::string& error);

  int Advance(char32_t c) const override;
  // Whether the face has a glyph of its own for `c` (not the missing-glyph box).
  bool Covers(char32_t c) const;
  const std::string& FilePath() const { return path_; }

 private:
  ProportionalFont() = default;
  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  std::string path_;
  mutable std::unordered_map<char32_t, int> advances_;
};

}  // namespace torvane
