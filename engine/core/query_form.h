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

  // The question its label (Label1) shows.
  std::string Question;
  // Where the dialog appears: centred on the screen, or on the main window.
  bool CentreOnMainWindow = false;
  // 1 after "ＯＫ"; 0 after "キャンセル" or when the dialog closed any other way.
  int QueryResult = 0;

  // Prepares the dialog for a question; the host then runs it.
  void Open(const std::string& question, bool centreOnMainWindow = false) {
    Question = question;
    CentreOnMainWindow = centreOnMainWindow;
    QueryResult = 0;
  }
  // "ＯＫ" (Button1Click) and "キャンセル" (Button2Click).
  void Ok() { QueryResult = 1; }
  void Cancel() { QueryResult = 0; }
};

}  // namespace torvane
