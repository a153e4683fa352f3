// The view's mouse, as in the platform pane: a press in the selection may
// start a drag of it, anywhere else it places the caret (Shift: extends the
// selection); a double click selects a word and a triple click a line, and
// a drag from them grows by words or lines; moving with the button held
// selects, scrolling on a timer while outside the view; the middle button
// pastes the primary selection. Dropped text goes in where it is dropped;
// while a drag is over the pane, a caret shows where.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

#include "large_pane.h"
#include "program.h"

namespace ui {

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
  bridge_.force_selection(!might_drag_ && (mouse_selecting_ || !line_.empty() || !word_.empty()));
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
  bridge_.selection_first();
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
  select_range(word_);
  triple_point_ = event->position().toPoint();
  triple_.start(QApplication::doubleClickInterval(), this);
  to_primary_selection();
}

void LargePane::select_range(const Range& range) {
  place_caret(range.from, false, false);
  place_caret(range.to, true, false);
}

void LargePane::extend_by_words(std::size_t offset, int x) {
  // Within the word first selected: that word.
  if (offset >= word_.from && offset <= word_.to) return select_range(word_);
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
  const qreal left = PaneLayout::margin() - horizontalScrollBar()->value();
  const qreal start_x = left + layout_.x_of(line, static_cast<std::size_t>(word_start));
  const qreal end_x = left + layout_.x_of(line, static_cast<std::size_t>(word_end));
  if (x < start_x || x > end_x) return;
  place_caret(offset < word_.to ? word_.to : word_.from, false, false);
  place_caret(start + static_cast<std::size_t>(x - start_x < end_x - x ? word_start : word_end), true, false);
  to_primary_selection();
}

void LargePane::extend_by_lines(std::size_t offset) {
  if (offset >= line_.from && offset <= line_.to) return select_range(line_);
  // Whole lines from the first selected to the one at offset.
  const std::size_t line = store_.line_of(offset);
  const std::size_t start = store_.line_start(line);
  place_caret(offset < line_.to ? line_.to : line_.from, false, false);
  if (offset < line_.to)
    place_caret(start, true, false);
  else
    place_caret(line + 1 < store_.line_count() ? store_.line_start(line + 1) : start + store_.line_length(line), true, false);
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
    bridge_.force_selection();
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
  clipboard->setMimeData(lent_.lend(store_, std::min(caret_, anchor_), std::max(caret_, anchor_)), QClipboard::Selection);
}

Qt::DropAction LargePane::exec_drag(QDrag& drag) { return drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction); }

void LargePane::start_drag() {
  // As in the platform pane, a release that the drag did not take places the
  // caret: might_drag_ stays until the next press.
  mouse_selecting_ = false;
  const std::size_t from = std::min(caret_, anchor_), to = std::max(caret_, anchor_);
  // Qt deletes a drag once it has run; one that never ran goes the same way.
  const QPointer<QDrag> drag = new QDrag(viewport());
  drag->setMimeData(lent_.lend(store_, from, to));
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
  if (to != from) history_.last_undoes_to(to);
  replace(at, at, moved);
  history_.join_last_to_the_one_before();
}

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

}  // namespace ui
