// TForm1: the launcher's splash, which looks for the game half a second
// after it appeared and either starts the engine or says that the game is
// not installed; either way the launcher then ends.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <string>
#include <vector>

#include "launcher/form2.h"

namespace torvane::launcher {

class TForm1 : public QWidget {
 public:
  static constexpr const char* kCaption = "Torvane";
  static constexpr const char* kLabel1Caption = "Torvaneを起動します。";

  explicit TForm1(TForm2& form2);

  QFrame* Panel1;
  QLabel* Label1;
  QTimer* Timer1;

 private:
  void FormCreate();
  void Timer1Timer();

  TForm2& form2_;
};

// The game directory the installer recorded: the value Path of the system
// settings of QUELLAN/Torvane, empty when there is none.
std::string ReadInstallPath();
// The game directories to try, in order: the one recorded beside this
// launcher's own install, then the system settings' one.
std::vector<std::string> ReadInstallPaths();

}  // namespace torvane::launcher
