// TDebugWindow, the developer's window: the live input every tick, a dump of
// the variables, the message log and the call stack, any variable set by
// number, and the seen flags set or cleared wholesale. Its controls' state and
// buttons live here; the host mirrors them and forwards the typing and the
// clicks.
#pragma once

#include <cstdint>
#include <optional>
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
  // Every 100 ms: the auto-advance time.
  void SetAutoTimerLabel(int32_t autoTimer) { AutoTimerText = std::to_string(autoTimer); }

  // "取得" (Button1Click): the dump, line by line, into DumpLines.
  void Dump();
  // "奇数セット", "偶数セット" (Button2Click, Button3Click): every odd, or
  // every even, graphic marked seen.
  void MarkOddGraphicsSeen();
  void MarkEvenGraphicsSeen();
  // "リセット" (Button4Click): no graphic seen.
  void ClearGraphicsSeen();
  // "入力" (Button5Click): VariableValue into the variable VariableNumber
  // names, of the array the radio buttons choose; nothing happens unless the
  // number is 1..512 and the value fits 16 bits.
  void SetVariable();
  // The radio buttons "F" and "S" form one group: choosing one clears the
  // other.
  void ChooseSysVars(bool sysVars) {
    GameVarsChosen = !sysVars;
    SysVarsChosen = sysVars;
  }

  // A text field's number as "入力" reads it: a decimal integer, 0 for any
  // other text. One too large for 32 bits is kept as the nearest 32-bit
  // value, so it can only fail the range check.
  static int64_t ReadNumber(const std::string& text);

  // The labels' texts: the pointer (Label1), the keys (Label2) and the
  // auto-advance time (Label5).
  std::string PointerText = "Label1", KeysText = "Label2", AutoTimerText = "Label5";
  // The dump shown in the text box (RichEdit1).
  std::vector<std::string> DumpLines;
  // Counts the dumps, so a view redraws the text box only when it changed.
  int DumpRevision = 0;
  // The radio buttons (RadioButton1, RadioButton2): which variables
  // SetVariable sets, the game's or the system's.
  bool GameVarsChosen = true, SysVarsChosen = false;
  // The two text fields (Edit1, Edit2): the variable's number and its value.
  std::string VariableNumber, VariableValue;

 private:
  // What the labels were last made from: most ticks change none of it.
  struct Shown {
    Point Main, Float;
    bool Return, Ctrl, Space, Up, Down;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> shown_;
  Records& records_;
  std::span<const int32_t> msgLog_;
  const int32_t& logCursor_;
};

}  // namespace torvane
