// The Qt host's menus: the game menu, the slot lists and the title's load menu, made once and shown
// modally.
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

namespace {

// The slot lists' pictures as large as the screen allows while the 30 items
// still fit on it: at least the usual icon size, at most half the picture.
class SlotMenuStyle : public QProxyStyle {
 public:
  static constexpr int kRowMargin = 8;
  static constexpr int kLargestSide = 80;
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    const int usual = QProxyStyle::pixelMetric(metric, option, widget);
    if (metric != PM_SmallIconSize) return usual;
    const QScreen* screen = widget ? widget->screen() : QGuiApplication::primaryScreen();
    if (!screen) return usual;
    const int row = screen->availableGeometry().height() / (kSlotItemCount + 1);
    return std::clamp(row - kRowMargin, usual, std::max(usual, kLargestSide));
  }
};

// A caption as written: "&" would otherwise mark an access key and a tab
// would start a shortcut text.
QString MenuText(const std::string& caption) {
  QString text = QString::fromStdString(caption);
  text.replace('&', "&&");
  text.replace('\t', ' ');
  return text;
}

// What an action stands for: a game menu item, or a slot item of a list.
constexpr int kSlotListBase = 1000;
int SlotData(SlotList list, int slot) {
  return kSlotListBase * static_cast<int>(list) + slot;
}

}  // namespace

void QtHost::CreateMenus(const std::vector<MenuItemInfo>& items) {
  const auto addSlots = [this](QMenu* menu, SlotList list) {
    for (int slot = 1; slot <= kSlotItemCount; ++slot) {
      QAction* action = menu->addAction(MenuText(kEmptySlotCaption));
      action->setCheckable(true);
      action->setData(SlotData(list, slot));
      slotActions_[{list, slot}] = action;
    }
    slotMenus_[list] = menu;
  };
  gameMenu_ = std::make_unique<QMenu>();
  QObject::connect(gameMenu_.get(), &QMenu::aboutToShow,
                   [this] { events_.MenuOpening(PopupMenu::Game); });
  for (const MenuItemInfo& info : items) {
    if (info.Separator) {
      menuActions_[info.Item] = gameMenu_->addSeparator();
    } else if (info.Slots != SlotList::None) {
      QMenu* submenu = gameMenu_->addMenu(MenuText(info.Caption));
      const SlotList list = info.Slots;
      QObject::connect(submenu, &QMenu::aboutToShow,
                       [this, list] { events_.SlotListOpening(list); });
      addSlots(submenu, list);
      menuActions_[info.Item] = submenu->menuAction();
    } else {
      QAction* action = gameMenu_->addAction(MenuText(info.Caption));
      action->setCheckable(info.Checkable);
      action->setData(static_cast<int>(info.Item));
      menuActions_[info.Item] = action;
    }
  }
  titleLoadMenu_ = std::make_unique<QMenu>();
  QObject::connect(titleLoadMenu_.get(), &QMenu::aboutToShow,
                   [this] { events_.MenuOpening(PopupMenu::TitleLoad); });
  addSlots(titleLoadMenu_.get(), SlotList::TitleLoad);
}

void QtHost::SetMenuChecked(MenuItem item, bool checked) {
  if (auto it = menuActions_.find(item); it != menuActions_.end()) it->second->setChecked(checked);
}

void QtHost::SetMenuEnabled(MenuItem item, bool enabled) {
  // A waiting page sets the same state every tick. The menus' actions are
  // never hidden nor grouped, so isEnabled is the state last asked for.
  if (auto it = menuActions_.find(item);
      it != menuActions_.end() && it->second->isEnabled() != enabled) {
    it->second->setEnabled(enabled);
  }
}

void QtHost::SetMenuCaption(MenuItem item, const std::string& caption) {
  if (auto it = menuActions_.find(item); it != menuActions_.end()) {
    it->second->setText(MenuText(caption));
  }
}

void QtHost::SetSlotItem(SlotList list, int slot, const std::string& caption, bool enabled) {
  if (auto it = slotActions_.find({list, slot}); it != slotActions_.end()) {
    it->second->setText(MenuText(caption));
    it->second->setEnabled(enabled);
  }
}

void QtHost::SetSlotChecked(SlotList list, int slot, bool checked) {
  if (auto it = slotActions_.find({list, slot}); it != slotActions_.end()) {
    it->second->setChecked(checked);
  }
}

void QtHost::SetSlotPicture(SlotList list, int slot, PixelView picture) {
  const auto it = slotActions_.find({list, slot});
  if (it == slotActions_.end()) return;
  if (picture.Width() <= 0 || picture.Height() <= 0) {
    it->second->setIcon(QIcon());
    return;
  }
  const QImage::Format format =
      picture.Format() == PixelFormat::Bgr24 ? QImage::Format_BGR888 : QImage::Format_RGB32;
  // Copied: the pixels are only lent for this call.
  const QImage image =
      QImage(picture.Row(0), picture.Width(), picture.Height(), picture.Stride(), format).copy();
  it->second->setIcon(QIcon(QPixmap::fromImage(image)));
  QMenu* menu = slotMenus_[list];
  if (!slotMenuStyle_) slotMenuStyle_ = std::make_unique<SlotMenuStyle>();
  if (menu && menu->style() != slotMenuStyle_.get()) menu->setStyle(slotMenuStyle_.get());
}

QMenu* QtHost::MenuOf(PopupMenu menu) {
  switch (menu) {
    case PopupMenu::Game:
      return gameMenu_.get();
    case PopupMenu::TitleLoad:
      return titleLoadMenu_.get();
    case PopupMenu::None:
      break;
  }
  return nullptr;
}

void QtHost::ExecMenu(QMenu* menu, QPoint global) {
  if (!menu || closingBySignal_) return;
  QAction* chosen = nullptr;
  RunModal([&] { chosen = menu->exec(global); });
  // The handler runs once the menu has closed, as a choice's command does.
  if (!chosen || engine_->Closed() || closingBySignal_) return;
  bool ok = false;
  const int data = chosen->data().toInt(&ok);
  if (!ok) return;
  if (data >= kSlotListBase) {
    const auto list = static_cast<SlotList>(data / kSlotListBase);
    RunModal([&] { events_.SlotPicked(list, data % kSlotListBase); });
  } else {
    RunModal([&] { events_.MenuPicked(static_cast<MenuItem>(data)); });
  }
}

void QtHost::OpenAttachedMenu(QPoint global) {
  ExecMenu(MenuOf(attachedMenu_), global);
}

void QtHost::PopupMenuAt(PopupMenu menu, Point clientPoint) {
  if (!main_) return;
  ExecMenu(MenuOf(menu), main_->ToGlobal(QPoint(clientPoint.X, clientPoint.Y)));
}

}  // namespace torvane
