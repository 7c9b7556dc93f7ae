/*
 * Builds the Qt widgets for the debug window and three modal dialogs, and keeps them in step with
 * form objects that hold the actual state. The debug window is bound to one form for its whole
 * life and refreshed from outside through Mirror. The dialogs borrow a form only while Run is on
 * the stack: it sets form_, fills the widgets, blocks in exec and clears form_ again, which is why
 * their handlers test form_ first. User actions in the debug and settings windows go out as
 * events, while the query and comment dialogs call their form directly.
 */
#include "platform/qt/forms.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>
#include <map>
#include <string>

#include "core/layout.h"

namespace torvane {

namespace {

// Called from constructors, before the window is shown: changing a window flag on a visible widget
// makes Qt hide it.
void FixedDialog(QWidget* w, const QString& caption, int width, int height) {
  w->setWindowTitle(caption);
  w->setFixedSize(width, height);
  w->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  w->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
}

}  // namespace

QFont DialogFont(const char* face, int pixels) {
  // A face this desktop may lack, then the proportional gothic that stands
  // in for it; the default UI font would change every width in the dialog.
  QFont font;
  font.setFamilies({QString::fromUtf8(face), QStringLiteral("IPAPGothic")});
  // Sized in pixels, not points, so that text keeps its fit in the fixed pixel geometry whatever
  // the desktop's DPI.
  font.setPixelSize(pixels);
  return font;
}

// Centres within the area left free by panels and docks. For a free area of 1920x1080 at the
// origin, center() is (959, 539), so a 640x480 window goes to (639, 299). Without any screen the
// window stays where it is.
void CentreOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = window->frameGeometry().size();
  window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

// Keeps references to both arguments, so the form and the event target must outlive the widget.
// The controls are children of this widget, which deletes them with itself.
DebugWindowView::DebugWindowView(TDebugWindow& form, EventTarget& events)
    : form_(form), events_(events) {
  FixedDialog(this, TDebugWindow::kCaption, TDebugWindow::kWidth, TDebugWindow::kHeight);
  // Appearing beside the game, it leaves the keyboard with the game window.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(DialogFont(TDebugWindow::kFontName, TDebugWindow::kFontPixels));

  // Wide enough for the longest text each shows, 14 pixels high.
  const auto label = [this](const char* text, int x, int y, int width) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    l->setGeometry(x, y, width, 14);
    return l;
  };
  const auto button = [this](const char* caption, int x, int y) {
    auto* b = new QPushButton(QString::fromUtf8(caption), this);
    b->setGeometry(x, y, 57, 25);
    return b;
  };
  Label1 = label(form.PointerText.c_str(), 8, 8, 188);
  Label2 = label(form.KeysText.c_str(), 8, 24, 118);
  Label5 = label(form.AutoTimerText.c_str(), 128, 24, 68);
  Button2 = button(TDebugWindow::kButton2Caption, 200, 8);
  Button3 = button(TDebugWindow::kButton3Caption, 264, 8);
  Button4 = button(TDebugWindow::kButton4Caption, 328, 8);
  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setGeometry(8, 48, 377, 113);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Button1 = button(TDebugWindow::kButton1Caption, 8, 168);
  RadioButton1 = new QRadioButton(TDebugWindow::kRadioButton1Caption, this);
  RadioButton1->setGeometry(72, 168, 33, 17);
  RadioButton2 = new QRadioButton(TDebugWindow::kRadioButton2Caption, this);
  RadioButton2->setGeometry(72, 184, 33, 17);
  // Set before the toggled signal is connected below, so showing the initial choice sends no
  // DebugAction.
  RadioButton1->setChecked(form.GameVarsChosen);
  RadioButton2->setChecked(form.SysVarsChosen);
  Label3 = label(TDebugWindow::kLabel3Caption, 112, 176, 54);
  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(168, 168, 65, 20);
  Label4 = label(TDebugWindow::kLabel4Caption, 240, 176, 22);
  Edit2 = new QLineEdit(this);
  Edit2->setGeometry(264, 168, 57, 20);
  Button5 = button(TDebugWindow::kButton5Caption, 328, 168);

  // The text fields are the window's own until "入力" hands them over.
  connect(RadioButton2, &QRadioButton::toggled, this, [this](bool checked) {
    // One connection serves both radio buttons: they share a parent and so exclude each other, and
    // choosing RadioButton1 unchecks RadioButton2, which arrives here as false.
    events_.DebugAction(checked ? DebugButton::SysVars : DebugButton::GameVars);
  });
  connect(Button1, &QPushButton::clicked, this, [this] {
    events_.DebugAction(DebugButton::Dump);
    Mirror();
  });
  connect(Button2, &QPushButton::clicked, this,
          [this] { events_.DebugAction(DebugButton::MarkOdd); });
  connect(Button3, &QPushButton::clicked, this,
          [this] { events_.DebugAction(DebugButton::MarkEven); });
  connect(Button4, &QPushButton::clicked, this,
          [this] { events_.DebugAction(DebugButton::ClearSeen); });
  connect(Button5, &QPushButton::clicked, this, [this] {
    // The fields are read at the moment of the click; typing in them sends nothing.
    events_.DebugAction(DebugButton::SetVariable, Edit1->text().toStdString(),
                        Edit2->text().toStdString());
  });
  move(TDebugWindow::kPlace.X, TDebugWindow::kPlace.Y);
}

void DebugWindowView::Mirror() {
  // A hidden window is skipped before shownRevision_ is touched, so a dump made meanwhile still
  // appears at the first Mirror after the window is shown.
  if (!isVisible()) return;
  // setText repaints only when the text changed.
  Label1->setText(QString::fromStdString(form_.PointerText));
  Label2->setText(QString::fromStdString(form_.KeysText));
  Label5->setText(QString::fromStdString(form_.AutoTimerText));
  // The dump is refilled only when its revision moves on. Mirror runs again and again from the
  // host's timers, and setPlainText each time would throw away the user's scroll position and
  // selection.
  if (shownRevision_ != form_.DumpRevision) {
    shownRevision_ = form_.DumpRevision;
    QString text;
    for (const std::string& line : form_.DumpLines) text += QString::fromStdString(line) + '\n';
    RichEdit1->setPlainText(text);
  }
}

ConfigFormView::ConfigFormView(QWidget* owner, EventTarget& events)
    : QDialog(owner), events_(events) {
  FixedDialog(this, TConfigForm::kCaption, TConfigForm::kWidth, TConfigForm::kHeight);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);
  setFont(DialogFont(TConfigForm::kFontName, TConfigForm::kFontPixels));

  // Controls made so far, by name, so that later ones can find their parent. A parent must come
  // before its children in kControls, or at() throws; an empty Parent means the dialog itself.
  std::map<std::string, QWidget*> made;
  for (const TConfigForm::Control& c : TConfigForm::kControls) {
    QWidget* parent = *c.Parent ? made.at(c.Parent) : this;
    const QString caption = QString::fromUtf8(c.Caption);
    // Every Kind used in the table needs a case here, since w is used unconditionally after the
    // switch.
    QWidget* w = nullptr;
    switch (c.Type) {
      case TConfigForm::Kind::GroupBox:
        w = new QGroupBox(caption, parent);
        break;
      case TConfigForm::Kind::RadioButton:
        w = new QRadioButton(caption, parent);
        break;
      case TConfigForm::Kind::TrackBar: {
        auto* slider = new QSlider(Qt::Horizontal, parent);
        slider->setSingleStep(1);
        slider->setPageStep(1);
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(1);
        w = slider;
        break;
      }
      case TConfigForm::Kind::Label:
        w = new QLabel(caption, parent);
        break;
      case TConfigForm::Kind::Button:
        w = new QPushButton(caption, parent);
        break;
    }
    w->setObjectName(c.Name);
    // Qt takes this position relative to the parent widget, so a control inside a group box is
    // placed from the box's corner.
    w->setGeometry(c.Place.Left, c.Place.Top, c.Place.Width, c.Place.Height);
    // A label grows to its text from its top-left corner.
    if (c.Type == TConfigForm::Kind::Label) w->adjustSize();
    made[c.Name] = w;
  }
  // These casts are unchecked: the table's Kind for each name must match the type here. A name
  // missing from the table makes at() throw.
  RB_EffOn = static_cast<QRadioButton*>(made.at("RB_EffOn"));
  RB_EffOff = static_cast<QRadioButton*>(made.at("RB_EffOff"));
  RB_MsgNrml = static_cast<QRadioButton*>(made.at("RB_MsgNrml"));
  RB_MsgFast = static_cast<QRadioButton*>(made.at("RB_MsgFast"));
  MsgTime = static_cast<QSlider*>(made.at("MsgTime"));
  BgmVol = static_cast<QSlider*>(made.at("BgmVol"));
  VoiceVol = static_cast<QSlider*>(made.at("VoiceVol"));
  SeVol = static_cast<QSlider*>(made.at("SeVol"));
  Button1 = static_cast<QPushButton*>(made.at("Button1"));

  const auto click = [this](QRadioButton* button, Setting setting) {
    // Uses clicked, not toggled, because setChecked in Mirror emits toggled but not clicked; the
    // refresh therefore cannot send the setting again.
    connect(button, &QRadioButton::clicked, this, [this, setting] {
      if (form_) events_.SettingChanged(setting);
      Mirror();
    });
  };
  click(RB_EffOn, Setting::EffectsOn);
  click(RB_EffOff, Setting::EffectsOff);
  click(RB_MsgNrml, Setting::SpeedNormal);
  click(RB_MsgFast, Setting::SpeedFast);
  for (QSlider* slider : {MsgTime, BgmVol, VoiceVol, SeVol}) {
    // valueChanged also fires for changes made by code, so Mirror has to block it while it sets
    // the sliders.
    connect(slider, &QSlider::valueChanged, this, [this, slider](int v) { Moved(slider, v); });
  }
  connect(Button1, &QPushButton::clicked, this, [this] {
    // Sent before accept, while Run has not yet returned and form_ is still set.
    if (form_) events_.SettingChanged(Setting::Back);
    accept();
  });
}

// Any slider other than the first three counts as SeVol, so a new slider needs its own branch
// here. After the event, Mirror puts the slider where the form has it: the form's Position has the
// last word.
void ConfigFormView::Moved(QSlider* slider, int position) {
  if (!form_) return;
  const Setting setting = slider == MsgTime    ? Setting::AutoWait
                          : slider == BgmVol   ? Setting::BgmVolume
                          : slider == VoiceVol ? Setting::VoiceVolume
                                               : Setting::SeVolume;
  events_.SettingChanged(setting, position);
  Mirror();
}

void ConfigFormView::Mirror() {
  if (!form_) return;
  const std::pair<QRadioButton*, bool> radios[] = {{RB_EffOn, form_->RB_EffOn},
                                                   {RB_EffOff, form_->RB_EffOff},
                                                   {RB_MsgNrml, form_->RB_MsgNrml},
                                                   {RB_MsgFast, form_->RB_MsgFast}};
  for (const auto& [button, checked] : radios) {
    // Only the chosen button is set; Qt then unchecks its siblings under the same parent. Setting
    // false would do nothing, as Qt refuses to uncheck the current button of an exclusive group.
    if (checked) button->setChecked(true);
  }
  const std::pair<QSlider*, const TrackBar*> bars[] = {{MsgTime, &form_->MsgTime},
                                                       {BgmVol, &form_->BgmVol},
                                                       {VoiceVol, &form_->VoiceVol},
                                                       {SeVol, &form_->SeVol}};
  for (const auto& [slider, bar] : bars) {
    // Holds back valueChanged for this slider until the end of the loop body; otherwise setRange
    // or setValue would call Moved, which sends a SettingChanged nobody asked for and calls Mirror
    // again.
    const QSignalBlocker quiet(slider);
    // The range goes first because setValue clamps to it: with Qt's default range of 0 to 99, a
    // Position of 150 would end up as 99.
    slider->setRange(bar->Min, bar->Max);
    slider->setValue(bar->Position);
  }
}

// Blocks in exec's nested event loop until the dialog closes. form_ must be set before Mirror,
// which does nothing without it, and is cleared afterwards so that no handler reaches a form whose
// caller has moved on.
void ConfigFormView::Run(TConfigForm& form, QPoint topLeft) {
  form_ = &form;
  Mirror();
  move(topLeft);
  exec();
  form_ = nullptr;
}

QueryFormView::QueryFormView(QWidget* owner) : QDialog(owner) {
  FixedDialog(this, TQueryForm::kCaption, TQueryForm::kWidth, TQueryForm::kHeight);
  setModal(true);

  Label1 = new QLabel(this);
  Label1->setGeometry(12, 14, 249, 20);
  Label1->setAlignment(Qt::AlignCenter);
  QFont font = Label1->font();
  // Changes only the size of the label's inherited font; this dialog does not use DialogFont.
  font.setPixelSize(16);
  Label1->setFont(font);

  Button1 = new QPushButton(TQueryForm::kButton1Caption, this);
  Button1->setGeometry(52, 46, 75, 25);
  // Makes Enter press this button.
  Button1->setDefault(true);
  Button2 = new QPushButton(TQueryForm::kButton2Caption, this);
  Button2->setGeometry(146, 46, 75, 25);

  connect(Button1, &QPushButton::clicked, this, [this] {
    // The form gets the answer before accept ends exec, so it is in place when Run returns.
    if (form_) form_->Ok();
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    if (form_) form_->Cancel();
    reject();
  });
}

// Only the two buttons report to the form. A reject from elsewhere, such as QtHost::CloseBySignal,
// ends exec with neither Ok nor Cancel called.
void QueryFormView::Run(TQueryForm& form, QWidget* mainWindow) {
  form_ = &form;
  Label1->setText(QString::fromStdString(form.Question));
  if (form.CentreOnMainWindow && mainWindow) {
    const QRect main = mainWindow->frameGeometry();
    const QSize size = frameGeometry().size();
    // Half the difference in size is added to the main window's corner: with its left edge at 100,
    // a width of 640 and a dialog 240 wide, the dialog starts at 100 + 200 = 300.
    move(main.left() + (main.width() - size.width()) / 2,
         main.top() + (main.height() - size.height()) / 2);
  } else {
    CentreOnScreen(this);
  }
  exec();
  form_ = nullptr;
}

CommentFormView::CommentFormView(QWidget* owner) : QDialog(owner) {
  FixedDialog(this, TCommentForm::kCaption, TCommentForm::kWidth, TCommentForm::kHeight);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);
  setFont(DialogFont(TCommentForm::kFontName, TCommentForm::kFontPixels));

  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(8, 8, 289, 20);
  // Limits typing and also cuts a longer text that Run puts in.
  Edit1->setMaxLength(TCommentForm::kMaxLength);
  Button1 = new QPushButton(TCommentForm::kButton1Caption, this);
  Button1->setGeometry(144, 40, 75, 25);
  Button2 = new QPushButton(TCommentForm::kButton2Caption, this);
  Button2->setGeometry(224, 40, 75, 25);

  connect(Button1, &QPushButton::clicked, this, [this] {
    if (form_) {
      // The text must reach the form before Accept is called on it. Cancelling leaves the form's
      // Text as it was, since edits live only in Edit1 until here.
      form_->SetText(Edit1->text().toStdU16String());
      form_->Accept();
    }
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    if (form_) form_->Cancel();
    reject();
  });
}

void CommentFormView::Run(TCommentForm& form, QPoint topLeft) {
  form_ = &form;
  Edit1->setText(QString::fromStdU16String(form.Text));
  // With the old comment selected and focused, the first key typed replaces it.
  Edit1->selectAll();
  Edit1->setFocus();
  move(topLeft);
  exec();
  form_ = nullptr;
}

}  // namespace torvane
