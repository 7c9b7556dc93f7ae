// TForm2: the dialog that says the game is not installed.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

namespace torvane::launcher {

class TForm2 : public QDialog {
 public:
  static constexpr const char* kLabel1Caption = "ゲームがインストールされていません。";
  static constexpr const char* kButton1Caption = "OK";

  TForm2();

  // Shows the dialog centred on the screen and returns once it is closed.
  void Run();

  QLabel* Label1;
  QPushButton* Button1;

 private:
  void Button1Click();
};

}  // namespace torvane::launcher
