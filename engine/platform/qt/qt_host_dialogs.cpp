// The Qt host's dialogs: the error box, the forms and the debug window, each made on first use.
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QSettings>
#include <QThread>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "core/errors.h"
#include "core/layout.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/start_trace.h"

namespace torvane {

template <typename View, typename... Args>
View* QtHost::Dialog(std::unique_ptr<View>& view, Args&... args) {
  if (!view && dialogsReady_ && main_) view = std::make_unique<View>(main_.get(), args...);
  return view.get();
}

void QtHost::ShowDebugWindow(TDebugWindow& form, bool visible) {
  // Made the first time it shows; it mirrors its form from then on.
  if (visible && !debugWindow_ && dialogsReady_) {
    debugWindow_ = std::make_unique<DebugWindowView>(form, events_);
  }
  if (debugWindow_) debugWindow_->setVisible(visible);
}

void QtHost::ShowError(const std::string& text, const std::string& detail) {
  // Every error goes to the log as well, where it outlives its box, with the
  // file it concerns.
  LogLine(ErrorLine(text, detail));
  // Nobody is there to answer a box any more.
  if (closingBySignal_) return;
  QMessageBox box(QMessageBox::NoIcon, "Torvane", QString::fromStdString(text), QMessageBox::Ok,
                  main_ && main_->isVisible() ? main_.get() : nullptr);
  const EventQueue::Modal modal(events_);
  box.exec();
}

void QtHost::ShowModal(TQueryForm& form) {
  // Closing by a signal: the form keeps its "キャンセル" answer.
  if (closingBySignal_) return;
  if (QueryFormView* view = Dialog(queryForm_)) {
    RunModal([&] { view->Run(form, main_.get()); });
  }
}

void QtHost::ShowModal(TCommentForm& form) {
  if (closingBySignal_ || !Dialog(commentForm_)) return;
  const QPoint topLeft = main_->ToGlobal(QPoint(TCommentForm::kPlace.X, TCommentForm::kPlace.Y));
  RunModal([&] { commentForm_->Run(form, topLeft); });
}

void QtHost::ShowModal(TConfigForm& form) {
  if (closingBySignal_ || !Dialog(configForm_, events_)) return;
  // The game goes on behind this dialog, and a tick cannot run inside
  // another: chosen during a tick's window events, it opens as that tick
  // ends.
  if (inTick_) {
    pendingConfig_ = &form;
    return;
  }
  RunConfig(form);
}

void QtHost::RunConfig(TConfigForm& form) {
  const QPoint topLeft = main_->ToGlobal(QPoint(TConfigForm::kPlace.X, TConfigForm::kPlace.Y));
  // Ticks and the sound timer run while it is up.
  const int depth = std::exchange(modalDepth_, 0);
  UpdateTimer();
  {
    const EventQueue::Modal modal(events_);
    configForm_->Run(form, topLeft);
  }
  modalDepth_ = depth;
  UpdateTimer();
}

std::string QtHost::MountTable() {
  std::ifstream in("/proc/self/mounts");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace torvane
