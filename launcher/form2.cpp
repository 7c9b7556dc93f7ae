#include "launcher/form2.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <cstdlib>
#include <cstring>

namespace torvane::launcher {

namespace {

// Qt never leaves a caption empty: it shows the program's name instead. On
// X the dialog's name properties are emptied once its window exists; nothing
// sets its title again afterwards.
void ClearCaption(QWidget& window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  for (const char* name : {"WM_NAME", "_NET_WM_NAME"}) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!atom) continue;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom->atom, XCB_ATOM_STRING, 8, 0,
                        nullptr);
    std::free(atom);
  }
  xcb_flush(connection);
}

}  // namespace

TForm2::TForm2() {
  // No caption at all.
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
  ClearCaption(*this);
  exec();
}

void TForm2::Button1Click() {
  close();
}

}  // namespace torvane::launcher
