/*
 * Keeps edits on an undo and a redo stack; taking one back applies its reverse to the store and
 * pushes that on to the other stack. Inserted text is read from the store only then, so every
 * change to the store must be recorded here, in order, or the offsets no longer fit.
 */
#include "large_pane_history.h"

#include <utility>

namespace ui {

void PaneHistory::clear() {
  undo_.clear();
  redo_.clear();
}

bool PaneHistory::joins_last(Key key, std::size_t from, std::size_t to, std::size_t inserted) const {
  if (key == Key::None || undo_.empty() || undo_.back().key != key) return false;
  const Edit& last = undo_.back();
  switch (key) {
    // Typing 2 characters at 4 ends at 6, so the next joins at 6. Backspace joins where its range
    // ends at the last offset, Delete where it starts there.
    case Key::Typed: return from == to && last.offset + last.inserted == from;
    case Key::Backspace: return inserted == 0 && to == last.offset;
    case Key::Delete: return inserted == 0 && from == last.offset;
    case Key::None: break;
  }
  return false;
}

void PaneHistory::edited(std::size_t offset, std::string removed, std::size_t inserted, Key key) {
  if (joins_last(key, offset, offset + removed.size(), inserted)) {
    Edit& last = undo_.back();
    last.inserted += inserted;
    if (key == Key::Backspace) {
      last.offset = offset;
      // Backspace removes leftwards, so its text goes in front: "c", then "b" makes "bc".
      last.removed.insert(0, removed);
    } else {
      last.removed += removed;
    }
  } else {
    undo_.push_back({offset, std::move(removed), inserted, key});
  }
  // The redo steps' offsets fit the text before this edit.
  redo_.clear();
}

void PaneHistory::appended(std::size_t end, std::size_t inserted, bool joined) {
  Edit* last = undo_.empty() ? nullptr : &undo_.back();
  if (joined && last != nullptr && last->offset + last->inserted == end && last->key == Key::None)
    last->inserted += inserted;
  else
    undo_.push_back({end, {}, inserted, Key::None});
  redo_.clear();
}

// Needs a recorded edit, as does last_undoes_to.
void PaneHistory::join_last_to_the_one_before() { undo_.back().with_below = true; }

void PaneHistory::last_undoes_to(std::size_t caret) { undo_.back().undo_caret = caret; }

bool PaneHistory::undo(store::LineStore& store, const Changed& changed) {
  if (undo_.empty()) return false;
  step_back(undo_, redo_, store, changed);
  return true;
}

bool PaneHistory::redo(store::LineStore& store, const Changed& changed) {
  if (redo_.empty()) return false;
  step_back(redo_, undo_, store, changed);
  return true;
}

void PaneHistory::step_back(std::vector<Edit>& from, std::vector<Edit>& to, store::LineStore& store,
                            const Changed& changed) {
  const bool undoing = &from == &undo_;
  // A step of several edits (a drag's move) goes back whole, last edit first.
  bool first = true, more = true;
  while (more && !from.empty()) {
    Edit edit = std::move(from.back());
    from.pop_back();
    more = edit.with_below;
    // Read before the erase, or the reverse step would have no text to restore.
    std::string inserted = store.text(edit.offset, edit.inserted);
    store.erase(edit.offset, edit.inserted);
    store.insert(edit.offset, edit.removed);
    // The caret after the text brought back, as the platform pane leaves it.
    std::size_t caret = edit.offset + edit.removed.size();
    if (undoing && edit.undo_caret != kNoCaret) caret = edit.undo_caret;
    changed({edit.offset, inserted, edit.removed.size(), caret});
    // The first edit pushed ends up lowest and unlinked; later ones link to it, so the whole step
    // returns in the opposite order. Key::None keeps new typing from joining it.
    to.push_back({edit.offset, std::move(inserted), edit.removed.size(), Key::None, !first, edit.undo_caret});
    first = false;
  }
}

}  // namespace ui
