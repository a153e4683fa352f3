/*
 * Lays out one store line at a time as a single unwrapped text line and reads columns, x positions
 * and word steps from it. Layouts are made on demand inside const methods and cached by line
 * number; line() checks the font before it looks in the cache, so a layout in an old font is not
 * returned.
 */
#include "large_pane_layout.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidget>

#include <algorithm>

#include "program.h"

namespace ui {

void PaneLayout::follow_font() const {
  // char_width_ starts at 0 and is at least 1 once measured, so the first call measures whatever
  // the font.
  if (pane_.font() == font_ && char_width_ > 0) return;
  font_ = pane_.font();
  lines_.clear();
  const QFontMetricsF metrics(font_);
  char_width_ = std::max<qreal>(1, QFontInfo(font_).fixedPitch() ? metrics.horizontalAdvance(u'0') : metrics.maxWidth());
  QTextLayout zero(QStringLiteral("0"), font_);
  zero.beginLayout();
  QTextLine line = zero.createLine();
  // Leading counts here because line() counts it too, which keeps the height in step with the
  // layouts.
  line.setLeadingIncluded(true);
  zero.endLayout();
  line_height_ = std::max<qreal>(1, line.height());
}

std::shared_ptr<const QTextLayout> PaneLayout::line(std::size_t line) const {
  follow_font();
  if (const auto kept = lines_.find(line); kept != lines_.end()) return kept->second;
  auto layout = std::make_shared<QTextLayout>(from_cp1251(store_.line(line)), font_);
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout->setTextOption(option);
  layout->beginLayout();
  layout->createLine().setLeadingIncluded(true);
  layout->endLayout();
  // A full cache is emptied whole; a caller still holding a layout keeps it alive through its
  // shared pointer.
  if (lines_.size() >= kKept) lines_.clear();
  lines_.emplace(line, layout);
  return layout;
}

qreal PaneLayout::x_of(std::size_t line, std::size_t column) const {
  return this->line(line)->lineAt(0).cursorToX(static_cast<int>(column));
}

std::size_t PaneLayout::column_at(std::size_t line, qreal x) const {
  return static_cast<std::size_t>(this->line(line)->lineAt(0).xToCursor(x));
}

std::size_t PaneLayout::word_move(std::size_t offset, bool forward) const {
  const std::size_t line = store_.line_of(offset);
  const std::size_t start = store_.line_start(line);
  const std::size_t length = store_.line_length(line);
  const std::size_t column = offset - start;
  if (forward && column >= length) return line + 1 < store_.line_count() ? store_.line_start(line + 1) : offset;
  if (!forward && column == 0) return line > 0 ? store_.line_start(line - 1) + store_.line_length(line - 1) : 0;
  const auto layout = this->line(line);
  const int at = static_cast<int>(column);
  return start + static_cast<std::size_t>(forward ? layout->nextCursorPosition(at, QTextLayout::SkipWords)
                                                  : layout->previousCursorPosition(at, QTextLayout::SkipWords));
}

qreal PaneLayout::char_width() const {
  follow_font();
  return char_width_;
}

qreal PaneLayout::line_height() const {
  follow_font();
  return line_height_;
}

int PaneLayout::margin() {
  static const int margin = static_cast<int>(QTextDocument().documentMargin());
  return margin;
}

}  // namespace ui
