// The large pane's undo history: the steps of edits made to its store, each
// undone and redone whole, joined as the platform pane joins typing and
// runs of Backspace or of Delete. Plain C++: it knows the store, not the
// view, so the pane asks it and then tells, shows and scrolls.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "store/line_store.h"

namespace ui {

class PaneHistory {
 public:
  // A key's edit of one character: the next such edit by the same key joins
  // its step, while the caret has not moved away.
  enum class Key { None, Typed, Backspace, Delete };
  static constexpr std::size_t kNoCaret = std::size_t(-1);

  // One edit as undone or redone: at offset, removed characters (their
  // text) gave way to inserted ones; the caret goes to caret afterwards.
  struct Change {
    std::size_t offset;
    std::string_view removed;
    std::size_t inserted;
    std::size_t caret;
  };
  using Changed = std::function<void(const Change&)>;

  bool can_undo() const { return !undo_.empty(); }
  bool can_redo() const { return !redo_.empty(); }
  void clear();

  // An edit made: at offset, removed (its text) gave way to inserted
  // characters; by key, it joins the last step where the key's rule allows.
  void edited(std::size_t offset, std::string removed, std::size_t inserted, Key key = Key::None);
  // Inserted characters added at end: a step of its own, or with joined, in
  // the step of the append that ended there, so that a large result can come
  // in pieces.
  void appended(std::size_t end, std::size_t inserted, bool joined);
  // The last edit undone with the one before it, as one step (a drag's
  // move: its text taken out, then put in at the drop).
  void join_last_to_the_one_before();
  // Undoing the last edit leaves the caret at caret instead of after the
  // text it brings back.
  void last_undoes_to(std::size_t caret);

  // Undoes or redoes the last step on store, edit by edit, last first;
  // changed hears of each. False when there was nothing to undo or redo.
  bool undo(store::LineStore& store, const Changed& changed);
  bool redo(store::LineStore& store, const Changed& changed);

 private:
  // At offset, removed text gave way to inserted characters. An insert keeps
  // only its length; its text is read back when it is undone.
  struct Edit {
    std::size_t offset;
    std::string removed;
    std::size_t inserted;
    Key key;
    bool with_below = false;  // undone and redone with the edit below it
    std::size_t undo_caret = kNoCaret;  // where undoing it leaves the caret, if not after its text
  };

  bool joins_last(Key key, std::size_t from, std::size_t to, std::size_t inserted) const;
  // Takes back the last step of from on store, pushing its reverse on to.
  void step_back(std::vector<Edit>& from, std::vector<Edit>& to, store::LineStore& store, const Changed& changed);

  std::vector<Edit> undo_;
  std::vector<Edit> redo_;
};

}  // namespace ui
