// TQueryForm, the confirmation dialog: a question with "ＯＫ" and "キャンセル".
// Its state and buttons live here; the host shows it modally and forwards the
// clicks.
#pragma once

#include <string>

namespace torvane {

class TQueryForm {
 public:
  static constexpr const char* kCaption = "確認";
  static constexpr const char* kButton1Caption = "ＯＫ";
  static constexpr const char* kButton2Caption = "キャンセル";
  static constexpr int kWidth = 273, kHeight = 82;

  // The question shown in Label1.
  std::string Label1;
  // Where the dialog appears: centred on the screen, or on the main window.
  bool CentreOnMainWindow = false;
  // 1 after "ＯＫ"; 0 after "キャンセル" or when the dialog closed any other way.
  int QueryResult = 0;

  // Prepares the dialog for a question; the host then runs it.
  void Open(const std::string& question, bool centreOnMainWindow = false) {
    Label1 = question;
    CentreOnMainWindow = centreOnMainWindow;
    QueryResult = 0;
  }
  void Button1Click() { QueryResult = 1; }
  void Button2Click() { QueryResult = 0; }
};

}  // namespace torvane
