#include "large_pane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <functional>
#include <memory>

#include "large_pane_accessible.h"
#include "pane_text.h"
#include "program.h"

namespace ui {
namespace {

// Typed text the pane takes: no control characters (Tab moves the focus,
// Enter is a line break of its own).
bool is_typed_text(const QString& text) {
  return !text.isEmpty() && std::none_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// The longest line of a line text, whatever its line ends.
std::size_t longest_line_in(std::string_view line_text) {
  std::size_t longest = 0, start = 0;
  for (std::size_t i = 0; i < line_text.size(); ++i) {
    if (line_text[i] == '\r' || line_text[i] == '\n') {
      longest = std::max(longest, i - start);
      start = i + 1;
    }
  }
  return std::max(longest, line_text.size() - start);
}

}  // namespace

LargePane::LargePane(QWidget* parent) : QAbstractScrollArea(parent) {
  install_large_pane_accessibility();
  setAcceptDrops(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  update_scroll_bars();
}

void LargePane::set_line_text(std::string_view line_text) {
  store_.assign(line_text);
  text_replaced();
}

void LargePane::set_store(LineStore store) {
  store_ = std::move(store);
  text_replaced();
}

void LargePane::text_replaced() {
  longest_line_ = store_.longest_line();
  undo_.clear();
  redo_.clear();
  caret_ = anchor_ = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  update_scroll_bars();
  viewport()->update();
}

void LargePane::append_lines(std::string_view lines, bool joined) {
  if (lines.empty()) return;
  const std::size_t end = store_.size();
  const bool at_line_start = end == 0 || store_.text(end - 1, 1) == "\n";
  // Piece by piece, so that a large result is never copied whole; the caret
  // stays where it is.
  for (std::string_view piece : appended_pieces(lines, at_line_start)) {
    store_.insert(store_.size(), piece);
    longest_line_ = std::max(longest_line_, longest_line_in(piece));
  }
  Edit* last = undo_.empty() ? nullptr : &undo_.back();
  if (joined && last != nullptr && last->offset + last->inserted == end && last->key == KeyEdit::None)
    last->inserted += store_.size() - end;
  else
    undo_.push_back({end, {}, store_.size() - end, KeyEdit::None});
  redo_.clear();
  tell_edit(end, {}, store_.size() - end);
  if (end > 0) note_line_length(store_.line_of(end));
  update_scroll_bars();
  viewport()->update();
}

void LargePane::append_store(LineStore lines, bool joined) {
  if (lines.size() == 0) return;
  const std::size_t end = store_.size();
  longest_line_ = std::max(longest_line_, lines.longest_line());
  store_.append(std::move(lines));
  Edit* last = undo_.empty() ? nullptr : &undo_.back();
  if (joined && last != nullptr && last->offset + last->inserted == end && last->key == KeyEdit::None)
    last->inserted += store_.size() - end;
  else
    undo_.push_back({end, {}, store_.size() - end, KeyEdit::None});
  redo_.clear();
  tell_edit(end, {}, store_.size() - end);
  update_scroll_bars();
  viewport()->update();
}

void LargePane::insert_text(std::string_view line_text) {
  replace(std::min(caret_, anchor_), std::max(caret_, anchor_), line_text);
}

void LargePane::replace_text(std::size_t from, std::size_t to, std::string_view line_text) {
  to = std::min(to, store_.size());
  replace(std::min(from, to), to, line_text);
}

QRect LargePane::character_rect(std::size_t offset) const {
  offset = std::min(offset, store_.size());
  const std::size_t line = store_.line_of(offset);
  const auto row = static_cast<long long>(line) - static_cast<long long>(first_line());
  const auto column = static_cast<long long>(offset - store_.line_start(line));
  const auto layout = laid_out(line);
  const QTextLine text_line = layout->lineAt(0);
  const qreal x = text_line.cursorToX(static_cast<int>(column));
  const qreal next = text_line.cursorToX(static_cast<int>(column) + 1);
  const qreal width = next > x ? next - x : char_width();  // past the line's end: a cell
  return QRectF(margin() + x - horizontalScrollBar()->value(), margin() + static_cast<qreal>(row) * line_height(),
                std::max<qreal>(1, width), line_height())
      .toRect();
}

void LargePane::scroll_to(std::size_t offset) {
  const std::size_t caret = caret_;
  caret_ = std::min(offset, store_.size());
  ensure_caret_visible();
  caret_ = caret;
  viewport()->update();
}

void LargePane::set_caret(std::size_t offset, bool keep_anchor) {
  goal_column_ = kNoGoal;
  caret_ = std::min(offset, store_.size());
  if (!keep_anchor) anchor_ = caret_;
  ensure_caret_visible();
  viewport()->update();
  caret_moved();
}

void LargePane::restart_blink() {
  caret_shown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void LargePane::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  restart_blink();
  viewport()->update();
}

void LargePane::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  blink_.stop();
  viewport()->update();
}

void LargePane::timerEvent(QTimerEvent* event) {
  if (event->timerId() != blink_.timerId()) return QAbstractScrollArea::timerEvent(event);
  caret_shown_ = !caret_shown_;
  viewport()->update(character_rect(caret_).adjusted(-2, 0, 2, 0));
}

void LargePane::caret_moved() {
  restart_blink();
  if (!QAccessible::isActive()) return;
  QAccessibleTextCursorEvent moved(this, static_cast<int>(caret_));
  QAccessible::updateAccessibility(&moved);
}

void LargePane::tell_edit(std::size_t offset, std::string_view removed, std::size_t inserted) {
  if (!QAccessible::isActive()) return;
  if (!removed.empty()) {
    QAccessibleTextRemoveEvent gone(this, static_cast<int>(offset), from_cp1251(removed));
    QAccessible::updateAccessibility(&gone);
  }
  if (inserted > 0) {
    QAccessibleTextInsertEvent added(this, static_cast<int>(offset), from_cp1251(store_.text(offset, inserted)));
    QAccessible::updateAccessibility(&added);
  }
}

void LargePane::select_all() {
  anchor_ = 0;
  caret_ = store_.size();
  ensure_caret_visible();
  viewport()->update();
}

std::string LargePane::selected_text() const {
  const std::size_t from = std::min(caret_, anchor_);
  return store_.text(from, std::max(caret_, anchor_) - from);
}

std::size_t LargePane::first_line() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

bool LargePane::joins_last(KeyEdit key, std::size_t from, std::size_t to, std::size_t inserted) const {
  if (key == KeyEdit::None || undo_.empty() || undo_.back().key != key) return false;
  const Edit& last = undo_.back();
  switch (key) {
    case KeyEdit::Typed: return from == to && last.offset + last.inserted == from;
    case KeyEdit::Backspace: return inserted == 0 && to == last.offset;
    case KeyEdit::Delete: return inserted == 0 && from == last.offset;
    case KeyEdit::None: break;
  }
  return false;
}

void LargePane::replace(std::size_t from, std::size_t to, std::string_view line_text, KeyEdit key) {
  if (from == to && line_text.empty()) return;
  std::string removed = store_.text(from, to - from);
  store_.erase(from, to - from);
  const std::size_t before = store_.size();
  store_.insert(from, line_text);
  const std::size_t inserted = store_.size() - before;
  tell_edit(from, removed, inserted);
  if (joins_last(key, from, to, inserted)) {
    Edit& last = undo_.back();
    last.inserted += inserted;
    if (key == KeyEdit::Backspace) {
      last.offset = from;
      last.removed.insert(0, removed);
    } else {
      last.removed += removed;
    }
  } else {
    undo_.push_back({from, std::move(removed), inserted, key});
  }
  redo_.clear();
  goal_column_ = kNoGoal;
  caret_ = anchor_ = from + inserted;
  caret_moved();
  // The lines at both ends, and the whole lines between them.
  note_line_length(store_.line_of(from));
  note_line_length(store_.line_of(caret_));
  longest_line_ = std::max(longest_line_, longest_line_in(line_text));
  update_scroll_bars();
  ensure_caret_visible();
  viewport()->update();
}

void LargePane::undo() {
  if (undo_.empty()) return;
  Edit edit = std::move(undo_.back());
  undo_.pop_back();
  std::string inserted = store_.text(edit.offset, edit.inserted);
  store_.erase(edit.offset, edit.inserted);
  store_.insert(edit.offset, edit.removed);
  tell_edit(edit.offset, inserted, edit.removed.size());
  redo_.push_back({edit.offset, std::move(inserted), edit.removed.size(), KeyEdit::None});
  // The caret after the text brought back, as the platform pane leaves it.
  caret_ = anchor_ = edit.offset + edit.removed.size();
  caret_moved();
  update_scroll_bars();
  ensure_caret_visible();
  viewport()->update();
}

void LargePane::redo() {
  if (redo_.empty()) return;
  Edit edit = std::move(redo_.back());
  redo_.pop_back();
  std::string inserted = store_.text(edit.offset, edit.inserted);
  store_.erase(edit.offset, edit.inserted);
  store_.insert(edit.offset, edit.removed);
  tell_edit(edit.offset, inserted, edit.removed.size());
  undo_.push_back({edit.offset, std::move(inserted), edit.removed.size(), KeyEdit::None});
  caret_ = anchor_ = edit.offset + edit.removed.size();
  caret_moved();
  note_line_length(store_.line_of(caret_));
  update_scroll_bars();
  ensure_caret_visible();
  viewport()->update();
}

void LargePane::copy() const {
  if (caret_ == anchor_) return;
  QApplication::clipboard()->setText(from_cp1251(selected_text()));
}

void LargePane::cut() {
  if (caret_ == anchor_) return;
  copy();
  insert_text({});
}

void LargePane::paste() {
  const QString text = QApplication::clipboard()->text();
  if (!text.isEmpty()) insert_text(to_cp1251(text));
}

std::unique_ptr<QTextLayout> LargePane::laid_out(std::size_t line) const {
  auto layout = std::make_unique<QTextLayout>(from_cp1251(store_.line(line)), font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  layout->createLine().setLeadingIncluded(true);
  layout->endLayout();
  return layout;
}

qreal LargePane::char_width() const {
  const QFontMetricsF metrics(font());
  return std::max<qreal>(1, QFontInfo(font()).fixedPitch() ? metrics.horizontalAdvance(u'0') : metrics.maxWidth());
}
qreal LargePane::line_height() const {
  // A laid-out line's height, leading included, in fractions of a pixel.
  QTextLayout layout(QStringLiteral("0"), font());
  layout.beginLayout();
  QTextLine line = layout.createLine();
  line.setLeadingIncluded(true);
  layout.endLayout();
  return std::max<qreal>(1, line.height());
}

int LargePane::visible_lines() const {
  return std::max(1, static_cast<int>((viewport()->height() - margin()) / line_height()));
}

int LargePane::margin() {
  static const int margin = static_cast<int>(QTextDocument().documentMargin());
  return margin;
}

void LargePane::note_line_length(std::size_t line) {
  longest_line_ = std::max(longest_line_, store_.line_length(line));
}

void LargePane::update_scroll_bars() {
  const int lines = visible_lines();
  const auto count = static_cast<long long>(store_.line_count());
  verticalScrollBar()->setRange(0, static_cast<int>(std::max(0LL, count - lines)));
  verticalScrollBar()->setPageStep(lines);
  verticalScrollBar()->setSingleStep(1);
  // Wide enough for the longest line: exactly in a fixed-pitch font, else in
  // the widest characters.
  const long long width = std::llround(std::min<qreal>(static_cast<qreal>(longest_line_ + 1) * char_width(), 1 << 30));
  horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp(width + 2 * margin() - viewport()->width(), 0LL, 1LL << 30)));
  horizontalScrollBar()->setPageStep(viewport()->width());
  horizontalScrollBar()->setSingleStep(fontMetrics().horizontalAdvance(u'0'));
}

void LargePane::ensure_caret_visible() {
  const std::size_t line = store_.line_of(caret_);
  const std::size_t first = first_line();
  const auto lines = static_cast<std::size_t>(visible_lines());
  if (line < first)
    verticalScrollBar()->setValue(static_cast<int>(line));
  else if (line >= first + lines)
    verticalScrollBar()->setValue(static_cast<int>(line + 1 - lines));
  const QRect cell = character_rect(caret_);
  const int x = cell.x() - margin() + horizontalScrollBar()->value();
  const int cw = cell.width();
  const int left = horizontalScrollBar()->value();
  if (x < left)
    horizontalScrollBar()->setValue(static_cast<int>(x));
  else if (x + cw + 2 * margin() > left + viewport()->width())
    horizontalScrollBar()->setValue(x + cw + 2 * margin() - viewport()->width());
}

void LargePane::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const qreal lh = line_height();
  // Text starts a margin in from the view's edges, as in the platform pane.
  const int left = horizontalScrollBar()->value() - margin();
  const std::size_t first = first_line();
  const std::size_t last = std::min(store_.line_count(), first + static_cast<std::size_t>(visible_lines()) + 1);
  const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  const QPalette& pal = palette();
  for (std::size_t line = first; line < last; ++line) {
    const qreal y = margin() + static_cast<qreal>(line - first) * lh;
    const std::size_t start = store_.line_start(line);
    const std::size_t length = store_.line_length(line);
    // Laid out and drawn by Qt's text layout, as the platform pane draws a
    // block, the selection in the highlight's colours.
    const auto layout = laid_out(line);
    QList<QTextLayout::FormatRange> selected;
    const QPointF at(-left, y);
    if (from < to && from <= start + length && to > start) {
      const std::size_t a = std::max(from, start) - start, b = std::min(to, start + length + 1) - start;
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(a);
      range.length = static_cast<int>(std::min(b, length) - a);
      range.format.setBackground(pal.highlight());
      range.format.setForeground(pal.highlightedText());
      selected.append(range);
      if (b > length) {  // the line break: a space's width of highlight
        const qreal end = layout->lineAt(0).cursorToX(static_cast<int>(length));
        painter.fillRect(QRectF(at.x() + end, y, fontMetrics().horizontalAdvance(u' '), lh), pal.highlight());
      }
    }
    painter.setPen(pal.color(QPalette::Text));
    layout->draw(&painter, at, selected);
    if (hasFocus() && caret_shown_ && caret_ >= start && caret_ <= start + length)
      layout->drawCursor(&painter, at, static_cast<int>(caret_ - start), 1);
  }
}

std::size_t LargePane::word_move(std::size_t offset, bool forward) const {
  const std::size_t line = store_.line_of(offset);
  const std::size_t start = store_.line_start(line);
  const std::size_t length = store_.line_length(line);
  const std::size_t column = offset - start;
  // Across a line break, as the platform pane moves between its blocks.
  if (forward && column >= length) return line + 1 < store_.line_count() ? store_.line_start(line + 1) : offset;
  if (!forward && column == 0) return line > 0 ? store_.line_start(line - 1) + store_.line_length(line - 1) : 0;
  // Within the line, Qt's own word rule.
  QTextLayout layout(from_cp1251(store_.line(line)), font());
  const int at = static_cast<int>(column);
  return start + static_cast<std::size_t>(forward ? layout.nextCursorPosition(at, QTextLayout::SkipWords)
                                                  : layout.previousCursorPosition(at, QTextLayout::SkipWords));
}

bool LargePane::move_caret(QKeyEvent* event) {
  const std::size_t line = store_.line_of(caret_);
  const std::size_t column = caret_ - store_.line_start(line);
  const std::size_t count = store_.line_count();
  const auto page = static_cast<std::size_t>(visible_lines());
  // Up and down keep the column they started from across shorter lines.
  const std::size_t goal = goal_column_ != kNoGoal ? goal_column_ : column;
  auto to_line = [this, goal](std::size_t target) {
    return store_.line_start(target) + std::min(goal, store_.line_length(target));
  };
  struct Move {
    QKeySequence::StandardKey move, select;
  };
  static const Move moves[] = {
      {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
      {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
      {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
      {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
      {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
      {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
      {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
      {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
      {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
      {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
      {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
      {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
  };
  for (std::size_t i = 0; i < std::size(moves); ++i) {
    const bool select = event->matches(moves[i].select);
    if (!select && !event->matches(moves[i].move)) continue;
    std::size_t target = caret_;
    switch (i) {
      case 0: target = std::min(caret_ + 1, store_.size()); break;
      case 1: target = caret_ == 0 ? 0 : caret_ - 1; break;
      case 2: target = line + 1 < count ? to_line(line + 1) : caret_; break;
      case 3: target = line > 0 ? to_line(line - 1) : caret_; break;
      case 4: target = store_.line_start(line); break;
      case 5: target = store_.line_start(line) + store_.line_length(line); break;
      case 6: target = 0; break;
      case 7: target = store_.size(); break;
      case 8:
        verticalScrollBar()->setValue(verticalScrollBar()->value() + static_cast<int>(page));
        target = to_line(std::min(line + page, count - 1));
        break;
      case 9:
        verticalScrollBar()->setValue(verticalScrollBar()->value() - static_cast<int>(page));
        target = to_line(line > page ? line - page : 0);
        break;
      case 10: target = word_move(caret_, true); break;
      case 11: target = word_move(caret_, false); break;
    }
    set_caret(target, select);
    const bool up_or_down = i == 2 || i == 3 || i == 8 || i == 9;
    if (up_or_down) goal_column_ = goal;
    return true;
  }
  return false;
}

void LargePane::keyPressEvent(QKeyEvent* event) {
  if (move_caret(event)) return;
  const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  if (event->matches(QKeySequence::SelectAll)) {
    select_all();
  } else if (event->matches(QKeySequence::Copy)) {
    copy();
  } else if (event->matches(QKeySequence::Cut)) {
    cut();
  } else if (event->matches(QKeySequence::Paste)) {
    paste();
  } else if (event->matches(QKeySequence::Undo)) {
    undo();
  } else if (event->matches(QKeySequence::Redo)) {
    redo();
  } else if (event->key() == Qt::Key_Backspace && event->modifiers() == Qt::NoModifier) {
    if (from != to || from > 0) replace(from == to ? from - 1 : from, to, {}, from == to ? KeyEdit::Backspace : KeyEdit::None);
  } else if (event->matches(QKeySequence::DeleteStartOfWord)) {
    replace(from == to ? word_move(from, false) : from, to, {});
  } else if (event->matches(QKeySequence::DeleteEndOfWord)) {
    replace(from, from == to ? word_move(to, true) : to, {});
  } else if (event->matches(QKeySequence::Delete)) {
    if (from != to || to < store_.size()) replace(from, from == to ? to + 1 : to, {}, from == to ? KeyEdit::Delete : KeyEdit::None);
  } else if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    replace(from, to, "\n");
  } else if (is_typed_text(event->text()) && !(event->modifiers() & Qt::ControlModifier)) {
    replace(from, to, to_cp1251(event->text()), from == to ? KeyEdit::Typed : KeyEdit::None);
  } else {
    event->ignore();
  }
}

void LargePane::inputMethodEvent(QInputMethodEvent* event) {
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

std::size_t LargePane::offset_at(QPoint point) const {
  // Above the view (a selection dragged up) is the line before the first.
  const int y = point.y() - margin();
  const long long row = y >= 0 ? static_cast<long long>(y / line_height()) : -1;
  const long long line_wanted = std::max(0LL, static_cast<long long>(first_line()) + row);
  const std::size_t line = std::min(store_.line_count() - 1, static_cast<std::size_t>(line_wanted));
  const qreal x = std::max(0, point.x() - margin() + horizontalScrollBar()->value());
  const auto column = static_cast<std::size_t>(laid_out(line)->lineAt(0).xToCursor(x));
  return store_.line_start(line) + std::min(column, store_.line_length(line));
}

void LargePane::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  set_caret(offset_at(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LargePane::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) set_caret(offset_at(event->position().toPoint()), true);
}

void LargePane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_bars();
}

QMenu* LargePane::createStandardContextMenu() {
  // Borrowed from an empty platform pane, so that both kinds of pane show the
  // same menu; each item is then cut from that pane and bound to this one.
  QPlainTextEdit lender;
  QMenu* menu = lender.createStandardContextMenu();
  menu->setParent(this, menu->windowFlags());
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool selected = caret_ != anchor_;
  struct Item {
    const char* name;
    bool enabled;
    std::function<void()> act;
  };
  const Item items[] = {
      {"edit-undo", !undo_.empty(), [this] { undo(); }},
      {"edit-redo", !redo_.empty(), [this] { redo(); }},
      {"edit-cut", selected, [this] { cut(); }},
      {"edit-copy", selected, [this] { copy(); }},
      {"edit-paste", clip != nullptr && clip->hasText(), [this] { paste(); }},
      {"edit-delete", selected, [this] { insert_text({}); }},
      {"select-all", store_.size() > 0, [this] { select_all(); }},
  };
  for (QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    action->disconnect();
    const auto item = std::find_if(std::begin(items), std::end(items),
                                   [action](const Item& i) { return action->objectName() == QLatin1String(i.name); });
    if (item == std::end(items)) {
      menu->removeAction(action);
      continue;
    }
    action->setEnabled(item->enabled);
    connect(action, &QAction::triggered, this, item->act);
  }
  return menu;
}

void LargePane::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(createStandardContextMenu());
  menu->exec(event->globalPos());
}

// Dropped text goes in where it is dropped, as in the platform pane.
void LargePane::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void LargePane::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasText()) return;
  set_caret(offset_at(event->position().toPoint()));
  event->acceptProposedAction();
}

void LargePane::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasText()) return;
  set_caret(offset_at(event->position().toPoint()));
  insert_text(to_cp1251(event->mimeData()->text()));
  event->acceptProposedAction();
}

void LargePane::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) viewport()->update();
  if (event->type() == QEvent::FontChange) {
    viewport()->setFont(font());
    update_scroll_bars();
    viewport()->update();
  }
}

}  // namespace ui
