// The pop-up menus: the engine names menus and items by id, the host owns the
// widgets and their captions.
#pragma once

namespace torvane {

// The menu a right click on the main window opens.
enum class PopupMenu { None, Game, TitleLoad };

// The items of the game menu, in display order.
enum class MenuItem { N2, N3, N4, N1, N14, pm1Save, pm1Load, N13, N9, N11, N12 };

class MenuHost {
 public:
  virtual ~MenuHost() = default;
  virtual void AttachMenu(PopupMenu menu) = 0;
  virtual void SetMenuChecked(MenuItem item, bool checked) = 0;
};

}  // namespace torvane
