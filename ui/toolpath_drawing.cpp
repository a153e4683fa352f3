#include "toolpath_drawing.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>
#include <optional>

namespace ui {
namespace {

using engine::path::Move;
using engine::path::Vertex;

PathDrawing::Kind kind_of(const Vertex& v) { return v.move == Move::Rapid ? PathDrawing::Rapid : PathDrawing::Feed; }

// The pixels a zoom draws the whole path over, as far as they are few
// enough to keep one bit each: a segment all of whose pixels a segment
// kept before covers draws nothing new.
constexpr std::size_t kMaxPixels = std::size_t{1} << 24;

class Pixels {
 public:
  Pixels(const QRectF& extent, double step) : origin_(extent.topLeft()), step_(step) {
    const double columns = std::ceil(extent.width() / step) + 1, rows = std::ceil(extent.height() / step) + 1;
    if (columns * rows > double(kMaxPixels)) return;
    columns_ = static_cast<std::size_t>(columns);
    bits_.assign(static_cast<std::size_t>(columns * rows), false);
  }
  // Marks the pixels from a to b; whether any was not marked before.
  bool mark(const QPointF& a, const QPointF& b) {
    if (bits_.empty()) return true;
    const QPointF from = (a - origin_) / step_, to = (b - origin_) / step_;
    const int steps = static_cast<int>(std::ceil(std::max(std::fabs(to.x() - from.x()), std::fabs(to.y() - from.y()))));
    bool fresh = false;
    for (int i = 0; i <= steps; ++i) {
      const QPointF p = steps == 0 ? from : from + (to - from) * (double(i) / steps);
      const auto column = static_cast<std::size_t>(std::max(0.0, p.x())), row = static_cast<std::size_t>(std::max(0.0, p.y()));
      const std::size_t at = row * columns_ + std::min(column, columns_ - 1);
      if (at >= bits_.size()) return true;
      fresh = fresh || !bits_[at];
      bits_[at] = true;
    }
    return fresh;
  }

 private:
  QPointF origin_;
  double step_;
  std::size_t columns_ = 0;
  std::vector<bool> bits_;
};

}  // namespace

PathDrawing::PathDrawing(std::shared_ptr<const engine::path::Path> path, int across, int up, const QPen& feed,
                         const QPen& rapid)
    : path_(std::move(path)), across_(across), up_(up), pens_{feed, rapid} {
  setFlag(ItemUsesExtendedStyleOption);  // the area painted, to draw only what crosses it
  setAcceptedMouseButtons(Qt::NoButton);  // a press drags the view or finds a move
  const std::vector<Vertex>& v = path_->vertices;
  if (v.size() < 3) return;
  double left = at(v[1]).x(), right = left, top = at(v[1]).y(), bottom = top;
  for (std::size_t i = 2; i < v.size(); ++i) {
    const QPointF p = at(v[i]);
    left = std::min(left, p.x());
    right = std::max(right, p.x());
    top = std::min(top, p.y());
    bottom = std::max(bottom, p.y());
  }
  extent_ = QRectF(QPointF(left, top), QPointF(right, bottom));
}

// The pens are cosmetic, a few pixels wide at any zoom: the scene's
// repaint of the item's area takes in the view's margin around it.
QRectF PathDrawing::boundingRect() const { return extent_; }

// Each stroke from the vertex before its first move on; a point closer
// than step on both axes to the last one kept is held back, and kept only
// when the stroke ends on it. A segment over pixels the kind has drawn
// already is left out: the stroke ends before it and starts again after.
void PathDrawing::keep_detail(double step) {
  step_ = step;
  for (Strokes& s : strokes_) s = Strokes();
  std::optional<QPointF> held[2];
  Pixels drawn[2] = {Pixels(extent_, step), Pixels(extent_, step)};
  auto end_stroke = [&](Kind k) {
    if (held[k]) strokes_[k].points.push_back(*held[k]);
    held[k].reset();
  };
  const std::vector<Vertex>& v = path_->vertices;
  for (std::size_t i = 2; i < v.size(); ++i) {
    const Kind k = kind_of(v[i]);
    Strokes& s = strokes_[k];
    if (i == 2 || kind_of(v[i - 1]) != k) {
      if (i > 2) end_stroke(kind_of(v[i - 1]));
      s.starts.push_back(s.points.size());
      s.points.push_back(at(v[i - 1]));
    }
    const QPointF to = at(v[i]);
    const QPointF last = s.points.back();
    if (std::fabs(to.x() - last.x()) < step && std::fabs(to.y() - last.y()) < step) {
      held[k] = to;
      continue;
    }
    held[k].reset();
    if (!drawn[k].mark(last, to)) s.starts.push_back(s.points.size());
    s.points.push_back(to);
  }
  end_stroke(Feed);
  end_stroke(Rapid);
}

void PathDrawing::visit(Kind kind, double step, const QRectF& rect,
                        const std::function<void(const QPointF*, std::size_t)>& draw) {
  if (step != step_) keep_detail(step);
  const Strokes& s = strokes_[kind];
  const QPointF* p = s.points.data();
  // A segment is drawn when the box around it meets rect; the drawn
  // segments next to each other make one run.
  auto crosses = [&rect](const QPointF& a, const QPointF& b) {
    return std::max(a.x(), b.x()) >= rect.left() && std::min(a.x(), b.x()) <= rect.right() &&
           std::max(a.y(), b.y()) >= rect.top() && std::min(a.y(), b.y()) <= rect.bottom();
  };
  for (std::size_t n = 0; n < s.starts.size(); ++n) {
    const std::size_t begin = s.starts[n], end = n + 1 < s.starts.size() ? s.starts[n + 1] : s.points.size();
    std::size_t run = begin;
    for (std::size_t i = begin + 1; i < end; ++i) {
      if (crosses(p[i - 1], p[i])) continue;
      if (i - 1 > run) draw(p + run, i - run);
      run = i;
    }
    if (end - 1 > run) draw(p + run, end - run);
  }
}

void PathDrawing::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
  const double step = 1 / QStyleOptionGraphicsItem::levelOfDetailFromTransform(painter->worldTransform());
  // The pens' width beyond the area painted.
  const QRectF area = option->exposedRect.adjusted(-4 * step, -4 * step, 4 * step, 4 * step);
  for (const Kind kind : {Feed, Rapid}) {
    painter->setPen(pens_[kind]);
    // A wide line smoothed costs some twenty times a thin one: the wide
    // pale line under the other side is drawn with hard edges.
    painter->setRenderHint(QPainter::Antialiasing, pens_[kind].widthF() <= 1);
    visit(kind, step, area, [painter](const QPointF* points, std::size_t count) {
      painter->drawPolyline(points, static_cast<int>(count));
    });
  }
}

}  // namespace ui
