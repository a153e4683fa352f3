// The view's keys and input method, as the platform pane takes them: a
// table of the keys that move the caret, each with the rule of where it
// goes, then the keys that edit.
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QScrollBar>

#include <algorithm>

#include "large_pane.h"
#include "program.h"

namespace ui {
namespace {

// Typed text the pane takes: no control characters (Tab moves the focus,
// Enter is a line break of its own).
bool is_typed_text(const QString& text) {
  return !text.isEmpty() &&
         std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// Where the caret is when a key moves it.
struct CaretPlace {
  const store::LineStore& store;
  const PaneLayout& layout;
  std::size_t caret, anchor;
  std::size_t line;  // the caret's
  std::size_t goal;  // the column up and down keep to across shorter lines
  std::size_t page;  // lines in view
  bool select;  // the key selects
  bool has_selection() const { return caret != anchor; }
  // The goal column on another line, or that line's end.
  std::size_t on_line(std::size_t target) const {
    return store.line_start(target) + std::min(goal, store.line_length(target));
  }
};

// Where it goes: to, after the view has scrolled by scroll lines.
struct CaretMove {
  std::size_t to;
  int scroll = 0;
};

// With a selection, right and left go to its end and its start.
CaretMove next_char(const CaretPlace& p) {
  if (!p.select && p.has_selection()) return {std::max(p.caret, p.anchor)};
  return {std::min(p.caret + 1, p.store.size())};
}

CaretMove previous_char(const CaretPlace& p) {
  if (!p.select && p.has_selection()) return {std::min(p.caret, p.anchor)};
  return {p.caret == 0 ? 0 : p.caret - 1};
}

CaretMove next_line(const CaretPlace& p) { return {p.line + 1 < p.store.line_count() ? p.on_line(p.line + 1) : p.caret}; }
CaretMove previous_line(const CaretPlace& p) { return {p.line > 0 ? p.on_line(p.line - 1) : p.caret}; }
CaretMove line_start(const CaretPlace& p) { return {p.store.line_start(p.line)}; }
CaretMove line_end(const CaretPlace& p) { return {p.store.line_start(p.line) + p.store.line_length(p.line)}; }
CaretMove text_start(const CaretPlace& /*p*/) { return {0}; }
CaretMove text_end(const CaretPlace& p) { return {p.store.size()}; }

CaretMove next_page(const CaretPlace& p) {
  return {p.on_line(std::min(p.line + p.page, p.store.line_count() - 1)), static_cast<int>(p.page)};
}

CaretMove previous_page(const CaretPlace& p) {
  return {p.on_line(p.line > p.page ? p.line - p.page : 0), -static_cast<int>(p.page)};
}

CaretMove next_word(const CaretPlace& p) { return {p.layout.word_move(p.caret, true)}; }
CaretMove previous_word(const CaretPlace& p) { return {p.layout.word_move(p.caret, false)}; }

// A key that moves the caret, the same key that selects on the way, the
// rule, and whether the caret keeps to the column it started from.
struct KeyRule {
  QKeySequence::StandardKey move, select;
  CaretMove (*rule)(const CaretPlace&);
  bool keeps_column;
};

const KeyRule kCaretKeys[] = {
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, next_char, false},
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, previous_char, false},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, next_line, true},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, previous_line, true},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, line_start, false},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, line_end, false},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, text_start, false},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, text_end, false},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, next_page, true},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, previous_page, true},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, next_word, false},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, previous_word, false},
};

}  // namespace

bool LargePane::move_caret(QKeyEvent* event) {
  const auto key = std::find_if(std::begin(kCaretKeys), std::end(kCaretKeys), [event](const KeyRule& rule) {
    return event->matches(rule.select) || event->matches(rule.move);
  });
  if (key == std::end(kCaretKeys)) return false;
  const std::size_t line = store_.line_of(caret_);
  const std::size_t goal = goal_column_ != kNoGoal ? goal_column_ : caret_ - store_.line_start(line);
  const bool select = event->matches(key->select);
  const CaretPlace place{store_, layout_, caret_, anchor_, line, goal, static_cast<std::size_t>(visible_lines()), select};
  const CaretMove move = key->rule(place);
  if (move.scroll != 0) verticalScrollBar()->setValue(verticalScrollBar()->value() + move.scroll);
  set_caret(move.to, select);
  if (key->keeps_column) goal_column_ = goal;
  return true;
}

void LargePane::keyPressEvent(QKeyEvent* event) {
  // As in the platform pane, a key that selects, or any it takes but copy,
  // offers the selection as the primary selection.
  if (event->matches(QKeySequence::Copy)) return copy();
  const Telling telling(this);
  handle_key(event);
  if (event->isAccepted()) to_primary_selection();
}

void LargePane::handle_key(QKeyEvent* event) {
  if (move_caret(event)) return;
  using Key = PaneHistory::Key;
  const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  if (event->matches(QKeySequence::SelectAll)) {
    select_all();
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if (event->matches(QKeySequence::Paste)) {
    // Shift+Ctrl+Insert: the primary selection, where there is one.
    const bool primary = QApplication::clipboard()->supportsSelection() && event->key() == Qt::Key_Insert &&
                         event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    paste(primary ? QClipboard::Selection : QClipboard::Clipboard);
  } else if (event->matches(QKeySequence::Undo)) {
    undo();
  } else if (event->matches(QKeySequence::Redo)) {
    redo();
  } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
    if (from != to || from > 0) replace(from == to ? from - 1 : from, to, {}, from == to ? Key::Backspace : Key::None);
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    replace(from == to ? layout_.word_move(from, false) : from, to, {});
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    replace(from, from == to ? layout_.word_move(to, true) : to, {});
  } else if (event->matches(QKeySequence::Delete)) {
    if (from != to || to < store_.size()) replace(from, from == to ? to + 1 : to, {}, from == to ? Key::Delete : Key::None);
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    replace(from, to, "\n");
  } else if (is_typed_text(event->text()) && !(event->modifiers() & Qt::ControlModifier)) {
    replace(from, to, to_cp1251(event->text()), from == to ? Key::Typed : Key::None);
  } else {
    event->ignore();
  }
}

void LargePane::inputMethodEvent(QInputMethodEvent* event) {
  const Telling telling(this);
  if (!event->commitString().isEmpty()) insert_text(to_cp1251(event->commitString()));
  event->accept();
}

QVariant LargePane::inputMethodQuery(Qt::InputMethodQuery query) const {
  const std::size_t line = store_.line_of(caret_);
  const std::size_t start = store_.line_start(line);
  switch (query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle: {
      const QRect cell = character_rect(caret_);
      return QRect(cell.topLeft(), QSize(1, cell.height()));
    }
    case Qt::ImFont:
      return font();
    case Qt::ImSurroundingText:
      return from_cp1251(store_.line(line));
    case Qt::ImCursorPosition:
      return static_cast<int>(caret_ - start);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp(anchor_, start, start + store_.line_length(line)) - start);
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

}  // namespace ui
