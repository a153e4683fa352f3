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

// The piece's text is converted again, the stretches between the lines with
// findings and each such line alone, to count the result lines before it
// and tell whether it gives one. The conversion is line by line, so the
// stretches give what the whole did.
PiecePlaces FindingsCollector::places(engine::Piece& piece) const {
  PiecePlaces out;
  if (!placing_.load(std::memory_order_relaxed)) return out;
  out.output_lines = result_lines_in(piece.output.view());
  std::vector<engine::Finding>& findings = piece.findings;
  if (findings.empty()) return out;
  std::stable_sort(findings.begin(), findings.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
  const std::size_t wanted = std::min(findings.size(), shown_);
  const std::string_view text = piece.bytes.view();
  const std::size_t length = engine::text_length(text);
  engine::Piece scratch;
  std::size_t counted = 0;  // result lines of the piece before `from`
  std::size_t from = 0;     // where the text not yet counted starts
  long long number = 0;     // the line taken last, from 1
  std::optional<std::size_t> pending;  // the start of the line with findings not yet placed
  auto place_pending = [&](std::size_t end) {
    if (!pending) return;
    counted += converted_lines(scratch, text.substr(from, *pending - from));
    const bool gives = converted_lines(scratch, text.substr(*pending, end - *pending)) > 0;
    const long long line = findings[out.result_lines.size()].line;
    while (out.result_lines.size() < wanted && findings[out.result_lines.size()].line == line)
      out.result_lines.push_back(gives ? std::optional<std::size_t>(counted) : std::nullopt);
    counted += gives ? 1 : 0;
    from = end;
    pending.reset();
  };
  engine::LineSplitter lines;
  auto on_line = [&](std::string_view line) {
    // A line of the text is seen in place; only a last line without a line
    // break comes as a copy, and it ends the text.
    const bool in_place = line.data() >= text.data() && line.data() <= text.data() + text.size();
    const std::size_t start = in_place ? static_cast<std::size_t>(line.data() - text.data()) : length - line.size();
    place_pending(start);
    ++number;
    if (out.result_lines.size() < wanted && findings[out.result_lines.size()].line == number) pending = start;
  };
  lines.feed(text, on_line);
  lines.finish(on_line);
  place_pending(length);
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
