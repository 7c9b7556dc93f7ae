/*
 * Opens one font face at one pixel size and measures characters in it. Open takes the given file
 * or asks fontconfig for one, then has FreeType load and size it, so a font it returns is ready to
 * measure. Advance keeps each width it has worked out, and layout code reaches it through
 * GlyphMetrics.
 */
#include "text/proportional_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace torvane {

namespace {

// fontconfig's sans-serif face for the language, or an empty name.
std::string MatchFile(const std::string& language) {
  if (!FcInit()) return {};
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  FcLangSet* langs = FcLangSetCreate();
  FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>(language.c_str()));
  FcPatternAddLangSet(pattern, FC_LANG, langs);
  FcLangSetDestroy(langs);
  FcPatternAddInteger(pattern, FC_SPACING, FC_PROPORTIONAL);
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // Both substitutions must come before FcFontMatch, which expects a completed pattern.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string path;
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    // The string belongs to `match`, so it is copied before that pattern is destroyed.
    path = reinterpret_cast<const char*>(file);
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

}  // namespace

ProportionalFont::~ProportionalFont() {
  // The face goes first, since FT_Done_FreeType also destroys the faces of its library.
  if (face_) FT_Done_Face(face_);
  if (library_) FT_Done_FreeType(library_);
}

std::unique_ptr<ProportionalFont> ProportionalFont::Open(const std::string& language, int pixelSize,
                                                         const std::string& file,
                                                         std::string& error) {
  // Early returns below release whatever is already open through the destructor.
  std::unique_ptr<ProportionalFont> font(new ProportionalFont());
  font->path_ = file.empty() ? MatchFile(language) : file;
  if (font->path_.empty()) {
    error = "no font found for the language '" + language + "'";
    return nullptr;
  }
  if (FT_Init_FreeType(&font->library_) != 0) {
    error = "FreeType does not start";
    return nullptr;
  }
  if (FT_New_Face(font->library_, font->path_.c_str(), 0, &font->face_) != 0 ||
      FT_Set_Pixel_Sizes(font->face_, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    error = font->path_ + ": not a font FreeType can read";
    return nullptr;
  }
  return font;
}

int ProportionalFont::Advance(char32_t c) const {
  if (auto it = advances_.find(c); it != advances_.end()) return it->second;
  // Hinted advances are whole pixels, as the glyphs will be drawn.
  int advance = 0;
  if (FT_Load_Char(face_, c, FT_LOAD_DEFAULT) == 0) {
    // FreeType gives the advance in 1/64 pixel, the unit of GlyphMetrics: 9 pixels are 576.
    advance = static_cast<int>(face_->glyph->advance.x);
  }
  // A failed load is kept as 0 and not tried again. This const method writes the cache and the
  // face's glyph slot, so threads sharing a font need a lock.
  advances_.emplace(c, advance);
  return advance;
}

bool ProportionalFont::Covers(char32_t c) const {
  return FT_Get_Char_Index(face_, c) != 0;
}

}  // namespace torvane
