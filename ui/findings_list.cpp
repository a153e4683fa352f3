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
}

void FindingsCollector::take(const engine::Piece& piece, std::size_t result_lines) {
  found_.total += static_cast<long long>(piece.findings.size());
  const auto tag = static_cast<long long>(piece.tag);
  if (piece.whole_values.count > 0) found_.whole.add(piece.whole_values.count, piece.whole_values.first_line + tag);
  if (!placing()) return;
  if (!piece.findings.empty()) {
    std::vector<engine::Finding> kept = piece.findings;
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.line < b.line; });
    kept.resize(std::min(kept.size(), shown_ - found_.shown.size()));
    place(piece, std::move(kept));
  }
  result_base_ += result_lines;
}

// Result lines of a text converted as the run converts it; a failing line
// gives none, as in the run.
std::size_t FindingsCollector::converted_lines(std::string_view text) {
  if (text.empty()) return 0;
  engine::Piece piece;
  piece.bytes.assign(text);
  engine::convert_piece(rules_, plain_, piece);
  return result_lines_in(piece.output.view());
}

// Each finding with its lines: the piece's text is converted again, the
// stretches between the lines with findings and each such line alone, to
// count the result lines before it and tell whether it gives one. The
// conversion is line by line, so the stretches give what the whole did.
void FindingsCollector::place(const engine::Piece& piece, std::vector<engine::Finding> findings) {
  const std::string_view text = piece.bytes.view();
  const std::size_t length = engine::text_length(text);
  std::size_t next = 0;       // the next finding to place
  std::size_t counted = 0;    // result lines of the piece before `from`
  std::size_t from = 0;       // where the text not yet counted starts
  long long number = 0;       // the line taken last, from 1
  std::size_t pending = 0;    // the start of the line with findings not yet placed
  bool has_pending = false;
  auto place_pending = [&](std::size_t end) {
    if (!has_pending) return;
    has_pending = false;
    counted += converted_lines(text.substr(from, pending - from));
    const bool gives = converted_lines(text.substr(pending, end - pending)) > 0;
    const long long line = findings[next].line;
    for (; next < findings.size() && findings[next].line == line; ++next) {
      engine::Finding f = std::move(findings[next]);
      f.line += static_cast<long long>(piece.tag);
      const auto source_line = static_cast<std::size_t>(f.line - 1);
      found_.shown.push_back({std::move(f), source_line,
                              gives ? std::optional<std::size_t>(result_base_ + counted) : std::nullopt});
    }
    counted += gives ? 1 : 0;
    from = end;
  };
  engine::LineSplitter lines;
  auto on_line = [&](std::string_view line) {
    // A line of the text is seen in place; only a last line without a line
    // break comes as a copy, and it ends the text.
    const bool in_place = line.data() >= text.data() && line.data() <= text.data() + text.size();
    const std::size_t start = in_place ? static_cast<std::size_t>(line.data() - text.data()) : length - line.size();
    place_pending(start);
    ++number;
    if (next < findings.size() && findings[next].line == number) {
      pending = start;
      has_pending = true;
    }
  };
  lines.feed(text, on_line);
  lines.finish(on_line);
  place_pending(length);
}

}  // namespace ui
