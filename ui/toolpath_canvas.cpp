#include "toolpath_canvas.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionGraphicsItem>
#include <QWheelEvent>

#include <cmath>
#include <limits>

#include "toolpath_drawing.h"

namespace ui {
namespace {

using engine::path::Path;
using engine::path::Vertex;

constexpr int kClickSlack = 4;      // pixels a click may move and still be a click
constexpr int kClickReach = 8;      // pixels from a move a click finds it
constexpr double kZoomStep = 1.25;  // per notch of the wheel

QPen line_pen(const QColor& colour, Qt::PenStyle style, qreal width) {
  QPen pen(colour, width, style);
  pen.setCosmetic(true);  // the same width at every zoom
  return pen;
}

QColor side_colour(PathSide side) { return side == PathSide::Source ? QColor(110, 170, 255) : QColor(200, 0, 0); }

double segment_distance(QPointF p, QPointF a, QPointF b) {
  const QPointF ab = b - a;
  const double length2 = QPointF::dotProduct(ab, ab);
  const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
  const QPointF d = p - (a + t * ab);
  return std::hypot(d.x(), d.y());
}

}  // namespace

ToolpathCanvas::ToolpathCanvas(QWidget* parent) : QGraphicsView(parent) {
  setScene(new QGraphicsScene(this));
  setDragMode(QGraphicsView::ScrollHandDrag);
  setTransformationAnchor(QGraphicsView::AnchorUnderMouse);
  setRenderHint(QPainter::Antialiasing);
  setBackgroundBrush(Qt::white);
  // Every paint draws the whole view from the level of detail of its zoom,
  // which bounds it; the pens reach a little past the paths' extent.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setMinimumSize(200, 150);
  // Panned by dragging, the scroll bars hidden.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

const Path* ToolpathCanvas::path(PathSide side) const { return paths_[int(side)].get(); }

// Scene y grows downwards: the plane's second axis is drawn upwards.
QPointF ToolpathCanvas::in_plane(const Vertex& v) const {
  switch (plane_) {
    case XZ: return {v.at[0], -v.at[2]};
    case YZ: return {v.at[1], -v.at[2]};
    default: return {v.at[0], -v.at[1]};
  }
}

void ToolpathCanvas::set_paths(std::shared_ptr<const Path> source, std::shared_ptr<const Path> result) {
  paths_[0] = std::move(source);
  paths_[1] = std::move(result);
  highlighted_.reset();
  redraw();
  fit();
}

void ToolpathCanvas::set_plane(Plane plane) {
  plane_ = plane;
  redraw();
  fit();
}

// Each side as two kinds of line, feeds and rapids.
void ToolpathCanvas::redraw() {
  scene()->clear();
  highlight_ = nullptr;
  const int across = plane_ == YZ ? 1 : 0, up = plane_ == XY ? 1 : 2;
  for (const PathSide side : {PathSide::Source, PathSide::Result}) {
    items_[int(side)] = nullptr;
    if (paths_[int(side)] == nullptr) continue;
    // The source wider and paler under the result, so that where the two
    // lie on each other both show.
    const QColor colour = side_colour(side);
    const qreal width = side == PathSide::Source ? 3 : 0;
    items_[int(side)] = new PathDrawing(paths_[int(side)], across, up, line_pen(colour, Qt::SolidLine, width),
                                        line_pen(colour, Qt::DashLine, width));
    scene()->addItem(items_[int(side)]);
  }
  highlight(highlighted_);
}

QPainterPath ToolpathCanvas::drawn(PathSide side, PathKind kind, const QRectF& rect) const {
  QPainterPath lines;
  if (PathDrawing* item = items_[int(side)]) {
    const double step = 1 / QStyleOptionGraphicsItem::levelOfDetailFromTransform(transform());
    item->visit(static_cast<PathDrawing::Kind>(kind), step, rect, [&lines](const QPointF* points, std::size_t count) {
      lines.moveTo(points[0]);
      for (std::size_t i = 1; i < count; ++i) lines.lineTo(points[i]);
    });
  }
  return lines;
}

QPen ToolpathCanvas::pen(PathSide side, PathKind kind) const {
  if (const PathDrawing* item = items_[int(side)]) return item->pen(static_cast<PathDrawing::Kind>(kind));
  return {};
}

QRectF ToolpathCanvas::extent(PathSide side) const {
  const PathDrawing* item = items_[int(side)];
  return item != nullptr ? item->extent() : QRectF();
}

void ToolpathCanvas::highlight(std::optional<PathLine> line) {
  highlighted_ = line;
  if (highlight_ != nullptr) {
    delete highlight_;
    highlight_ = nullptr;
  }
  const Path* p = line ? path(line->side) : nullptr;
  if (p == nullptr) return;
  QPainterPath moves;
  for (std::size_t i = 2; i < p->vertices.size(); ++i) {
    if (p->vertices[i].line != line->line) continue;
    moves.moveTo(in_plane(p->vertices[i - 1]));
    moves.lineTo(in_plane(p->vertices[i]));
  }
  highlight_ = scene()->addPath(moves, line_pen(QColor(255, 170, 0), Qt::SolidLine, 8));
  highlight_->setZValue(-1);  // under the paths, so both stay visible
}

std::optional<PathLine> ToolpathCanvas::move_near(QPointF at, double reach) const {
  std::optional<PathLine> found;
  double best = reach;
  // The result first: where the two lie on each other, the source wins.
  for (const PathSide side : {PathSide::Result, PathSide::Source}) {
    const Path* p = path(side);
    if (p == nullptr) continue;
    for (std::size_t i = 2; i < p->vertices.size(); ++i) {
      const double d = segment_distance(at, in_plane(p->vertices[i - 1]), in_plane(p->vertices[i]));
      if (d <= best) {
        best = d;
        found = PathLine{side, p->vertices[i].line};
      }
    }
  }
  return found;
}

void ToolpathCanvas::fit() {
  QRectF drawn = extent(PathSide::Source) | extent(PathSide::Result);
  if (drawn.isNull()) drawn = QRectF(-1, -1, 2, 2);
  // A straight line along one axis still gets some room across it.
  const double room = std::max(drawn.width(), drawn.height()) * 0.05 + 1e-3;
  drawn.adjust(-room, -room, room, room);
  setSceneRect(drawn.adjusted(-drawn.width() * 100, -drawn.height() * 100, drawn.width() * 100,
                              drawn.height() * 100));
  fitInView(drawn, Qt::KeepAspectRatio);
  fitted_ = true;
}

void ToolpathCanvas::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0) return;
  scale(std::pow(kZoomStep, notches), std::pow(kZoomStep, notches));
  fitted_ = false;
  event->accept();
}

void ToolpathCanvas::mousePressEvent(QMouseEvent* event) {
  pressed_at_ = event->position().toPoint();
  QGraphicsView::mousePressEvent(event);
}

// A press and release in one place is a click: the move nearest to it.
void ToolpathCanvas::mouseReleaseEvent(QMouseEvent* event) {
  QGraphicsView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  if ((event->position().toPoint() - pressed_at_).manhattanLength() > kClickSlack) {
    fitted_ = false;
    return;
  }
  const double reach = kClickReach / std::max(1e-12, transform().m11());
  if (const std::optional<PathLine> near = move_near(mapToScene(event->position().toPoint()), reach)) {
    highlight(*near);
    emit move_clicked(*near);
  }
}

void ToolpathCanvas::resizeEvent(QResizeEvent* event) {
  QGraphicsView::resizeEvent(event);
  if (fitted_) fit();
}

}  // namespace ui
