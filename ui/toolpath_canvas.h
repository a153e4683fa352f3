// The drawing of the toolpath view: the source path in one colour, the
// result over it in another, rapids dashed, in one of the planes XY, XZ,
// YZ, in millimetres (scene units), up the second axis. The wheel zooms
// about the mouse, a drag pans, a click near a move tells its line, and the
// chosen line's moves are drawn highlighted.
//
// A path is drawn from a level of detail the view keeps for its zoom
// (PathDrawing): a point closer than a pixel to the last one drawn is left
// out, and so is a segment over pixels drawn already; of the rest only the
// segments that cross the area painted are drawn. So a paint draws about
// as many segments as the screen shows, whatever the program's length; a
// click still finds every move.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QGraphicsView>
#include <QPainterPath>
#include <QPen>

#include "engine/toolpath.h"

class QGraphicsPathItem;

namespace ui {

enum class PathSide { Source, Result };
enum class PathKind { Feed, Rapid };  // feeds and arcs; rapids

class PathDrawing;

struct PathLine {
  PathSide side;
  std::size_t line;  // from 1, as the path's vertices count them
};

class ToolpathCanvas : public QGraphicsView {
  Q_OBJECT

 public:
  enum Plane { XY, XZ, YZ };

  explicit ToolpathCanvas(QWidget* parent = nullptr);

  // The paths drawn (the result none: the source alone), fitted in view.
  void set_paths(std::shared_ptr<const engine::path::Path> source,
                 std::shared_ptr<const engine::path::Path> result);
  void set_plane(Plane plane);
  Plane plane() const { return plane_; }
  // The whole drawing in view.
  void fit();
  // The moves of that line drawn highlighted; none, no highlight.
  void highlight(std::optional<PathLine> line);
  // The move nearest to the scene point, within reach (scene units); none
  // when no move is that near.
  std::optional<PathLine> move_near(QPointF at, double reach) const;

  // The lines of a side as a paint at the view's zoom draws them over rect
  // (scene units), one subpath for each stroke, and their pen.
  QPainterPath drawn(PathSide side, PathKind kind, const QRectF& rect) const;
  QPen pen(PathSide side, PathKind kind) const;
  // The whole path of a side in the plane, at full detail (empty: none).
  QRectF extent(PathSide side) const;
  const QGraphicsPathItem* highlighted() const { return highlight_; }

 signals:
  void move_clicked(ui::PathLine line);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void redraw();
  const engine::path::Path* path(PathSide side) const;
  QPointF in_plane(const engine::path::Vertex& v) const;

  std::shared_ptr<const engine::path::Path> paths_[2];
  PathDrawing* items_[2] = {};
  QGraphicsPathItem* highlight_ = nullptr;
  std::optional<PathLine> highlighted_;
  Plane plane_ = XY;
  QPoint pressed_at_;
  bool fitted_ = true;  // the view shows the whole drawing until zoomed or panned
};

}  // namespace ui
