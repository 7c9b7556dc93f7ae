#include "launcher/form2.h"

#include <QGuiApplication>
#include <QScreen>

namespace torvane::launcher {

TForm2::TForm2() {
  // No caption of its own: the window system shows the application's title.
  setWindowTitle(QString());
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(240, 70);
  setModal(true);

  Label1 = new QLabel(kLabel1Caption, this);
  Label1->move(24, 16);
  Label1->adjustSize();

  Button1 = new QPushButton(kButton1Caption, this);
  Button1->setGeometry(80, 40, 75, 25);
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
}

void TForm2::Run() {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  exec();
}

void TForm2::Button1Click() {
  close();
}

}  // namespace torvane::launcher
