// The large pane's accessibility bridge: what it tells assistive technology
// of its edits, its caret and its selection, told as the platform pane tells
// them, and only while someone listens. What assistive technology reads and
// sets of the pane is LargePaneAccessible's (large_pane_accessible.h).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/line_store.h"

class QObject;

namespace ui {

class AccessibilityBridge {
 public:
  // Edits up to this many characters are told with their text, as the
  // platform pane tells every edit (it holds no more); a larger one is told
  // as a change at its offset without its text, which a reader then reads as
  // it needs.
  static constexpr std::size_t kToldText = std::size_t(1) << 20;

  // Events come from pane, about the text in store.
  AccessibilityBridge(QObject* pane, const store::LineStore& store) : pane_(pane), store_(store) {}

  // The whole text before it is replaced, when it is to be told: someone
  // listens and it is short enough; else nothing.
  std::string text_to_tell() const;
  // Tells of an edit at offset: removed_size characters gave way to
  // inserted ones, now in the store. removed is their text when the edit is
  // at most kToldText long.
  void tell_edit(std::size_t offset, std::size_t removed_size, std::string_view removed, std::size_t inserted);
  // Tells of a new text as the platform pane does: all of the old (old_size
  // characters, old their text if told) removed, all of the new inserted, no
  // selection, the caret at the start.
  void tell_text_replaced(std::size_t old_size, std::string_view old);

  // Tells of the caret and the selection: the caret when it moved, then the
  // selection when it changed (or when forced, as each step of a mouse
  // selection is). Held back while held(), so that one action is told once,
  // in its end state.
  void tell_moves(std::size_t caret, std::size_t anchor);
  void hold() { ++holds_; }
  // True when the last hold is let go: the moves are to be told now.
  bool let_go() { return --holds_ == 0; }
  bool held() const { return holds_ > 0; }
  // For the next tell_moves: the caret told even if where it was; the
  // selection told even if unchanged (or not, forced false); the selection
  // told before the caret.
  void force_caret() { force_caret_ = true; }
  void force_selection(bool forced = true) { force_selection_ = forced; }
  void selection_first() { selection_first_ = true; }
  // After everything was selected: told as the platform pane tells it, the
  // selection only.
  void all_selected(std::size_t caret, std::size_t anchor);

 private:
  QObject* pane_;
  const store::LineStore& store_;
  int holds_ = 0;
  std::size_t told_caret_ = 0, told_anchor_ = 0;
  bool force_caret_ = false;
  bool force_selection_ = false;
  bool selection_first_ = false;
};

}  // namespace ui
