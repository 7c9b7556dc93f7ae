// TCommentForm, the save-comment dialog: an edit box with the slot's comment,
// "セーブ" and "中止". Its state and buttons live here; the host shows it
// modally and forwards the typing and the clicks. It holds the comment the
// player typed until the save takes it; it never touches the game itself.
#pragma once

#include <array>
#include <string>

#include "core/geometry.h"
#include "core/records.h"

namespace torvane {

class TCommentForm {
 public:
  static constexpr const char* kCaption = "セーブコメント";
  static constexpr const char* kButton1Caption = "セーブ";
  static constexpr const char* kButton2Caption = "中止";
  static constexpr int kWidth = 308, kHeight = 72;
  static constexpr const char* kFontName = "ＭＳ Ｐゴシック";
  static constexpr int kFontPixels = 12;
  // Edit1 takes at most this many characters.
  static constexpr int kMaxLength = 24;
  // The main window's client point where the dialog's top-left corner goes.
  static constexpr Point kPlace{166, 204};

  // A comment as a slot file holds it: zero-filled UTF-16 units.
  using Units = std::array<uint16_t, kCommentUnits>;

  // The text of the edit box (Edit1), in UTF-16.
  std::u16string Text;
  // 1 after "セーブ"; 0 after "中止" or when the dialog closed any other way.
  int QueryResult = 0;

  // Fills the edit box with a slot's comment: its units up to the first zero
  // unit.
  void Open(const uint16_t (&comment)[kCommentUnits]);
  // What typing leaves in the edit box: the text, cut to kMaxLength
  // characters.
  void SetText(const std::u16string& text);
  // "セーブ" (Button1Click): the text is the answer.
  void Accept() { QueryResult = 1; }
  // "中止" (Button2Click): no answer.
  void Cancel() { QueryResult = 0; }
  // The text as the comment field holds it: cut to its 13 units, never
  // between the two halves of a character.
  Units Comment() const;
};

}  // namespace torvane
