// The window "Траектория": the toolpath of the source pane and of the last
// run's result drawn over each other (ToolpathCanvas), the plane, "Вписать",
// the reading of whole numbers on the millimetre side, and under the drawing
// the bounds table "Границы": one row per axis, the source's and the
// result's minimum and maximum, and the mark where they differ. It follows
// each run and each open of the main window; while hidden it only notes
// what to read, and reads it when it shows.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>

#include <QWidget>

#include "engine/basics.h"
#include "engine/toolpath.h"
#include "toolpath_canvas.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace ui {

struct RunPaths;
class WindowPane;

class ToolpathWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own over owner, drawing the two panes' text.
  ToolpathWindow(QWidget* owner, const WindowPane& source, const WindowPane& result);

  // After an open: the source pane alone, read on the side of the last run
  // (micrometres before any run).
  void follow_open();
  // What a run in direction reads its toolpath with while the window shows:
  // the source on its side, the result on the other; none while hidden.
  std::unique_ptr<RunPaths> run_paths(engine::Direction direction) const;
  // After a run in direction whose result lines start at result_from in the
  // result pane: the paths read (from run_paths) shown, or, without them,
  // both panes read again (when the window shows).
  void follow_run(engine::Direction direction, std::size_t result_from, RunPaths* read = nullptr);
  // Shows the window and reads what it follows.
  void open();
  // Reads both panes again as the window's choices and the settings say.
  void reread();

  ToolpathCanvas* canvas() const { return canvas_; }
  QTableWidget* bounds_table() const { return table_; }
  QComboBox* plane_choice() const { return plane_; }
  QComboBox* whole_choice() const { return whole_; }
  QPushButton* fit_button() const { return fit_; }
  // The paths drawn (the result none before a run).
  std::shared_ptr<const engine::path::Path> source_path() const { return source_; }
  std::shared_ptr<const engine::path::Path> result_path() const { return result_; }

 signals:
  // A click on a move: its line in the source pane and the line it gave in
  // the result pane (from 0), each where it is known.
  void lines_chosen(std::optional<std::size_t> source_line, std::optional<std::size_t> result_line);

 private:
  struct Readings {
    engine::path::Reading source, result;
  };
  Readings readings(engine::Direction direction) const;
  void show_paths();
  void show_bounds();
  void on_move_clicked(PathLine line);
  std::optional<std::size_t> result_line_of(std::size_t source_line) const;

  const WindowPane& source_pane_;
  const WindowPane& result_pane_;
  engine::Direction direction_ = engine::Direction::ToMillimetres;
  std::optional<std::size_t> result_from_;  // none: no run since the last open
  std::size_t result_first_line_ = 0;
  bool stale_ = true;  // what it follows changed since it last read
  std::shared_ptr<const engine::path::Path> source_, result_;
  ToolpathCanvas* canvas_;
  QComboBox* plane_;
  QComboBox* whole_;
  QPushButton* fit_;
  QLabel* summary_;
  QTableWidget* table_;
};

// The mark of an axis in the bounds table: empty where source and result
// agree, otherwise "отличается", with the ratio where there is one.
QString bounds_mark(const engine::path::AxisComparison& c);

}  // namespace ui
