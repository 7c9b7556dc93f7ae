// The program's windows besides the main one. Each keeps the control names
// and captions the rest of the program refers to.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QWidget>

#include "core/comment_form.h"
#include "core/config_form.h"
#include "core/debug_window.h"
#include "core/events.h"
#include "core/query_form.h"

namespace torvane {

// The debug window's widget: shows a TDebugWindow's controls, hands it the
// typed text and the radio choice, and forwards its buttons.
class DebugWindowView : public QWidget {
 public:
  // Shows `form`; its buttons go to the engine as events through `events`.
  DebugWindowView(TDebugWindow& form, EventTarget& events);
  // Shows what the form holds now; the labels change every tick.
  void Mirror();

  QLabel *Label1, *Label2, *Label3, *Label4, *Label5;
  QPushButton *Button1, *Button2, *Button3, *Button4, *Button5;
  QPlainTextEdit* RichEdit1;
  QRadioButton *RadioButton1, *RadioButton2;
  QLineEdit *Edit1, *Edit2;

 private:
  TDebugWindow& form_;
  EventTarget& events_;
  int shownRevision_ = 0;
};

// The settings dialog's widget: built from the form's table of controls,
// mirrors its state and sends every click and slider move to the engine as
// an event, which runs the form's handler.
class ConfigFormView : public QDialog {
 public:
  // `owner`: the main window, which the window manager keeps the dialog
  // above, full screen or not; it outlives the dialog.
  ConfigFormView(QWidget* owner, EventTarget& events);
  // Shows the form (its show event has run) modally with its top-left
  // corner at `topLeft` on the screen until "戻る" or the close box.
  void Run(TConfigForm& form, QPoint topLeft);

  QRadioButton *RB_EffOn, *RB_EffOff, *RB_MsgNrml, *RB_MsgFast;
  QSlider *MsgTime, *BgmVol, *VoiceVol, *SeVol;
  QPushButton* Button1;

 private:
  // Shows the form's state without running any handler again.
  void Mirror();
  void Moved(QSlider* slider, int position);

  TConfigForm* form_ = nullptr;
  EventTarget& events_;
};

// The confirmation dialog's widget: shows a TQueryForm and forwards its
// buttons to it.
class QueryFormView : public QDialog {
 public:
  explicit QueryFormView(QWidget* owner);
  // Shows the form modally, centred on the screen or on `mainWindow` as the
  // form asks, until a button or the window system closes it.
  void Run(TQueryForm& form, QWidget* mainWindow);

  QLabel* Label1;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  TQueryForm* form_ = nullptr;
};

// The save-comment dialog's widget: shows a TCommentForm, hands it the typed
// text and forwards its buttons.
class CommentFormView : public QDialog {
 public:
  explicit CommentFormView(QWidget* owner);
  // Shows the form modally with its top-left corner at `topLeft` on the
  // screen, until a button or the window system closes it.
  void Run(TCommentForm& form, QPoint topLeft);

  QLineEdit* Edit1;
  QPushButton* Button1;
  QPushButton* Button2;

 private:
  TCommentForm* form_ = nullptr;
};

// The dialogs' font: `face` at `pixels`, or the proportional IPA gothic
// where the desktop has no such face.
QFont DialogFont(const char* face, int pixels);

// Places a window in the middle of the screen it is on.
void CentreOnScreen(QWidget* window);

}  // namespace torvane
