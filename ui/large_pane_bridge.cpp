/*
 * Turns the pane's edits and moves into Qt accessibility events. Edits are told at once, and the
 * store must already hold the inserted text; moves are compared with the caret and anchor last
 * told, and sent only if they differ or are forced. That pair is kept up even while no one
 * listens, so a later listener hears only new changes.
 */
#include "large_pane_bridge.h"

#include <QAccessible>

#include "program.h"

namespace ui {

std::string AccessibilityBridge::text_to_tell() const {
  return QAccessible::isActive() && store_.size() <= kToldText ? store_.text(0, store_.size()) : std::string();
}

void AccessibilityBridge::tell_edit(std::size_t offset, std::size_t removed_size, std::string_view removed,
                                    std::size_t inserted) {
  if (!QAccessible::isActive() || (removed_size == 0 && inserted == 0)) return;
  const auto at = static_cast<int>(offset);
  // Tested before any text is converted, so a large edit costs no copy. The limit is 1048576
  // characters for either side.
  if (removed_size > kToldText || inserted > kToldText) {
    QAccessibleTextUpdateEvent changed(pane_, at, QString(), QString());
    QAccessible::updateAccessibility(&changed);
    return;
  }
  const QString gone = from_cp1251(removed), added = from_cp1251(store_.text(offset, inserted));
  if (removed_size == 0) {
    QAccessibleTextInsertEvent event(pane_, at, added);
    QAccessible::updateAccessibility(&event);
  } else if (inserted == 0) {
    QAccessibleTextRemoveEvent event(pane_, at, gone);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(pane_, at, gone, added);
    QAccessible::updateAccessibility(&event);
  }
}

void AccessibilityBridge::tell_text_replaced(std::size_t old_size, std::string_view old) {
  // Two calls, so that a removal and an insertion are told instead of one update; an empty side is
  // skipped by tell_edit.
  tell_edit(0, old_size, old, 0);
  tell_edit(0, 0, {}, store_.size());
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent none(pane_, -1, -1);
    QAccessible::updateAccessibility(&none);
    QAccessibleTextCursorEvent start(pane_, 0);
    QAccessible::updateAccessibility(&start);
  }
  told_caret_ = told_anchor_ = 0;
}

void AccessibilityBridge::tell_moves(std::size_t caret, std::size_t anchor) {
  const bool moved = force_caret_ || caret != told_caret_;
  const bool had = told_caret_ != told_anchor_, has = caret != anchor;
  // A bare caret move is no selection change, but with a selection it moves one end. Going from
  // caret 5, anchor 2 to 5, 5 tells the selection only.
  const bool changed = force_selection_ || had != has || (has && (moved || anchor != told_anchor_));
  const bool selection_first = selection_first_;
  told_caret_ = caret;
  told_anchor_ = anchor;
  // Cleared before the return below, so that a forced event does not linger until someone listens.
  force_caret_ = force_selection_ = selection_first_ = false;
  if (!QAccessible::isActive()) return;
  // As the platform pane's selection event: from the anchor to the caret.
  QAccessibleTextSelectionEvent selection(pane_, static_cast<int>(anchor), static_cast<int>(caret));
  QAccessibleTextCursorEvent moved_to(pane_, static_cast<int>(caret));
  if (changed && selection_first) QAccessible::updateAccessibility(&selection);
  if (moved) QAccessible::updateAccessibility(&moved_to);
  if (changed && !selection_first) QAccessible::updateAccessibility(&selection);
}

void AccessibilityBridge::all_selected(std::size_t caret, std::size_t anchor) {
  if (told_caret_ != told_anchor_ || caret != anchor) force_selection_ = true;
  // Makes the next tell_moves find the caret unmoved, so this must come before it.
  told_caret_ = caret;
}

}  // namespace ui
