// One side of the toolpath view's drawing: a scene item that paints a
// path's feeds (and arcs) and its rapids, each with its pen, from a level
// of detail it keeps for the zoom it last painted at: a point closer than
// a pixel (on both axes) to the last one kept is left out, but for the end
// of a stroke; a segment over pixels only that the kind's segments kept
// before cover is left out; and of what is kept only the segments that
// cross the area painted are drawn.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include <QGraphicsItem>
#include <QPen>

#include "engine/toolpath.h"

namespace ui {

class PathDrawing : public QGraphicsItem {
 public:
  enum Kind { Feed, Rapid };

  // The path in the plane of the axes across and up (0 X, 1 Y, 2 Z), up
  // drawn upwards; from its first move on, since the origin the program
  // starts from is no point of the path.
  PathDrawing(std::shared_ptr<const engine::path::Path> path, int across, int up, const QPen& feed,
              const QPen& rapid);

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  // The whole path at full detail (null: no move).
  QRectF extent() const { return extent_; }
  const QPen& pen(Kind kind) const { return pens_[kind]; }
  // The strokes of kind a paint at step scene units to the pixel draws
  // over rect: each as a run of points handed to draw.
  void visit(Kind kind, double step, const QRectF& rect,
             const std::function<void(const QPointF* points, std::size_t count)>& draw);

 private:
  struct Strokes {
    std::vector<QPointF> points;
    std::vector<std::size_t> starts;  // where each stroke begins in points
  };
  void keep_detail(double step);
  QPointF at(const engine::path::Vertex& v) const { return {v.at[across_], -v.at[up_]}; }

  std::shared_ptr<const engine::path::Path> path_;
  int across_, up_;
  QPen pens_[2];
  QRectF extent_;
  double step_ = 0;  // the scene units to a pixel that strokes_ is for
  Strokes strokes_[2];
};

}  // namespace ui
