// The large pane's lines as Qt's text layout lays them out in the pane's
// font, unwrapped, as the platform pane lays out a block, with the font's
// cell and line height.
//
// Painting, the caret's cell, the mouse's offset and word moves all ask for
// the same few lines in view, over and over; a line is laid out once and
// kept until the text or the font changes. The cache stands apart from the
// view so that it has one rule for when a layout is stale: the view clears
// it after every edit of the store (line numbers shift), and a font other
// than the one it laid out with clears it by itself.
#pragma once

#include <QFont>
#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "store/line_store.h"

class QTextLayout;
class QWidget;

namespace ui {

class PaneLayout {
 public:
  // Lines of store, in the font of pane.
  PaneLayout(const QWidget& pane, const store::LineStore& store) : pane_(pane), store_(store) {}

  // After every edit of the store.
  void clear() { lines_.clear(); }

  // The line (counted from 0) laid out, one text line; kept by the caller
  // for as long as it needs it.
  std::shared_ptr<const QTextLayout> line(std::size_t line) const;
  // The x of a column of a line from the text's left edge, and the column
  // nearest an x.
  qreal x_of(std::size_t line, std::size_t column) const;
  std::size_t column_at(std::size_t line, qreal x) const;
  // The start of the next or the previous word from offset: Qt's word rule
  // within a line, and across a line break as the platform pane moves
  // between its blocks.
  std::size_t word_move(std::size_t offset, bool forward) const;

  qreal char_width() const;  // a fixed-pitch font's cell, else the widest character
  qreal line_height() const;  // a laid-out line's, leading included
  // Between the view's edges and the text: the platform pane's document margin.
  static int margin();

 private:
  // Forgets what was laid out in another font than the pane's.
  void follow_font() const;

  // Past this many lines the cache starts again: a view shows a few dozen.
  static constexpr std::size_t kKept = 1024;

  const QWidget& pane_;
  const store::LineStore& store_;
  mutable QFont font_;
  mutable qreal char_width_ = 0, line_height_ = 0;
  mutable std::unordered_map<std::size_t, std::shared_ptr<const QTextLayout>> lines_;
};

}  // namespace ui
