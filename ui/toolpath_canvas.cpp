#include "toolpath_canvas.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace ui {
namespace {

using engine::path::Move;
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

// Each side as two lines, feeds and rapids, from its first move on: the
// origin the program starts from is no point of the path.
void ToolpathCanvas::redraw() {
  scene()->clear();
  highlight_ = nullptr;
  for (const PathSide side : {PathSide::Source, PathSide::Result}) {
    QPainterPath lines[2];
    if (const Path* p = path(side)) {
      for (std::size_t i = 1; i < p->vertices.size(); ++i) {
        const Vertex& v = p->vertices[i];
        QPainterPath& line = lines[v.move == Move::Rapid ? 1 : 0];
        const QPointF from = in_plane(p->vertices[i - 1]);
        if (i == 1) continue;  // the move off the origin
        if (line.currentPosition() != from || line.elementCount() == 0) line.moveTo(from);
        line.lineTo(in_plane(v));
      }
    }
    // The source wider and paler under the result, so that where the two
    // lie on each other both show.
    const bool source = side == PathSide::Source;
    for (int kind = 0; kind < 2; ++kind) {
      items_[int(side)][kind] = scene()->addPath(
          lines[kind], line_pen(side_colour(side), kind == 1 ? Qt::DashLine : Qt::SolidLine, source ? 3 : 0));
    }
  }
  highlight(highlighted_);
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
  QRectF drawn;
  for (const auto& side : items_)
    for (const QGraphicsPathItem* item : side)
      if (item != nullptr && !item->path().isEmpty()) drawn |= item->path().controlPointRect();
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
