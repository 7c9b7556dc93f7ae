// TCommentForm, the save-comment dialog: an edit box with the slot's comment,
// "セーブ" and "中止". Its state and buttons live here; the host shows it
// modally and forwards the typing and the clicks.
#pragma once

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

  explicit TCommentForm(GameStateRecord& game) : game_(game) {}

  // The text of Edit1, in UTF-16.
  std::u16string Edit1;
  // 1 after "セーブ"; 0 after "中止" or when the dialog closed any other way.
  int QueryResult = 0;

  // Fills Edit1 with a slot's comment: its units up to the first zero unit.
  void Open(const uint16_t (&comment)[kCommentUnits]);
  // What typing leaves in Edit1: the text, cut to kMaxLength characters.
  void SetEdit1(const std::u16string& text);
  // "セーブ": Edit1 becomes the live game's comment, cut to the field's 13
  // units (never between the two halves of a character).
  void Button1Click();
  // "中止": the live comment stays as it was.
  void Button2Click() { QueryResult = 0; }

 private:
  GameStateRecord& game_;
};

}  // namespace torvane
