#include "platform/qt/forms.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/layout.h"

namespace torvane {

namespace {

void FixedDialog(QWidget* w, const QString& caption, int width, int height) {
  w->setWindowTitle(caption);
  w->setFixedSize(width, height);
  w->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  w->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
}

}  // namespace

void CentreOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size = window->frameGeometry().size();
  window->move(area.center() - QPoint(size.width() / 2, size.height() / 2));
}

TForm2::TForm2() {
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setFixedSize(layout::kScreenWidth, layout::kMsgWinHeight);
}

TDebugWindow::TDebugWindow() {
  FixedDialog(this, "DebugWindow", 395, 203);
  move(0, 0);
}

TConfigForm::TConfigForm() {
  FixedDialog(this, "環境設定", 328, 294);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);
}

QueryFormView::QueryFormView() {
  FixedDialog(this, TQueryForm::kCaption, TQueryForm::kWidth, TQueryForm::kHeight);
  setModal(true);

  Label1 = new QLabel(this);
  Label1->setGeometry(12, 14, 249, 20);
  Label1->setAlignment(Qt::AlignCenter);
  QFont font = Label1->font();
  font.setPixelSize(16);
  Label1->setFont(font);

  Button1 = new QPushButton(TQueryForm::kButton1Caption, this);
  Button1->setGeometry(52, 46, 75, 25);
  Button1->setDefault(true);
  Button2 = new QPushButton(TQueryForm::kButton2Caption, this);
  Button2->setGeometry(146, 46, 75, 25);

  connect(Button1, &QPushButton::clicked, this, [this] {
    if (form_) form_->Button1Click();
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    if (form_) form_->Button2Click();
    reject();
  });
}

void QueryFormView::Run(TQueryForm& form, QWidget* mainWindow) {
  form_ = &form;
  Label1->setText(QString::fromStdString(form.Label1));
  if (form.CentreOnMainWindow && mainWindow) {
    const QRect main = mainWindow->frameGeometry();
    const QSize size = frameGeometry().size();
    move(main.left() + (main.width() - size.width()) / 2,
         main.top() + (main.height() - size.height()) / 2);
  } else {
    CentreOnScreen(this);
  }
  exec();
  form_ = nullptr;
}

CommentFormView::CommentFormView() {
  FixedDialog(this, TCommentForm::kCaption, TCommentForm::kWidth, TCommentForm::kHeight);
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  setModal(true);
  QFont font = this->font();
  font.setPixelSize(12);
  setFont(font);

  Edit1 = new QLineEdit(this);
  Edit1->setGeometry(8, 8, 289, 20);
  Edit1->setMaxLength(TCommentForm::kMaxLength);
  Button1 = new QPushButton(TCommentForm::kButton1Caption, this);
  Button1->setGeometry(144, 40, 75, 25);
  Button2 = new QPushButton(TCommentForm::kButton2Caption, this);
  Button2->setGeometry(224, 40, 75, 25);

  connect(Button1, &QPushButton::clicked, this, [this] {
    if (form_) {
      form_->SetEdit1(Edit1->text().toStdU16String());
      form_->Button1Click();
    }
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, [this] {
    if (form_) form_->Button2Click();
    reject();
  });
}

void CommentFormView::Run(TCommentForm& form, QPoint topLeft) {
  form_ = &form;
  Edit1->setText(QString::fromStdU16String(form.Edit1));
  Edit1->selectAll();
  Edit1->setFocus();
  move(topLeft);
  exec();
  form_ = nullptr;
}

}  // namespace torvane
