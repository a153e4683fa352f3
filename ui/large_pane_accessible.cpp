/*
 * Lets assistive technology read, select and edit a large pane through Qt's text interfaces. A
 * factory wraps the pane on request; from then on each answer is worked out from the pane's
 * current caret, anchor and store, with no copy kept here. Negative offsets are raised to 0 before
 * they become unsigned, and text crosses through from_cp1251 on the way out and to_cp1251 on the
 * way in. The calls for text at, before and after an offset all rest on piece_at, which finds the
 * piece around it.
 */
#include "large_pane_accessible.h"

#include <QTextBoundaryFinder>

#include <algorithm>

#include "large_pane.h"
#include "program.h"

namespace ui {
namespace {

// Qt asks with the object's own class name and then with those of its base classes, so a class
// derived from LargePane is matched too. Null lets Qt go on looking.
QAccessibleInterface* large_pane_factory(const QString& class_name, QObject* object) {
  if (class_name == QLatin1String(LargePane::staticMetaObject.className()) && object->isWidgetType())
    return new LargePaneAccessible(static_cast<LargePane*>(object));
  return nullptr;
}

}  // namespace

void install_large_pane_accessibility() {
  // The static's initializer runs on the first call only, so later calls install nothing.
  static const bool installed = [] {
    QAccessible::installFactory(large_pane_factory);
    return true;
  }();
  (void)installed;
}

LargePaneAccessible::LargePaneAccessible(LargePane* pane) : QAccessibleWidget(pane, QAccessible::EditableText) {}

LargePane* LargePaneAccessible::pane() const { return static_cast<LargePane*>(widget()); }

// Each text interface is a separate base at its own address, so the pointer is cast to that base
// before it becomes void*; the plain this would be read as the wrong type.
void* LargePaneAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
  if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessible::State LargePaneAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.editable = true;
  s.multiLine = true;
  s.selectableText = true;
  return s;
}

QString LargePaneAccessible::text(QAccessible::Text t) const {
  // The value is the whole text; a reader asks for pieces through the Text
  // interface instead.
  if (t == QAccessible::Value) return text(0, characterCount());
  return QAccessibleWidget::text(t);
}

// The results are zeroed first, so a wrong index or an empty selection gives 0, 0. Otherwise they
// are put in order: caret 3 and anchor 8 give 3, 8, as do caret 8 and anchor 3.
void LargePaneAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || pane()->caret() == pane()->anchor()) return;
  *startOffset = static_cast<int>(std::min(pane()->caret(), pane()->anchor()));
  *endOffset = static_cast<int>(std::max(pane()->caret(), pane()->anchor()));
}

int LargePaneAccessible::selectionCount() const { return pane()->caret() == pane()->anchor() ? 0 : 1; }

void LargePaneAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void LargePaneAccessible::removeSelection(int selectionIndex) {
  // Setting the caret where it already is, without keeping the anchor, brings the anchor to it:
  // the selection goes and the caret stays.
  if (selectionIndex == 0) pane()->set_caret(pane()->caret());
}

void LargePaneAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  if (selectionIndex != 0) return;
  // The start becomes the anchor and the end the caret, so a range given backwards keeps its
  // direction.
  pane()->set_selection(static_cast<std::size_t>(std::max(0, startOffset)), static_cast<std::size_t>(std::max(0, endOffset)));
}

int LargePaneAccessible::cursorPosition() const { return static_cast<int>(pane()->caret()); }

void LargePaneAccessible::setCursorPosition(int position) {
  const auto at = static_cast<std::size_t>(std::max(0, position));
  pane()->set_selection(at, at);
}

QString LargePaneAccessible::text(int startOffset, int endOffset) const {
  const int count = characterCount();
  startOffset = std::clamp(startOffset, 0, count);
  // A negative end means the end of the text: 5, -1 in 12 characters gives the last 7. The start
  // is clamped first because it is the lower bound here, so an end before the start gives an empty
  // text.
  endOffset = endOffset < 0 ? count : std::clamp(endOffset, startOffset, count);
  return from_cp1251(pane()->store().text(static_cast<std::size_t>(startOffset),
                                          static_cast<std::size_t>(endOffset - startOffset)));
}

// Pieces are half open. A line of 4 characters starting at 10 is [10, 15) with its break; the last
// line has no break, so its end is cut to the count.
void LargePaneAccessible::piece_at(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const {
  const store::LineStore& store = pane()->store();
  const int count = characterCount();
  offset = std::clamp(offset, 0, count);
  const std::size_t line = store.line_of(static_cast<std::size_t>(offset));
  const auto line_start = static_cast<int>(store.line_start(line));
  const auto line_length = static_cast<int>(store.line_length(line));
  switch (type) {
    case QAccessible::CharBoundary:
      *start = offset;
      *end = std::min(offset + 1, count);
      return;
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary:
      // A line with its break.
      *start = line_start;
      *end = std::min(line_start + line_length + 1, count);
      return;
    case QAccessible::NoBoundary:
      *start = 0;
      *end = count;
      return;
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary:
      break;
  }
  // Words and sentences: found within the line, which no program line exceeds.
  const QString text = from_cp1251(store.line(line));
  QTextBoundaryFinder finder(type == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                               : QTextBoundaryFinder::Sentence,
                             text);
  // The finder counts from the start of the line, so the offset is made relative here and
  // line_start is added back to the results.
  finder.setPosition(std::min(offset - line_start, static_cast<int>(text.size())));
  const int here = static_cast<int>(finder.position());
  // On a boundary the piece starts right here. Otherwise the search back moves the finder, which
  // must be reset before the search forward. In "let x" starting at 20, offset 21 gives here 1,
  // before 0 and after 3, so [20, 23).
  const int before = finder.isAtBoundary() ? here : static_cast<int>(finder.toPreviousBoundary());
  finder.setPosition(here);
  int after = static_cast<int>(finder.toNextBoundary());
  // The finder returns -1 when there is no further boundary; the end of the line stands in for it,
  // as 0 does for a missing earlier one.
  if (after < 0) after = static_cast<int>(text.size());
  *start = line_start + std::max(0, before);
  *end = line_start + std::max(after, std::max(0, before));
}

QString LargePaneAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const {
  piece_at(offset, boundaryType, startOffset, endOffset);
  return text(*startOffset, *endOffset);
}

QString LargePaneAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                              int* startOffset, int* endOffset) const {
  int start = 0, end = 0;
  piece_at(offset, boundaryType, &start, &end);
  if (start == 0) {
    *startOffset = *endOffset = 0;
    return {};
  }
  // As pieces are half open, start - 1 belongs to what comes before. For a line starting at 10 it
  // is 9, the break that ends the previous line.
  return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
}

QString LargePaneAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                             int* endOffset) const {
  int start = 0, end = 0;
  piece_at(offset, boundaryType, &start, &end);
  if (end >= characterCount() || end == start) {
    *startOffset = *endOffset = characterCount();
    return {};
  }
  // The end is not part of the piece around offset, so it is the first character of what follows.
  return textAtOffset(end, boundaryType, startOffset, endOffset);
}

int LargePaneAccessible::characterCount() const { return static_cast<int>(pane()->store().size()); }

QRect LargePaneAccessible::characterRect(int offset) const {
  const QRect cell = pane()->character_rect(static_cast<std::size_t>(std::max(0, offset)));
  // The pane answers in viewport coordinates and Qt expects screen ones. Only the corner is
  // mapped, as the size is the same in both.
  return QRect(pane()->viewport()->mapToGlobal(cell.topLeft()), cell.size());
}

int LargePaneAccessible::offsetAtPoint(const QPoint& point) const {
  // The reverse of characterRect: the screen point is brought into the viewport before the pane
  // looks for the nearest offset.
  return static_cast<int>(pane()->offset_at(pane()->viewport()->mapFromGlobal(point)));
}

void LargePaneAccessible::scrollToSubstring(int startIndex, int /*endIndex*/) {
  // Only the start is brought into view, however long the substring is.
  pane()->scroll_to(static_cast<std::size_t>(std::max(0, startIndex)));
}

QString LargePaneAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
  *startOffset = *endOffset = offset;
  return {};
}

void LargePaneAccessible::deleteText(int startOffset, int endOffset) {
  pane()->replace_text(static_cast<std::size_t>(std::max(0, startOffset)), static_cast<std::size_t>(std::max(0, endOffset)), {});
}

void LargePaneAccessible::insertText(int offset, const QString& text) {
  const auto at = static_cast<std::size_t>(std::max(0, offset));
  // The same offset as both ends removes nothing, which makes the replacement a plain insertion.
  pane()->replace_text(at, at, to_cp1251(text));
}

void LargePaneAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
  pane()->replace_text(static_cast<std::size_t>(std::max(0, startOffset)), static_cast<std::size_t>(std::max(0, endOffset)),
                       to_cp1251(text));
}

}  // namespace ui
