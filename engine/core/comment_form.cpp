#include "core/comment_form.h"

#include <cstring>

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
  Edit1.clear();
  for (uint16_t unit : comment) {
    if (unit == 0) break;
    Edit1 += static_cast<char16_t>(unit);
  }
  QueryResult = 0;
}

void TCommentForm::SetEdit1(const std::u16string& text) {
  // Characters, not units: a pair of surrogates is one character.
  size_t end = 0;
  for (int chars = 0; end < text.size() && chars < kMaxLength; ++chars) {
    const bool pair =
        IsHighSurrogate(text[end]) && end + 1 < text.size() && IsLowSurrogate(text[end + 1]);
    end += pair ? 2 : 1;
  }
  Edit1 = text.substr(0, end);
}

void TCommentForm::Button1Click() {
  uint16_t* comment = game_.SaveComment;
  std::memset(comment, 0, sizeof game_.SaveComment);
  size_t n = 0;
  while (n < Edit1.size() && n < static_cast<size_t>(kCommentUnits) && Edit1[n] != 0) ++n;
  // Half a character would show as garbage in every list.
  if (n > 0 && n < Edit1.size() && IsHighSurrogate(Edit1[n - 1])) --n;
  for (size_t i = 0; i < n; ++i) comment[i] = Edit1[i];
  QueryResult = 1;
}

}  // namespace torvane
