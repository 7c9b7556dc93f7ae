#include "core/comment_form.h"

namespace torvane {

namespace {

bool IsHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}

bool IsLowSurrogate(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

void TCommentForm::Open(const uint16_t (&comment)[kCommentUnits]) {
  Text.clear();
  for (uint16_t unit : comment) {
    if (unit == 0) break;
    Text += static_cast<char16_t>(unit);
  }
  QueryResult = 0;
}

void TCommentForm::SetText(const std::u16string& text) {
  // Characters, not units: a pair of surrogates is one character.
  size_t end = 0;
  for (int chars = 0; end < text.size() && chars < kMaxLength; ++chars) {
    const bool pair =
        IsHighSurrogate(text[end]) && end + 1 < text.size() && IsLowSurrogate(text[end + 1]);
    end += pair ? 2 : 1;
  }
  Text = text.substr(0, end);
}

TCommentForm::Units TCommentForm::Comment() const {
  Units comment{};
  size_t n = 0;
  while (n < Text.size() && n < comment.size() && Text[n] != 0) ++n;
  // Half a character would show as garbage in every list.
  if (n > 0 && n < Text.size() && IsHighSurrogate(Text[n - 1])) --n;
  for (size_t i = 0; i < n; ++i) comment[i] = Text[i];
  return comment;
}

}  // namespace torvane
