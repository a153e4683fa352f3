#include "findings_list.h"

#include <algorithm>
#include <utility>

#include "engine/line_text.h"

namespace ui {

std::size_t result_lines_in(std::string_view output) {
  const auto breaks = static_cast<std::size_t>(std::count(output.begin(), output.end(), '\n'));
  return breaks + (!output.empty() && output.back() != '\n' ? 1 : 0);
}

FindingsCollector::FindingsCollector(const engine::Rules& rules, const engine::PieceConversion& how,
                                     std::size_t shown)
    : rules_(rules), plain_(how), shown_(shown) {
  plain_.report = plain_.check = false;
  placing_ = shown_ > 0;
}

// Result lines of a text converted as the run converts it; a failing line
// gives none, as in the run.
std::size_t FindingsCollector::converted_lines(engine::Piece& scratch, std::string_view text) const {
  if (text.empty()) return 0;
  scratch.bytes.assign(text);
  scratch.output.clear();
  scratch.lines_read = 0;
  scratch.cut_lines.clear();
  scratch.error = nullptr;
  engine::convert_piece(rules_, plain_, scratch);
  return result_lines_in(scratch.output.view());
}

namespace {

// A source line of a piece that has findings: where it stands in the
// piece's text, and how many empty lines come before it.
struct LineSpan {
  long long number;        // from 1
  std::size_t start, end;  // its bytes with its line break
  std::size_t empties_before;
  bool empty;
};

// The lines of text that the first `wanted` findings stand on (findings in
// line order), and the number of empty lines of the whole text.
std::vector<LineSpan> spans_of(std::string_view text, const std::vector<engine::Finding>& findings,
                               std::size_t wanted, std::size_t& empties) {
  constexpr std::size_t kOpen = std::size_t(-1);  // the end of a line not yet known
  std::vector<LineSpan> spans;
  const std::size_t length = engine::text_length(text);
  std::size_t next = 0;  // the next finding whose line is looked for
  long long number = 0;
  empties = 0;
  engine::LineSplitter lines;
  auto on_line = [&](std::string_view line) {
    // A line of the text is seen in place; only a last line without a line
    // break comes as a copy, and it ends the text.
    const bool in_place = line.data() >= text.data() && line.data() <= text.data() + text.size();
    const std::size_t start = in_place ? static_cast<std::size_t>(line.data() - text.data()) : length - line.size();
    if (!spans.empty() && spans.back().end == kOpen) spans.back().end = start;
    ++number;
    if (next < wanted && findings[next].line == number) {
      spans.push_back({number, start, kOpen, empties, line.empty()});
      while (next < wanted && findings[next].line == number) ++next;
    }
    empties += line.empty() ? 1 : 0;
  };
  lines.feed(text, on_line);
  lines.finish(on_line);
  if (!spans.empty() && spans.back().end == kOpen) spans.back().end = length;
  return spans;
}

}  // namespace

// Each source line gives at most one result line. When the piece gave one
// for each of its lines, or (where an empty line gives none) for each but
// the empty ones, a line's result line follows from the count; otherwise
// the piece's text is converted again, the stretches between the lines with
// findings and each such line alone. The conversion is line by line, so the
// stretches give what the whole did.
PiecePlaces FindingsCollector::places(engine::Piece& piece, std::size_t output_lines) const {
  PiecePlaces out;
  if (!placing_.load(std::memory_order_relaxed)) return out;
  out.output_lines = output_lines;
  std::vector<engine::Finding>& findings = piece.findings;
  if (findings.empty()) return out;
  std::stable_sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  const std::size_t wanted = std::min(findings.size(), shown_);
  if (!piece.error && output_lines == piece.lines_read) {
    for (std::size_t i = 0; i < wanted; ++i) out.result_lines.emplace_back(findings[i].line - 1);
    return out;
  }
  std::size_t empties = 0;
  const std::string_view text = piece.bytes.view();
  const std::vector<LineSpan> spans = spans_of(text, findings, wanted, empties);
  const bool by_count = !piece.error && !plain_.keep_other && output_lines + empties == piece.lines_read;
  engine::Piece scratch;
  std::size_t counted = 0, from = 0;  // result lines of the text before from
  std::size_t next = 0;
  for (const LineSpan& span : spans) {
    std::optional<std::size_t> result;
    if (by_count) {
      if (!span.empty) result = static_cast<std::size_t>(span.number - 1) - span.empties_before;
    } else {
      counted += converted_lines(scratch, text.substr(from, span.start - from));
      if (converted_lines(scratch, text.substr(span.start, span.end - span.start)) > 0) result = counted++;
      from = span.end;
    }
    for (; next < wanted && findings[next].line == span.number; ++next) out.result_lines.push_back(result);
  }
  return out;
}

void FindingsCollector::take(const engine::Piece& piece, const PiecePlaces& places) {
  found_.total += static_cast<long long>(piece.findings.size());
  const auto tag = static_cast<long long>(piece.tag);
  if (piece.whole_values.count > 0) found_.whole.add(piece.whole_values.count, piece.whole_values.first_line + tag);
  if (!placing_.load(std::memory_order_relaxed)) return;
  const std::size_t n = std::min(places.result_lines.size(), shown_ - found_.shown.size());
  for (std::size_t i = 0; i < n; ++i) {
    engine::Finding f = piece.findings[i];
    f.line += tag;
    const std::optional<std::size_t> in_piece = places.result_lines[i];
    found_.shown.push_back({std::move(f), static_cast<std::size_t>(piece.findings[i].line + tag - 1),
                            in_piece ? std::optional<std::size_t>(result_base_ + *in_piece) : std::nullopt});
  }
  result_base_ += places.output_lines;
  if (found_.shown.size() == shown_) placing_.store(false, std::memory_order_relaxed);
}

}  // namespace ui
