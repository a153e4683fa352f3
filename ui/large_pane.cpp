#include "large_pane.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDrag>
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
#include <QTextCursor>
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

// A range of the pane's text handed out, to a drag or as the primary
// selection: converted only when someone asks for it, so that selecting a
// large text costs nothing, and copied out before the pane's text changes
// (up to kKept characters; a larger one is given up then, as nobody pastes
// so much with the middle button).
class LentText : public QMimeData {
 public:
  static constexpr std::size_t kKept = std::size_t(64) << 20;

  LentText(const store::LineStore& store, std::size_t from, std::size_t to) : store_(&store), from_(from), to_(to) {}

  void keep() {
    if (store_ == nullptr) return;
    if (to_ - from_ <= kKept) kept_ = store_->text(from_, to_ - from_);
    store_ = nullptr;
  }

  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& format) const override { return format == u"text/plain"; }

 protected:
  QVariant retrieveData(const QString& format, QMetaType /*type*/) const override {
    if (format != u"text/plain") return {};
    return from_cp1251(store_ != nullptr ? store_->text(from_, to_ - from_) : kept_);
  }

 private:
  const store::LineStore* store_;
  std::size_t from_, to_;
  std::string kept_;
};

}  // namespace

LargePane::~LargePane() { keep_lent_text(); }

void LargePane::keep_lent_text() {
  for (const QPointer<QMimeData>& lent : lent_)
    if (lent) static_cast<LentText*>(lent.data())->keep();
  lent_.clear();
}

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
  const Telling telling(this);
  keep_lent_text();
  const std::size_t old_size = store_.size();
  const std::string old = QAccessible::isActive() && old_size <= kToldText ? store_.text(0, old_size) : std::string();
  store_.assign(line_text);
  text_replaced(old_size, old);
}

void LargePane::set_store(store::LineStore store) {
  const Telling telling(this);
  keep_lent_text();
  const std::size_t old_size = store_.size();
  const std::string old = QAccessible::isActive() && old_size <= kToldText ? store_.text(0, old_size) : std::string();
  store_ = std::move(store);
  text_replaced(old_size, old);
}

void LargePane::text_replaced(std::size_t old_size, std::string_view old) {
  // Told as the platform pane tells a new text: all of the old removed, all
  // of the new inserted, no selection, the caret at the start.
  tell_edit(0, old_size, old, 0);
  tell_edit(0, 0, {}, store_.size());
  if (QAccessible::isActive()) {
    QAccessibleTextSelectionEvent none(this, -1, -1);
    QAccessible::updateAccessibility(&none);
    QAccessibleTextCursorEvent start(this, 0);
    QAccessible::updateAccessibility(&start);
  }
  told_caret_ = told_anchor_ = 0;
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
  const Telling telling(this);
  keep_lent_text();
  const std::size_t end = store_.size();
  // Piece by piece, so that a large result is never copied whole.
  for (std::string_view piece : appended_pieces(lines, store_.ends_at_line_start())) {
    store_.insert(store_.size(), piece);
    longest_line_ = std::max(longest_line_, longest_line_in(piece));
  }
  if (end > 0) note_line_length(store_.line_of(end));
  appended(end, joined);
}

void LargePane::append_store(store::LineStore lines, bool joined) {
  if (lines.size() == 0) return;
  const Telling telling(this);
  keep_lent_text();
  const std::size_t end = store_.size();
  longest_line_ = std::max(longest_line_, lines.longest_line());
  store_.append(std::move(lines));
  appended(end, joined);
}

// Text added at end: one undo step, or joined to the append before it. As
// in Qt's pane, a caret or an anchor at the old end goes past the new text.
void LargePane::appended(std::size_t end, bool joined) {
  if (caret_ == end) caret_ = store_.size();
  if (anchor_ == end) anchor_ = store_.size();
  Edit* last = undo_.empty() ? nullptr : &undo_.back();
  if (joined && last != nullptr && last->offset + last->inserted == end && last->key == KeyEdit::None)
    last->inserted += store_.size() - end;
  else
    undo_.push_back({end, {}, store_.size() - end, KeyEdit::None});
  redo_.clear();
  tell_edit(end, 0, {}, store_.size() - end);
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
  const Telling telling(this);
  place_caret(offset, keep_anchor, true);
}

void LargePane::set_selection(std::size_t anchor, std::size_t caret) {
  const Telling telling(this);
  selection_first_ = true;  // as the platform pane tells a cursor set whole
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
  if (event->timerId() == autoscroll_.timerId()) return autoscroll();
  if (event->timerId() == triple_.timerId()) return triple_.stop();
  if (event->timerId() != blink_.timerId()) return QAbstractScrollArea::timerEvent(event);
  caret_shown_ = !caret_shown_;
  viewport()->update(character_rect(caret_).adjusted(-2, 0, 2, 0));
}

void LargePane::caret_moved() {
  restart_blink();
  if (telling_ == 0) tell_moves();
}

void LargePane::tell_moves() {
  const bool moved = force_caret_ || caret_ != told_caret_;
  const bool had = told_caret_ != told_anchor_, has = caret_ != anchor_;
  const bool changed = force_selection_ || had != has || (has && (moved || anchor_ != told_anchor_));
  const bool selection_first = selection_first_;
  told_caret_ = caret_;
  told_anchor_ = anchor_;
  force_caret_ = force_selection_ = selection_first_ = false;
  if (!QAccessible::isActive()) return;
  // As the platform pane's selection event: from the anchor to the caret.
  QAccessibleTextSelectionEvent selection(this, static_cast<int>(anchor_), static_cast<int>(caret_));
  QAccessibleTextCursorEvent caret(this, static_cast<int>(caret_));
  if (changed && selection_first) QAccessible::updateAccessibility(&selection);
  if (moved) QAccessible::updateAccessibility(&caret);
  if (changed && !selection_first) QAccessible::updateAccessibility(&selection);
}

void LargePane::tell_edit(std::size_t offset, std::size_t removed_size, std::string_view removed, std::size_t inserted) {
  if (!QAccessible::isActive() || (removed_size == 0 && inserted == 0)) return;
  const auto at = static_cast<int>(offset);
  if (removed_size > kToldText || inserted > kToldText) {
    QAccessibleTextUpdateEvent changed(this, at, QString(), QString());
    QAccessible::updateAccessibility(&changed);
    return;
  }
  const QString gone = from_cp1251(removed), added = from_cp1251(store_.text(offset, inserted));
  if (removed_size == 0) {
    QAccessibleTextInsertEvent event(this, at, added);
    QAccessible::updateAccessibility(&event);
  } else if (inserted == 0) {
    QAccessibleTextRemoveEvent event(this, at, gone);
    QAccessible::updateAccessibility(&event);
  } else {
    QAccessibleTextUpdateEvent event(this, at, gone, added);
    QAccessible::updateAccessibility(&event);
  }
}

void LargePane::select_all() {
  const Telling telling(this);
  goal_column_ = kNoGoal;
  anchor_ = 0;
  caret_ = store_.size();
  // Told as the platform pane tells it: the selection only.
  if (told_caret_ != told_anchor_ || caret_ != anchor_) force_selection_ = true;
  told_caret_ = caret_;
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
  const Telling telling(this);
  keep_lent_text();
  // The caret is told of when the edit moved it, even if back to where it was.
  if (caret_ > from || !line_text.empty()) force_caret_ = true;
  std::string removed = store_.text(from, to - from);
  store_.erase(from, to - from);
  const std::size_t before = store_.size();
  store_.insert(from, line_text);
  const std::size_t inserted = store_.size() - before;
  tell_edit(from, removed.size(), removed, inserted);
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

void LargePane::undo() { step_back(undo_, redo_); }
void LargePane::redo() { step_back(redo_, undo_); }

void LargePane::step_back(std::vector<Edit>& from, std::vector<Edit>& to) {
  if (from.empty()) return;
  const Telling telling(this);
  keep_lent_text();
  force_caret_ = true;
  // A step of several edits (a drag's move) goes back whole, last edit first.
  bool first = true, more = true;
  while (more && !from.empty()) {
    Edit edit = std::move(from.back());
    from.pop_back();
    more = edit.with_below;
    std::string inserted = store_.text(edit.offset, edit.inserted);
    store_.erase(edit.offset, edit.inserted);
    store_.insert(edit.offset, edit.removed);
    tell_edit(edit.offset, inserted.size(), inserted, edit.removed.size());
    to.push_back({edit.offset, std::move(inserted), edit.removed.size(), KeyEdit::None, !first, edit.undo_caret});
    first = false;
    // The caret after the text brought back, as the platform pane leaves it.
    caret_ = anchor_ = edit.offset + edit.removed.size();
    if (&from == &undo_ && edit.undo_caret != kNoOffset) caret_ = anchor_ = edit.undo_caret;
    note_line_length(store_.line_of(caret_));
  }
  goal_column_ = kNoGoal;
  caret_moved();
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
    // The caret; while a drag is over the pane, where its text would go instead.
    const bool dropping = drop_caret_ != kNoOffset;
    const std::size_t shown = dropping ? drop_caret_ : caret_;
    if ((dropping || (hasFocus() && caret_shown_)) && shown >= start && shown <= start + length)
      layout->drawCursor(&painter, at, static_cast<int>(shown - start), 1);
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
      // With a selection, right and left go to its end and its start.
      case 0: target = !select && caret_ != anchor_ ? std::max(caret_, anchor_) : std::min(caret_ + 1, store_.size()); break;
      case 1: target = !select && caret_ != anchor_ ? std::min(caret_, anchor_) : caret_ == 0 ? 0 : caret_ - 1; break;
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
  // As in the platform pane, a key that selects, or any it takes but copy,
  // offers the selection as the primary selection.
  if (event->matches(QKeySequence::Copy)) return copy();
  const Telling telling(this);
  handle_key(event);
  if (event->isAccepted()) to_primary_selection();
}

void LargePane::handle_key(QKeyEvent* event) {
  if (move_caret(event)) return;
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

// The mouse as in the platform pane: a press in the selection may start a
// drag of it, anywhere else it places the caret (Shift: extends the
// selection); moving with the button held selects, scrolling on a timer
// while outside the view; the middle button pastes the primary selection.
void LargePane::mousePressEvent(QMouseEvent* event) {
  const Telling telling(this);
  press_point_ = event->position().toPoint();
  might_drag_ = false;
  if (event->button() != Qt::LeftButton) return event->ignore();
  mouse_selecting_ = true;
  if (triple_.isActive() && (press_point_ - triple_point_).manhattanLength() < QApplication::startDragDistance()) {
    // A triple click: the caret's line and its break.
    triple_.stop();
    const std::size_t line = store_.line_of(caret_);
    const std::size_t start = store_.line_start(line);
    line_ = {start, line + 1 < store_.line_count() ? store_.line_start(line + 1) : start + store_.line_length(line)};
    set_caret(line_.from);
    set_caret(line_.to, true);
    return;
  }
  const std::size_t offset = offset_at(press_point_);
  const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  if (event->modifiers() == Qt::ShiftModifier) {
    if (!line_.empty())
      extend_by_lines(offset);
    else if (!word_.empty())
      extend_by_words(offset, press_point_.x());
    else
      set_caret(offset, true);
    ensure_caret_visible();
  } else if (from < to && offset >= from && offset <= to) {
    might_drag_ = true;
  } else {
    word_ = line_ = {};
    set_caret(offset);
  }
}

void LargePane::mouseMoveEvent(QMouseEvent* event) {
  in_drag_ = false;
  if (!(event->buttons() & Qt::LeftButton)) return;
  const Telling telling(this);
  // Each step of a selection by the mouse tells the selection.
  force_selection_ = !might_drag_ && (mouse_selecting_ || !line_.empty() || !word_.empty());
  const QPoint point = event->position().toPoint();
  if (might_drag_) {
    if ((point - press_point_).manhattanLength() > QApplication::startDragDistance()) start_drag();
  } else if (!line_.empty()) {
    extend_by_lines(offset_at(point));
  } else if (!word_.empty()) {
    extend_by_words(offset_at(point), point.x());
  } else if (mouse_selecting_) {
    // Not scrolled to: the timer below scrolls outside the view.
    place_caret(offset_at(point), true, false);
  }
  if (event->source() != Qt::MouseEventNotSynthesized) return;
  if (viewport()->rect().contains(point))
    autoscroll_.stop();
  else if (!autoscroll_.isActive())
    autoscroll_.start(100, this);
}

void LargePane::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return event->ignore();
  const Telling telling(this);
  selection_first_ = true;
  // The word at the click, on a line that has any text.
  might_drag_ = false;
  const std::size_t offset = offset_at(event->position().toPoint());
  const std::size_t line = store_.line_of(offset);
  const std::size_t start = store_.line_start(line);
  word_ = {offset, offset};
  if (store_.line_length(line) > 0) {
    QTextDocument text(from_cp1251(store_.line(line)));
    QTextCursor word(&text);
    word.setPosition(static_cast<int>(offset - start));
    word.select(QTextCursor::WordUnderCursor);
    word_ = {start + static_cast<std::size_t>(word.selectionStart()), start + static_cast<std::size_t>(word.selectionEnd())};
  }
  place_caret(word_.from, false, false);
  place_caret(word_.to, true, false);
  triple_point_ = event->position().toPoint();
  triple_.start(QApplication::doubleClickInterval(), this);
  to_primary_selection();
}

void LargePane::extend_by_words(std::size_t offset, int x) {
  // Within the word first selected: that word.
  if (offset >= word_.from && offset <= word_.to) {
    place_caret(word_.from, false, false);
    place_caret(word_.to, true, false);
    return;
  }
  // Else to the nearer end of the word under the mouse, when the mouse is over it.
  const std::size_t line = store_.line_of(offset);
  const std::size_t start = store_.line_start(line);
  QTextDocument text(from_cp1251(store_.line(line)));
  QTextCursor word(&text);
  word.setPosition(static_cast<int>(offset - start));
  if (!word.movePosition(QTextCursor::StartOfWord)) return;
  const int word_start = word.position();
  if (!word.movePosition(QTextCursor::EndOfWord) || word.position() == word_start) return;
  const int word_end = word.position();
  const auto layout = laid_out(line);
  const qreal left = margin() - horizontalScrollBar()->value();
  const qreal start_x = left + layout->lineAt(0).cursorToX(word_start);
  const qreal end_x = left + layout->lineAt(0).cursorToX(word_end);
  if (x < start_x || x > end_x) return;
  place_caret(offset < word_.to ? word_.to : word_.from, false, false);
  place_caret(start + static_cast<std::size_t>(x - start_x < end_x - x ? word_start : word_end), true, false);
  to_primary_selection();
}

void LargePane::extend_by_lines(std::size_t offset) {
  if (offset >= line_.from && offset <= line_.to) {
    place_caret(line_.from, false, false);
    place_caret(line_.to, true, false);
    return;
  }
  // Whole lines from the first selected to the one at offset.
  const std::size_t line = store_.line_of(offset);
  place_caret(offset < line_.to ? line_.to : line_.from, false, false);
  if (offset < line_.to)
    place_caret(store_.line_start(line), true, false);
  else
    place_caret(line + 1 < store_.line_count() ? store_.line_start(line + 1) : store_.line_start(line) + store_.line_length(line),
                true, false);
  to_primary_selection();
}

void LargePane::mouseReleaseEvent(QMouseEvent* event) {
  const Telling telling(this);
  const QPoint point = event->position().toPoint();
  if (might_drag_ && event->button() == Qt::LeftButton) {
    // A click in the selection without a drag: the caret goes there.
    mouse_selecting_ = might_drag_ = false;
    set_caret(offset_at(point));
  }
  if (mouse_selecting_) {
    mouse_selecting_ = false;
    force_selection_ = true;
    to_primary_selection();
  } else if (event->button() == Qt::MiddleButton && QApplication::clipboard()->supportsSelection()) {
    set_caret(offset_at(point));
    paste(QClipboard::Selection);
  }
  if (event->source() == Qt::MouseEventNotSynthesized && autoscroll_.isActive()) {
    autoscroll_.stop();
    ensure_caret_visible();
  }
}

void LargePane::autoscroll() {
  QRect visible = viewport()->rect();
  QPoint point = drag_point_;
  if (in_drag_) {
    // A drag scrolls near the view's edges, inside it.
    const int dx = std::min(visible.width() / 3, 20), dy = std::min(visible.height() / 3, 20);
    visible.adjust(dx, dy, -dx, -dy);
  } else {
    // A selection: as if the mouse moved where it is now.
    const QPoint global = QCursor::pos();
    point = viewport()->mapFromGlobal(global);
    QMouseEvent move(QEvent::MouseMove, point, mapTo(topLevelWidget(), point), global, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    mouseMoveEvent(&move);
  }
  // Faster the further out, one line or one step across at a time.
  const int out_y = std::max(point.y() - visible.top(), visible.bottom() - point.y()) - visible.height();
  const int out_x = std::max(point.x() - visible.left(), visible.right() - point.x()) - visible.width();
  int out = std::max(out_x, out_y);
  if (out < 0) return;
  out = std::max(out, 7);
  autoscroll_.start(4900 / (out * out), this);
  if (out_y > 0)
    verticalScrollBar()->triggerAction(point.y() < visible.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                        : QAbstractSlider::SliderSingleStepAdd);
  if (out_x > 0)
    horizontalScrollBar()->triggerAction(point.x() < visible.center().x() ? QAbstractSlider::SliderSingleStepSub
                                                                          : QAbstractSlider::SliderSingleStepAdd);
}

void LargePane::to_primary_selection() {
  QClipboard* clipboard = QApplication::clipboard();
  if (caret_ == anchor_ || !clipboard->supportsSelection()) return;
  // The clipboard deletes what it held before.
  lent_.erase(std::remove_if(lent_.begin(), lent_.end(), [](const QPointer<QMimeData>& lent) { return lent.isNull(); }),
              lent_.end());
  auto* lent = new LentText(store_, std::min(caret_, anchor_), std::max(caret_, anchor_));
  lent_.emplace_back(lent);
  clipboard->setMimeData(lent, QClipboard::Selection);
}

Qt::DropAction LargePane::exec_drag(QDrag& drag) { return drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction); }

void LargePane::start_drag() {
  // As in the platform pane, a release that the drag did not take places the
  // caret: might_drag_ stays until the next press.
  mouse_selecting_ = false;
  const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  // Qt deletes a drag once it has run; one that never ran goes the same way.
  const QPointer<QDrag> drag = new QDrag(viewport());
  auto* lent = new LentText(store_, from, to);
  lent_.emplace_back(lent);
  drag->setMimeData(lent);
  own_drag_ = true;
  dropped_here_ = false;
  const Qt::DropAction action = exec_drag(*drag);
  own_drag_ = false;
  if (drag) drag->deleteLater();
  // Moved out of the pane: the text leaves it. A drop here has moved it.
  if (action == Qt::MoveAction && !dropped_here_) replace(from, to, {});
}

void LargePane::move_selection(std::size_t to) {
  const std::size_t from = std::min(caret_, anchor_), end = std::max(caret_, anchor_);
  const std::string moved = store_.text(from, end - from);
  // Where the drop point is once the text has gone, as a cursor of the
  // platform pane keeps its place; both edits are one undo step.
  const std::size_t at = to >= end ? to - (end - from) : std::min(to, from);
  replace(from, end, {});
  // Undone, the caret goes back to the drop point, as the platform pane's
  // edit block that began there leaves it.
  if (to != from) undo_.back().undo_caret = to;
  replace(at, at, moved);
  undo_.back().with_below = true;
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

// Dropped text goes in where it is dropped, as in the platform pane; while
// a drag is over the pane, a caret shows where.
void LargePane::dragEnterEvent(QDragEnterEvent* event) {
  in_drag_ = true;
  if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void LargePane::dragMoveEvent(QDragMoveEvent* event) {
  drag_point_ = event->position().toPoint();
  if (!autoscroll_.isActive()) autoscroll_.start(100, this);
  if (!event->mimeData()->hasText()) return event->ignore();
  drop_caret_ = offset_at(drag_point_);
  viewport()->update();
  event->acceptProposedAction();
}

void LargePane::dragLeaveEvent(QDragLeaveEvent* /*event*/) {
  in_drag_ = false;
  autoscroll_.stop();
  drop_caret_ = kNoOffset;
  viewport()->update();
}

void LargePane::dropEvent(QDropEvent* event) {
  in_drag_ = false;
  autoscroll_.stop();
  drop_caret_ = kNoOffset;
  viewport()->update();
  if (!event->mimeData()->hasText()) return;
  const Telling telling(this);
  const std::size_t at = offset_at(event->position().toPoint());
  if (own_drag_) dropped_here_ = true;
  if (own_drag_ && event->dropAction() == Qt::MoveAction) {
    move_selection(at);
  } else {
    set_caret(at);
    insert_text(to_cp1251(event->mimeData()->text()));
  }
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
