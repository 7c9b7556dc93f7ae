// The program's windows besides the main one. Each keeps the control names
// and captions the rest of the program refers to.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace torvane {

// The floating message window: borderless, always on top, 640x120.
class TForm2 : public QWidget {
 public:
  TForm2();
};

class TDebugWindow : public QWidget {
 public:
  TDebugWindow();
};

class TConfigForm : public QDialog {
 public:
  TConfigForm();
};

// The confirmation dialog: a question, "ＯＫ" and "キャンセル".
class TQueryForm : public QDialog {
 public:
  TQueryForm();
  // Shows the dialog modally, centred on the screen; 1 for "ＯＫ", 0 otherwise.
  int Ask(const QString& text);

  QLabel* Label1;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  int queryResult_ = 0;
};

class TCommentForm : public QDialog {
 public:
  TCommentForm();
};

// Places a window in the middle of the screen it is on.
void CentreOnScreen(QWidget* window);

}  // namespace torvane
