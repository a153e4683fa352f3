// A conversion run over the panes: the source pane's text read a piece at a
// time, the pieces converted on worker threads while the window paints, and
// each piece's result lines appended to the result pane in order, as one
// append. The converters take a text line by line, so pieces that end after
// a line break convert as the whole text does; no whole copy of either text
// is ever held.
#pragma once

#include <cstddef>

#include "engine/rules.h"
#include "engine/run.h"
#include "engine/toolpath.h"

namespace ui {

class Busy;
class FindingsCollector;
class WindowPane;

// Bytes of source text in each piece (the last line of a piece runs on to
// its line break).
inline constexpr std::size_t kRunPiece = std::size_t(256) << 10;

// The toolpath of a run's source and of its result, each read by its own
// reading from the run's pieces on the run's workers and put together in
// the pieces' order: the source pane's text from its start, the result
// lines the run appended from the first of them.
struct RunPaths {
  RunPaths(const engine::path::Reading& source_reading, const engine::path::Reading& result_reading)
      : source(source_reading), result(result_reading) {}
  engine::path::PathBuilder source, result;
};

// Converts the source pane's lines by rules, each piece as how says (the
// window's own run: engine::PieceConversion{}), and appends the result
// lines to the result pane. When a line fails, the result lines of the lines
// before it are appended, failed_line (when given) is set to the failing
// line (WindowPane::line_of counts the lines) and its error is raised. The
// source pane is only read; busy ticks while the run waits for the workers.
// found (when given, made for the same rules and how) gathers the findings
// of the pieces converted, those before a failing line too. Its box offers
// "Остановить": a stopped run keeps the result lines of the pieces appended
// so far, sets failed_line to the first line not converted and raises
// Stopped, whose notice names that line. paths (when given) reads the
// toolpath of the pieces converted. Tests give smaller pieces.
void convert_pane(const engine::Rules& rules, const engine::PieceConversion& how, const WindowPane& source,
                  WindowPane& result, Busy& busy, std::size_t piece_size = kRunPiece,
                  std::size_t* failed_line = nullptr, FindingsCollector* found = nullptr,
                  RunPaths* paths = nullptr);

}  // namespace ui
