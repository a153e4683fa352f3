// What a window run found, gathered as its pieces come: every finding
// counted, the first of them kept with the lines they stand on in both
// panes, and the whole values written without a point. The findings are the
// engine's (engine::PieceConversion's report and check), as umconv reports
// them for the same text.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/report.h"
#include "engine/rules.h"
#include "engine/run.h"

namespace ui {

// The most findings a run keeps to show; the rest are counted.
inline constexpr std::size_t kShownFindings = 10000;

struct FoundLine {
  engine::Finding finding;  // its line from 1 in the source pane
  std::size_t source_line;  // from 0, as the panes count lines
  // The result pane's line (from 0) that the source line gave; none when
  // it gave no result line (an empty line, or one whose result is empty).
  std::optional<std::size_t> result_line;
};

struct RunFindings {
  std::vector<FoundLine> shown;  // the first ones, in line order
  long long total = 0;           // all of them
  engine::WholeValues whole;     // lines from 1 in the source pane
};

// Lines a converted text holds: its line breaks, and a last line without one.
std::size_t result_lines_in(std::string_view output);

// What a worker works out of a converted piece for the run's thread: for
// each of the piece's first findings, the result line its source line gave,
// counted from the piece's first result line; and the lines its output
// appends.
struct PiecePlaces {
  std::vector<std::optional<std::size_t>> result_lines;
  std::size_t output_lines = 0;
};

class FindingsCollector {
 public:
  // rules and how: the run's (they must outlive the collector).
  FindingsCollector(const engine::Rules& rules, const engine::PieceConversion& how,
                    std::size_t shown = kShownFindings);
  // The result pane's line the run's first result line goes to.
  void start(std::size_t first_result_line) { result_base_ = first_result_line; }
  // On a worker, after the conversion: sorts the piece's findings by line
  // and places the first of them; output_lines: the lines its output
  // appends (result_lines_in). Nothing once the run keeps no more.
  PiecePlaces places(engine::Piece& piece, std::size_t output_lines) const;
  // A converted piece with its places, in the run's order, on the run's thread.
  void take(const engine::Piece& piece, const PiecePlaces& places);
  RunFindings& found() { return found_; }

 private:
  std::size_t converted_lines(engine::Piece& scratch, std::string_view text) const;

  const engine::Rules& rules_;
  engine::PieceConversion plain_;  // the run's conversion without its findings
  const std::size_t shown_;
  // Set on the run's thread, read by the workers: false once the run has
  // kept all the findings it shows, and false for good.
  std::atomic<bool> placing_{true};
  std::size_t result_base_ = 0;  // the result pane's line the next piece's first result line goes to
  RunFindings found_;
};

}  // namespace ui
