#include "text/msg_font.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <cstring>

namespace torvane {
namespace {

// Hiragana "a" and the kanji "kan": a face that has both is taken to cover
// Japanese.
bool CoversJapanese(FcPattern* font) {
  FcCharSet* charset = nullptr;
  if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) return false;
  return FcCharSetHasChar(charset, 0x3042) && FcCharSetHasChar(charset, 0x6F22);
}

bool FileOf(FcPattern* font, std::string& path, std::string& family) {
  FcChar8* file = nullptr;
  if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch) return false;
  path = reinterpret_cast<const char*>(file);
  FcChar8* fam = nullptr;
  family = FcPatternGetString(font, FC_FAMILY, 0, &fam) == FcResultMatch
               ? reinterpret_cast<const char*>(fam)
               : "";
  return true;
}

// The closest face to the requested one: the family itself (or what the
// configuration aliases it to), then the system's Japanese monospace and sans
// faces; failing all, any installed face that covers Japanese.
bool FindJapaneseFace(std::string& path, std::string& family) {
  // The process-wide configuration, loaded once: later engines in the same
  // process (the tests make many) find the face at once.
  if (!FcInit()) return false;
  // Released at exit so that the library's own caches are not reported as
  // leaks; no fontconfig object is kept beyond this function.
  static const bool releaseAtExit = std::atexit([] { FcFini(); }) == 0;
  (void)releaseAtExit;
  FcConfig* config = FcConfigGetCurrent();
  bool found = false;
  for (const char* name : {"ＭＳ ゴシック", "IPAGothic", "monospace", "sans-serif"}) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name));
    FcLangSet* langs = FcLangSetCreate();
    FcLangSetAdd(langs, reinterpret_cast<const FcChar8*>("ja"));
    FcPatternAddLangSet(pattern, FC_LANG, langs);
    FcLangSetDestroy(langs);
    FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match && CoversJapanese(match)) found = FileOf(match, path, family);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    if (found) break;
  }
  if (!found) {
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_FAMILY, FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    for (int i = 0; fonts && i < fonts->nfont && !found; ++i) {
      if (CoversJapanese(fonts->fonts[i])) found = FileOf(fonts->fonts[i], path, family);
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
  }
  return found;
}

}  // namespace

MsgFontFace::MsgFontFace() = default;

MsgFontFace::~MsgFontFace() {
  if (face_) FT_Done_Face(face_);
  if (lib_) FT_Done_FreeType(lib_);
}

void MsgFontFace::PrepareLookup() {
  FcInit();
}

bool MsgFontFace::Open(std::string& error) {
  if (face_) return true;
  std::string path, family;
  if (!FindJapaneseFace(path, family)) {
    error =
        "メッセージ用のフォントが見つかりません: 日本語を表示できるフォント"
        "（fonts-ipafont-gothic の IPAGothic など）をインストールしてください";
    return false;
  }
  if (!lib_ && FT_Init_FreeType(&lib_) != 0) {
    lib_ = nullptr;
    error = "FreeType を初期化できません";
    return false;
  }
  if (FT_New_Face(lib_, path.c_str(), 0, &face_) != 0) {
    face_ = nullptr;
    error = "フォントを読み込めません: " + path;
    return false;
  }
  path_ = path;
  family_ = family;
  return true;
}

// The height is a cell height, as the game's font asks for: ascent plus
// descent. For the gothic faces the game was made with that is one em.
bool MsgFontFace::SetCellHeight(int cellHeight) {
  if (!face_ || cellHeight <= 0) return false;
  if (sizedFor_ == cellHeight) return true;
  FT_Size_RequestRec req{};
  req.type = FT_SIZE_REQUEST_TYPE_CELL;
  req.height = static_cast<FT_Long>(cellHeight) * 64;
  if (FT_Request_Size(face_, &req) != 0) return false;
  sizedFor_ = cellHeight;
  ascent_ = static_cast<int>((face_->size->metrics.ascender + 32) >> 6);
  return true;
}

int MsgFontFace::Ascent(int cellHeight) {
  return SetCellHeight(cellHeight) ? ascent_ : 0;
}

Glyph MsgFontFace::RenderGlyph(char32_t cp, int cellHeight) {
  Glyph g;
  if (!SetCellHeight(cellHeight)) return g;
  if (FT_Load_Char(face_, cp, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) return g;
  const FT_GlyphSlot slot = face_->glyph;
  g.Advance = static_cast<int>((slot->advance.x + 32) >> 6);
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.width == 0 || bm.rows == 0) return g;
  g.Left = slot->bitmap_left;
  g.Top = slot->bitmap_top;
  g.Width = static_cast<int>(bm.width);
  g.Height = static_cast<int>(bm.rows);
  g.Coverage.resize(static_cast<size_t>(g.Width) * g.Height);
  for (int r = 0; r < g.Height; ++r) {
    std::memcpy(g.Coverage.data() + static_cast<size_t>(r) * g.Width,
                bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch, g.Width);
  }
  // Grays other than 256 levels are stretched to 0..255.
  if (bm.num_grays != 256 && bm.num_grays > 1) {
    for (uint8_t& v : g.Coverage) v = static_cast<uint8_t>(v * 255 / (bm.num_grays - 1));
  }
  return g;
}

const Glyph& MsgFontFace::CachedGlyph(char32_t cp, int cellHeight) {
  if (cacheHeight_ != cellHeight) {
    cache_.clear();
    cacheHeight_ = cellHeight;
  }
  auto it = cache_.find(cp);
  if (it == cache_.end()) it = cache_.emplace(cp, RenderGlyph(cp, cellHeight)).first;
  return it->second;
}

}  // namespace torvane
