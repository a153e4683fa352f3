// The platform pane's own context menu (its items, texts in the user's
// language, shortcut hints and icons), borrowed for a pane of another kind:
// each item is cut from an empty platform pane and bound to the owner.
#pragma once

#include <functional>
#include <span>

class QMenu;
class QWidget;

namespace ui {

struct BorrowedItem {
  const char* name;  // the platform pane's object name of the item: "edit-undo", "select-all" ...
  bool enabled;
  std::function<void()> act;
};

// The menu, owned by the caller and parented to owner; items not named in
// items are left out.
QMenu* borrowed_text_menu(QWidget* owner, std::span<const BorrowedItem> items);

}  // namespace ui
