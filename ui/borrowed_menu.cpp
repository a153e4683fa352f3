/*
 * Takes the menu from a short-lived text pane, hands it to the owner before that pane dies, and
 * rebinds the wanted items.
 */
#include "borrowed_menu.h"

#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>

#include <algorithm>

namespace ui {

QMenu* borrowed_text_menu(QWidget* owner, std::span<const BorrowedItem> items) {
  QPlainTextEdit lender;
  QMenu* menu = lender.createStandardContextMenu();
  // Passing the window flags keeps the menu a popup; setParent without them would make it a plain
  // child.
  menu->setParent(owner, menu->windowFlags());
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    action->disconnect();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [action](const BorrowedItem& i) { return action->objectName() == QLatin1String(i.name); });
    if (item == items.end()) {
      menu->removeAction(action);
      continue;
    }
    action->setEnabled(item->enabled);
    QObject::connect(action, &QAction::triggered, owner, item->act);
  }
  return menu;
}

}  // namespace ui
