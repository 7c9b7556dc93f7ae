// A translated page laid out as a paragraph for its language: ICU finds
// where a line may break (spaces, hyphens, and the rules that keep closing
// punctuation off the start of a Japanese or Chinese line), and each line
// takes as many pieces as fit the width at the font's advances.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace torvane {

// The advance of a character at one pixel size, in 1/64 pixel.
class GlyphMetrics {
 public:
  virtual ~GlyphMetrics() = default;
  virtual int Advance(char32_t c) const = 0;
};

// One line of a paragraph: the UTF-16 units [Begin, End) of the text, without
// the spaces and line end after it, and its width in 1/64 pixel. Forced marks
// a line that ends inside a word because the word alone is wider than a line.
struct LaidLine {
  size_t Begin = 0, End = 0;
  int Width = 0;
  bool Forced = false;
  bool operator==(const LaidLine&) const = default;
};

// Lays `text` out in lines at most `widthPx` wide, breaking where `locale`'s
// rules allow ("en", "de", "fr", "ko", "zh-CN", …). A line end in the text
// ("\n") always ends a line; an empty text is no lines.
std::vector<LaidLine> LayOutParagraph(std::u16string_view text, const std::string& locale,
                                      int widthPx, const GlyphMetrics& metrics);

// The width of `text` on one line, in 1/64 pixel.
int TextWidth(std::u16string_view text, const GlyphMetrics& metrics);

}  // namespace torvane
