// The view's text, caret, edits and painting. Keys are in
// large_pane_keys.cpp, the mouse and drags in large_pane_mouse.cpp.
#include "large_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>

#include <algorithm>
#include <memory>

#include "borrowed_menu.h"
#include "large_pane_accessible.h"
#include "pane_text.h"
#include "program.h"

namespace ui {
namespace {

// The longest line of a line text, whatever its line ends.
std::size_t longest_line_in(std::string_view line_text) {
  // A CR LF pair ends two lines here, the second one empty, which cannot raise the maximum. For
  // "ab\r\ncde" the lengths seen are 2, 0 and, after the loop, 3.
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

LargePane::~LargePane() { lent_.keep_all(); }

// The changes to the store in this file go through here: keep_all runs while the old text still
// stands, and the laid-out lines are dropped because they were made from it. Callers must read
// what they need of the old text first.
store::LineStore& LargePane::store_to_edit() {
  lent_.keep_all();
  layout_.clear();
  return store_;
}

void LargePane::set_line_text(std::string_view line_text) {
  const Telling telling(this);
  const std::string old = bridge_.text_to_tell();
  const std::size_t old_size = store_.size();
  store_to_edit().assign(line_text);
  text_replaced(old_size, old);
}

void LargePane::set_store(store::LineStore store) {
  const Telling telling(this);
  const std::string old = bridge_.text_to_tell();
  const std::size_t old_size = store_.size();
  store_to_edit() = std::move(store);
  text_replaced(old_size, old);
}

// Starts afresh after the whole text was exchanged: the undo steps belong to the old text, so they
// are dropped. Here longest_line_ can also shrink, being taken from the store instead of raised.
void LargePane::text_replaced(std::size_t old_size, std::string_view old) {
  bridge_.tell_text_replaced(old_size, old);
  longest_line_ = store_.longest_line();
  history_.clear();
  caret_ = anchor_ = 0;
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  update_scroll_bars();
  viewport()->update();
}

void LargePane::append_lines(std::string_view lines, bool joined) {
  if (lines.empty()) return;
  const Telling telling(this);
  const std::size_t end = store_.size();
  store::LineStore& store = store_to_edit();
  // Piece by piece, so that a large result is never copied whole.
  for (std::string_view piece : appended_pieces(lines, store.ends_at_line_start())) {
    store.insert(store.size(), piece);
    longest_line_ = std::max(longest_line_, longest_line_in(piece));
  }
  // The first piece may continue the last line. If that line had 30 characters and the piece
  // begins with 20 more, longest_line_in saw 20 where the line now has 50.
  if (end > 0) note_line_length(store_.line_of(end));
  appended(end, joined);
}

void LargePane::append_store(store::LineStore lines, bool joined) {
  if (lines.size() == 0) return;
  const Telling telling(this);
  const std::size_t end = store_.size();
  longest_line_ = std::max(longest_line_, lines.longest_line());
  store_to_edit().append(std::move(lines));
  appended(end, joined);
}

// Text added at end: one undo step, or joined to the append before it. As
// in Qt's pane, a caret or an anchor at the old end goes past the new text.
void LargePane::appended(std::size_t end, bool joined) {
  if (caret_ == end) caret_ = store_.size();
  if (anchor_ == end) anchor_ = store_.size();
  history_.appended(end, store_.size() - end, joined);
  bridge_.tell_edit(end, 0, {}, store_.size() - end);
  update_scroll_bars();
  viewport()->update();
}

// The selection is replaced; without one, both ends are the caret and the text goes in there.
// Empty text deletes the selection, which cut and the menu's delete item use.
void LargePane::insert_text(std::string_view line_text) {
  replace(std::min(caret_, anchor_), std::max(caret_, anchor_), line_text);
}

// Offsets are clipped, not refused: in a text of 10 bytes, 12 to 20 becomes 10 to 10, an insertion
// at the end.
void LargePane::replace_text(std::size_t from, std::size_t to, std::string_view line_text) {
  to = std::min(to, store_.size());
  replace(std::min(from, to), to, line_text);
}

void LargePane::replace(std::size_t from, std::size_t to, std::string_view line_text, PaneHistory::Key key) {
  if (from == to && line_text.empty()) return;
  const Telling telling(this);
  // The caret is told of when the edit moved it, even if back to where it was.
  if (caret_ > from || !line_text.empty()) bridge_.force_caret();
  std::string removed = store_.text(from, to - from);
  store::LineStore& store = store_to_edit();
  store.erase(from, to - from);
  // The inserted length is measured on the store, not taken from line_text, so the caret, the
  // bridge and the history agree with what the store really holds.
  const std::size_t before = store.size();
  store.insert(from, line_text);
  const std::size_t inserted = store.size() - before;
  bridge_.tell_edit(from, removed.size(), removed, inserted);
  history_.edited(from, std::move(removed), inserted, key);
  caret_ = anchor_ = from + inserted;
  // The lines at both ends, and the whole lines between them.
  note_line_length(store_.line_of(from));
  longest_line_ = std::max(longest_line_, longest_line_in(line_text));
  after_edit();
}

void LargePane::undo() {
  if (history_.can_undo()) take_back(true);
}

void LargePane::redo() {
  if (history_.can_redo()) take_back(false);
}

// Undo and redo share this path. The history alters the store and reports through changed, which
// tells the bridge and puts the caret where the change says.
void LargePane::take_back(bool undoing) {
  const Telling telling(this);
  bridge_.force_caret();
  auto changed = [this](const PaneHistory::Change& change) {
    bridge_.tell_edit(change.offset, change.removed.size(), change.removed, change.inserted);
    caret_ = anchor_ = change.caret;
    note_line_length(store_.line_of(caret_));
  };
  if (undoing)
    history_.undo(store_to_edit(), changed);
  else
    history_.redo(store_to_edit(), changed);
  after_edit();
}

// The scroll ranges are renewed before the view follows the caret, because a scroll bar clips a
// value to its range: a caret on a line just added at the end could otherwise stay out of sight.
void LargePane::after_edit() {
  goal_column_ = kNoGoal;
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

void LargePane::paste(QClipboard::Mode mode) {
  const QString text = QApplication::clipboard()->text(mode);
  // A clipboard without text gives an empty string; passing that on would delete the selection.
  if (!text.isEmpty()) insert_text(to_cp1251(text));
}

void LargePane::set_caret(std::size_t offset, bool keep_anchor) {
  const Telling telling(this);
  place_caret(offset, keep_anchor, true);
}

void LargePane::set_selection(std::size_t anchor, std::size_t caret) {
  const Telling telling(this);
  bridge_.selection_first();  // as the platform pane tells a cursor set whole
  // The first call puts both ends at anchor without scrolling, the second moves the caret alone,
  // so the view follows the caret's end.
  place_caret(anchor, false, false);
  place_caret(caret, true, true);
}

void LargePane::place_caret(std::size_t offset, bool keep_anchor, bool scroll) {
  goal_column_ = kNoGoal;
  caret_ = std::min(offset, store_.size());
  if (!keep_anchor) anchor_ = caret_;
  if (scroll) ensure_caret_visible();
  viewport()->update();
  caret_moved();
}

void LargePane::caret_moved() {
  restart_blink();
  if (!bridge_.held()) bridge_.tell_moves(caret_, anchor_);
}

// The caret shows at once after a move or on gaining focus. The flash time covers a full cycle, so
// 1000 ms gives a timer of 500 ms; with zero or less the timer stays off and the caret is steady.
void LargePane::restart_blink() {
  caret_shown_ = true;
  const int flash = QApplication::cursorFlashTime();
  if (hasFocus() && flash > 0)
    blink_.start(flash / 2, this);
  else
    blink_.stop();
}

void LargePane::select_all() {
  const Telling telling(this);
  goal_column_ = kNoGoal;
  anchor_ = 0;
  caret_ = store_.size();
  bridge_.all_selected(caret_, anchor_);
  ensure_caret_visible();
  viewport()->update();
}

std::string LargePane::selected_text() const {
  const std::size_t from = std::min(caret_, anchor_);
  return store_.text(from, std::max(caret_, anchor_) - from);
}

std::size_t LargePane::first_line() const { return static_cast<std::size_t>(verticalScrollBar()->value()); }

QRect LargePane::character_rect(std::size_t offset) const {
  offset = std::min(offset, store_.size());
  const std::size_t line = store_.line_of(offset);
  const auto row = static_cast<long long>(line) - static_cast<long long>(first_line());
  const auto column = static_cast<long long>(offset - store_.line_start(line));
  const QTextLine text_line = layout_.line(line)->lineAt(0);
  const qreal x = text_line.cursorToX(static_cast<int>(column));
  const qreal next = text_line.cursorToX(static_cast<int>(column) + 1);
  const qreal width = next > x ? next - x : layout_.char_width();  // past the line's end: a cell
  const int margin = PaneLayout::margin();
  const qreal height = layout_.line_height();
  return QRectF(margin + x - horizontalScrollBar()->value(), margin + static_cast<qreal>(row) * height,
                std::max<qreal>(1, width), height)
      .toRect();
}

std::size_t LargePane::offset_at(QPoint point) const {
  // Above the view (a selection dragged up) is the line before the first.
  const int margin = PaneLayout::margin();
  const int y = point.y() - margin;
  // A plain conversion would cut a small negative quotient to row 0, so points above the text give
  // -1 explicitly.
  const long long row = y >= 0 ? static_cast<long long>(y / layout_.line_height()) : -1;
  const long long line_wanted = std::max(0LL, static_cast<long long>(first_line()) + row);
  const std::size_t line = std::min(store_.line_count() - 1, static_cast<std::size_t>(line_wanted));
  const qreal x = std::max(0, point.x() - margin + horizontalScrollBar()->value());
  // The column is held to the line's length, so a point right of the text gives the end of the
  // line and not a place in its break.
  return store_.line_start(line) + std::min(layout_.column_at(line, x), store_.line_length(line));
}

// caret_ is lent to ensure_caret_visible for the moment and put back, so the view moves while
// caret and selection stay, and caret_moved is not called.
void LargePane::scroll_to(std::size_t offset) {
  const std::size_t caret = caret_;
  caret_ = std::min(offset, store_.size());
  ensure_caret_visible();
  caret_ = caret;
  viewport()->update();
}

int LargePane::visible_lines() const {
  return std::max(1, static_cast<int>((viewport()->height() - PaneLayout::margin()) / layout_.line_height()));
}

// longest_line_ is an upper bound: edits raise it and deletions leave it, which may make the
// horizontal range wider than needed but spares a search of the whole text.
void LargePane::note_line_length(std::size_t line) {
  longest_line_ = std::max(longest_line_, store_.line_length(line));
}

void LargePane::update_scroll_bars() {
  const int lines = visible_lines();
  const auto count = static_cast<long long>(store_.line_count());
  // The last line stops at the bottom of the view: 100 lines with 30 visible give a range of 0 to
  // 70, and a text that fits gives 0.
  verticalScrollBar()->setRange(0, static_cast<int>(std::max(0LL, count - lines)));
  verticalScrollBar()->setPageStep(lines);
  verticalScrollBar()->setSingleStep(1);
  // Wide enough for the longest line: exactly in a fixed-pitch font, else in
  // the widest characters.
  const long long width =
      std::llround(std::min<qreal>(static_cast<qreal>(longest_line_ + 1) * layout_.char_width(), 1 << 30));
  // Both margins count as content. With a width of 1000, margins of 4 and a viewport of 600, the
  // range ends at 408; the clamp makes it 0 when everything fits.
  const long long edges = 2 * PaneLayout::margin() - viewport()->width();
  horizontalScrollBar()->setRange(0, static_cast<int>(std::clamp(width + edges, 0LL, 1LL << 30)));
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
  const int margin = PaneLayout::margin();
  const QRect cell = character_rect(caret_);
  // Adding the bar's value back gives the distance from the start of the line. At x 700, a cell of
  // 10, margins of 4 and a viewport of 600 set the bar to 118, which leaves a margin right of the
  // cell.
  const int x = cell.x() - margin + horizontalScrollBar()->value();
  const int cw = cell.width();
  const int left = horizontalScrollBar()->value();
  if (x < left)
    horizontalScrollBar()->setValue(static_cast<int>(x));
  else if (x + cw + 2 * margin > left + viewport()->width())
    horizontalScrollBar()->setValue(x + cw + 2 * margin - viewport()->width());
}

void LargePane::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(viewport());
  const std::size_t first = first_line();
  // One line more than fits is drawn, for the part of a line at the bottom; lines further down are
  // not laid out.
  const std::size_t last = std::min(store_.line_count(), first + static_cast<std::size_t>(visible_lines()) + 1);
  for (std::size_t line = first; line < last; ++line)
    paint_line(painter, line, PaneLayout::margin() + static_cast<qreal>(line - first) * layout_.line_height());
}

// Laid out and drawn by Qt's text layout, as the platform pane draws a
// block, the selection in the highlight's colours. Text starts a margin in
// from the view's edges, as in the platform pane.
void LargePane::paint_line(QPainter& painter, std::size_t line, qreal y) const {
  const QPointF at(PaneLayout::margin() - horizontalScrollBar()->value(), y);
  const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  const std::size_t start = store_.line_start(line);
  const std::size_t length = store_.line_length(line);
  const QPalette& pal = palette();
  const auto layout = layout_.line(line);
  QList<QTextLayout::FormatRange> selected;
  if (from < to && from <= start + length && to > start) {
    // Both are columns, and b may be one past the length to stand for the line break. For a line
    // starting at 100 with 10 characters and a selection from 105 to 130, a is 5 and b is 11: five
    // characters are highlighted, then the break.
    const std::size_t a = std::max(from, start) - start, b = std::min(to, start + length + 1) - start;
    QTextLayout::FormatRange range;
    range.start = static_cast<int>(a);
    range.length = static_cast<int>(std::min(b, length) - a);
    range.format.setBackground(pal.highlight());
    range.format.setForeground(pal.highlightedText());
    selected.append(range);
    if (b > length) {  // the line break: a space's width of highlight
      const qreal end = layout->lineAt(0).cursorToX(static_cast<int>(length));
      painter.fillRect(QRectF(at.x() + end, y, fontMetrics().horizontalAdvance(u' '), layout_.line_height()),
                       pal.highlight());
    }
  }
  painter.setPen(pal.color(QPalette::Text));
  layout->draw(&painter, at, selected);
  // The caret; while a drag is over the pane, where its text would go instead.
  const bool dropping = drop_caret_ != kNoOffset;
  const std::size_t shown = dropping ? drop_caret_ : caret_;
  if ((dropping || (hasFocus() && caret_shown_)) && shown >= start && shown <= start + length)
    layout->drawCursor(&painter, at, static_cast<int>(shown - start), 1);
}

QMenu* LargePane::createStandardContextMenu() {
  // Borrowed, so that both kinds of pane show the same menu.
  const QMimeData* clip = QApplication::clipboard()->mimeData();
  const bool selected = caret_ != anchor_;
  const BorrowedItem items[] = {
      {"edit-undo", history_.can_undo(), [this] { undo(); }},
      {"edit-redo", history_.can_redo(), [this] { redo(); }},
      {"edit-cut", selected, [this] { cut(); }},
      {"edit-copy", selected, [this] { copy(); }},
      {"edit-paste", clip != nullptr && clip->hasText(), [this] { paste(); }},
      {"edit-delete", selected, [this] { insert_text({}); }},
      {"select-all", store_.size() > 0, [this] { select_all(); }},
  };
  // The connections keep copies of the functions, so the local array may go. The enabled states
  // are those of this moment, so each opening needs a new menu.
  return borrowed_text_menu(this, items);
}

void LargePane::contextMenuEvent(QContextMenuEvent* event) {
  const std::unique_ptr<QMenu> menu(createStandardContextMenu());
  menu->exec(event->globalPos());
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
  if (event->timerId() == autoscroll_.timerId()) return autoscroll();
  // A basic timer repeats, so triple_ is stopped at its first tick to run once.
  if (event->timerId() == triple_.timerId()) return triple_.stop();
  if (event->timerId() != blink_.timerId()) return QAbstractScrollArea::timerEvent(event);
  caret_shown_ = !caret_shown_;
  // Only the caret's cell is repainted, a little wider because the cursor line stands on the
  // cell's edge.
  viewport()->update(character_rect(caret_).adjusted(-2, 0, 2, 0));
}

void LargePane::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  update_scroll_bars();
}

void LargePane::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) viewport()->update();
  if (event->type() == QEvent::FontChange) {
    // The viewport is the widget painted on, so it gets the font before the ranges are computed
    // anew.
    viewport()->setFont(font());
    update_scroll_bars();
    viewport()->update();
  }
}

}  // namespace ui
