/*
 * Fills lines greedily with the pieces between ICU's line-break positions. Each piece is split
 * into content and the whitespace after it; content that does not fit closes the current line and
 * starts the next. The whitespace is held back and counted only when more content follows on the
 * same line. A piece too wide for a line of its own is cut by a second, character-level iterator.
 * Widths are plain sums of per-character advances, while positions are UTF-16 offsets into the
 * caller's text.
 */
#include "text/paragraph_layout.h"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <memory>

namespace torvane {

namespace {

// Space that ends a line and is not drawn there. The no-break spaces are not
// among them: they hold a word to the punctuation after it ("mot !").
bool IsTrailingSpace(UChar32 c) {
  if (c == 0x00A0 || c == 0x202F || c == 0x2007 || c == 0xFEFF) return false;
  // White_Space also covers \n and \r, so a line end stays out of a line's End and Width.
  return u_hasBinaryProperty(c, UCHAR_WHITE_SPACE) != 0;
}

UChar32 CodePointAt(std::u16string_view text, size_t& i) {
  // i moves past what was read, by two units for a surrogate pair; a lone surrogate comes back as
  // itself.
  UChar32 c = text[i++];
  if (U16_IS_LEAD(c) && i < text.size() && U16_IS_TRAIL(text[i])) {
    c = U16_GET_SUPPLEMENTARY(c, text[i]);
    ++i;
  }
  return c;
}

int Width(std::u16string_view text, size_t begin, size_t end, const GlyphMetrics& metrics) {
  int width = 0;
  for (size_t i = begin; i < end;)
    width += metrics.Advance(static_cast<char32_t>(CodePointAt(text, i)));
  return width;
}

// Where the spaces at the end of [begin, end) start.
size_t ContentEnd(std::u16string_view text, size_t begin, size_t end) {
  size_t contentEnd = begin;
  for (size_t i = begin; i < end;) {
    const UChar32 c = CodePointAt(text, i);
    // i is already past the character here, so "a b " gives 3: the inner space stays in the
    // content.
    if (!IsTrailingSpace(c)) contentEnd = i;
  }
  return contentEnd;
}

class Breaker {
 public:
  Breaker(const std::string& locale, UBreakIteratorType type, std::u16string_view text)
      : text_(false, reinterpret_cast<const UChar*>(text.data()),
              static_cast<int32_t>(text.size())) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc(locale.c_str());
    iter_.reset(type == UBRK_LINE ? icu::BreakIterator::createLineInstance(loc, status)
                                  : icu::BreakIterator::createCharacterInstance(loc, status));
    if (U_FAILURE(status)) iter_.reset();
    if (iter_) iter_->setText(text_);
  }
  bool ok() const { return iter_ != nullptr; }
  icu::BreakIterator& operator*() { return *iter_; }
  icu::BreakIterator* operator->() { return iter_.get(); }

 private:
  // Declared before iter_ so that it outlives it: the iterator reads this string in place.
  icu::UnicodeString text_;  // aliases the caller's text
  std::unique_ptr<icu::BreakIterator> iter_;
};

}  // namespace

int TextWidth(std::u16string_view text, const GlyphMetrics& metrics) {
  return Width(text, 0, text.size(), metrics);
}

std::vector<LaidLine> LayOutParagraph(std::u16string_view text, const std::string& locale,
                                      int widthPx, const GlyphMetrics& metrics) {
  std::vector<LaidLine> lines;
  if (text.empty()) return lines;
  const int limit = widthPx * 64;
  Breaker line(locale, UBRK_LINE, text);
  if (!line.ok()) return lines;

  LaidLine current;
  bool open = false;  // `current` holds at least one piece
  int spaces = 0;     // the width of the spaces after the line's last piece
  const auto finish = [&](size_t next) {
    lines.push_back(current);
    current = LaidLine{next, next, 0, false};
    open = false;
    spaces = 0;
  };

  int32_t pos = line->first();
  current.Begin = current.End = 0;
  for (int32_t next = line->next(); next != icu::BreakIterator::DONE;
       pos = next, next = line->next()) {
    const bool hard = line->getRuleStatus() >= UBRK_LINE_HARD;
    const size_t begin = static_cast<size_t>(pos), end = static_cast<size_t>(next);
    const size_t contentEnd = ContentEnd(text, begin, end);
    const int width = Width(text, begin, contentEnd, metrics);
    if (open && current.Width + spaces + width > limit) finish(begin);
    if (!open && width > limit) {
      // One word wider than a line: it is cut between characters, as many
      // on each line as fit, and every cut is reported.
      Breaker chars(locale, UBRK_CHARACTER, text.substr(0, contentEnd));
      size_t at = begin;
      int lineWidth = 0;
      // The view starts at the text's first unit, so the iterator's offsets need no shifting.
      int32_t c =
          chars.ok() ? chars->following(static_cast<int32_t>(begin)) : icu::BreakIterator::DONE;
      for (; c != icu::BreakIterator::DONE; c = chars->next()) {
        const int w = Width(text, at, static_cast<size_t>(c), metrics);
        // The test for lineWidth > 0 lets a character through even when it alone exceeds the
        // limit. With a limit of 640 and five characters of 256 each, the lines hold 2, 2 and 1
        // characters, the first two marked Forced.
        if (lineWidth > 0 && lineWidth + w > limit) {
          current.End = at;
          current.Width = lineWidth;
          current.Forced = true;
          open = true;
          finish(at);
          lineWidth = 0;
        }
        lineWidth += w;
        at = static_cast<size_t>(c);
      }
      current.End = contentEnd;
      current.Width = lineWidth;
      // The tail of the word stays open, so the next piece can still join it.
      open = true;
      spaces = Width(text, contentEnd, end, metrics);
    } else {
      if (!open) current.Begin = begin;
      // A piece without content still opens a line: "a\n\nb" gives three lines, the middle one
      // empty.
      if (contentEnd > begin || !open) {
        // With a limit of 640 and 128 for each character, "ab cd" takes 256 + 128 + 256 = 640 and
        // just fits.
        current.Width += (open ? spaces : 0) + width;
        current.End = contentEnd;
        spaces = 0;
      }
      open = true;
      spaces += Width(text, contentEnd, end, metrics);
    }
    if (hard && end < text.size()) finish(end);
  }
  if (open) lines.push_back(current);
  return lines;
}

}  // namespace torvane
