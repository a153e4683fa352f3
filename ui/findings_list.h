// What a window run found, gathered as its pieces come: every finding
// counted, the first of them kept with the lines they stand on in both
// panes, and the whole values written without a point. The findings are the
// engine's (engine::PieceConversion's report and check), as umconv reports
// them for the same text.
#pragma once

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

class FindingsCollector {
 public:
  // rules and how: the run's (they must outlive the collector).
  FindingsCollector(const engine::Rules& rules, const engine::PieceConversion& how,
                    std::size_t shown = kShownFindings);
  // The result pane's line the run's first result line goes to.
  void start(std::size_t first_result_line) { result_base_ = first_result_line; }
  // A converted piece, in the run's order; result_lines: the lines its
  // output appends (result_lines_in).
  void take(const engine::Piece& piece, std::size_t result_lines);
  // Whether a piece's output must be counted for take: only while findings
  // are still kept does a result line need to be known.
  bool placing() const { return found_.shown.size() < shown_; }
  RunFindings& found() { return found_; }

 private:
  void place(const engine::Piece& piece, std::vector<engine::Finding> findings);
  std::size_t converted_lines(std::string_view text);

  const engine::Rules& rules_;
  engine::PieceConversion plain_;  // the run's conversion without its findings
  const std::size_t shown_;
  std::size_t result_base_ = 0;  // the result pane's line the piece's first result line goes to
  RunFindings found_;
};

}  // namespace ui
