// TDebugWindow, the developer's window: the live input every tick, a dump of
// the variables, the message log and the call stack, any variable set by
// number, and the seen flags set or cleared wholesale. Its controls' state and
// buttons live here; the host mirrors them and forwards the typing and the
// clicks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/geometry.h"
#include "core/input_state.h"
#include "core/records.h"

namespace torvane {

class TDebugWindow {
 public:
  static constexpr const char* kCaption = "DebugWindow";
  static constexpr int kWidth = 395, kHeight = 203;
  // The screen point of its top-left corner.
  static constexpr Point kPlace{0, 0};
  static constexpr const char* kFontName = "ＭＳ Ｐゴシック";
  static constexpr int kFontPixels = 12;
  static constexpr const char* kButton1Caption = "取得";
  static constexpr const char* kButton2Caption = "奇数セット";
  static constexpr const char* kButton3Caption = "偶数セット";
  static constexpr const char* kButton4Caption = "リセット";
  static constexpr const char* kButton5Caption = "入力";
  static constexpr const char* kRadioButton1Caption = "F";
  static constexpr const char* kRadioButton2Caption = "S";
  static constexpr const char* kLabel3Caption = "フラグNo.";
  static constexpr const char* kLabel4Caption = "値";

  // `msgLog` is the message log, newest first from index 1; `logCursor` its
  // cursor. Both are read when the dump is taken.
  TDebugWindow(Records& records, std::span<const int32_t> msgLog, const int32_t& logCursor)
      : records_(records), msgLog_(msgLog), logCursor_(logCursor) {}

  // Every tick: the pointer over both windows, and the keys latched.
  void SetDebugInfo(const InputState& input);
  // Every 100 ms: the auto-advance time, into Label5.
  void SetAutoTimerLabel(int32_t autoTimer) { Label5 = std::to_string(autoTimer); }

  // "取得": the dump, line by line, into RichEdit1.
  void Button1Click();
  // "奇数セット", "偶数セット": every odd, or every even, graphic marked seen.
  void Button2Click();
  void Button3Click();
  // "リセット": no graphic seen.
  void Button4Click();
  // "入力": Edit2's value into the variable Edit1 names, of the array the
  // radio buttons choose; nothing happens unless the number is 1..512 and
  // the value fits 16 bits.
  void Button5Click();
  // The radio buttons form one group: choosing one clears the other.
  void SelectRadioButton2(bool sysVar) {
    RadioButton1 = !sysVar;
    RadioButton2 = sysVar;
  }

  // A text field's number as "入力" reads it: a decimal integer, 0 for any
  // other text. One too large for 32 bits is kept as the nearest 32-bit
  // value, so it can only fail the range check.
  static int64_t ReadNumber(const std::string& text);

  std::string Label1 = "Label1", Label2 = "Label2", Label5 = "Label5";
  std::vector<std::string> RichEdit1;
  // Counts the dumps, so a view redraws RichEdit1 only when it changed.
  int RichEdit1Revision = 0;
  bool RadioButton1 = true, RadioButton2 = false;
  std::string Edit1, Edit2;

 private:
  Records& records_;
  std::span<const int32_t> msgLog_;
  const int32_t& logCursor_;
};

}  // namespace torvane
