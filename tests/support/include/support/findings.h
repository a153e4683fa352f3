// The findings of a text read line by line, the general path a run's
// conversion of a piece is compared with: every line converted by
// convert_line, then read (LineReading, report_line) and checked
// (RoundTrip), the conversion stopping at the line that fails. Header-only,
// for the tests and the fuzz target alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/convert.h"
#include "engine/line_text.h"
#include "engine/report.h"
#include "engine/run.h"

namespace support {

struct LineByLine {
  std::string output;
  std::vector<engine::Finding> findings;
  engine::WholeValues whole_values;
  std::size_t lines_read = 0;
  std::vector<std::size_t> cut_lines;
  bool failed = false;
};

inline LineByLine findings_line_by_line(engine::Direction d, const engine::DirectiveSet& set, char mark,
                                        engine::NumberStyle style, std::string_view text, bool report, bool check) {
  LineByLine r;
  engine::LineReading reading(d, set, mark, style);
  engine::RoundTrip round_trip(d, set, mark, style);
  auto on_line = [&](std::string_view line) {
    if (r.failed) return;
    const auto number = static_cast<long long>(++r.lines_read);
    const bool cut = line.size() > engine::kMaxLineRead;
    if (cut) {
      r.cut_lines.push_back(r.lines_read);
      line = line.substr(0, engine::kMaxLineRead);
    }
    std::string result;
    try {
      if (engine::convert_line(d, set, mark, line, result, style)) r.output += result + "\r\n";
    } catch (const engine::EngineError&) {
      r.failed = true;
      return;
    }
    if (report) {
      reading.read(line);
      engine::report_line(reading, line, number, cut, r.findings);
      r.whole_values.add(static_cast<long long>(reading.whole_values()), number);
    }
    if (check) round_trip.check(line, result, number, r.findings);
  };
  engine::LineSplitter lines(engine::kMaxLineRead + 1);
  lines.feed(text, on_line);
  lines.finish(on_line);
  return r;
}

inline std::string described(const engine::Finding& f) {
  return std::to_string(f.line) + ": kind " + std::to_string(static_cast<int>(f.kind)) + " letter " +
         std::to_string(f.letter) + " [" + f.text + "] -> [" + f.result + "]";
}

// What converting text as one piece of a run gives that differs from the
// line-by-line path: the first difference, or nothing when they agree.
inline std::string piece_differs(const engine::Rules& rules, bool report, bool check, std::string_view text) {
  engine::Piece piece;
  piece.bytes.assign(text);
  engine::PieceConversion how;
  how.report = report;
  how.check = check;
  engine::convert_piece(rules, how, piece);
  const LineByLine want = findings_line_by_line(rules.direction(), rules.set(), rules.mark(), rules.style(), text, report, check);
  if (piece.output.view() != want.output) return "output [" + std::string(piece.output.view()) + "], want [" + want.output + "]";
  if (piece.lines_read != want.lines_read)
    return "lines read " + std::to_string(piece.lines_read) + ", want " + std::to_string(want.lines_read);
  if (piece.cut_lines != want.cut_lines) return "other cut lines";
  if (static_cast<bool>(piece.error) != want.failed) return want.failed ? "no error" : "an error";
  if (piece.whole_values != want.whole_values)
    return "whole values without a point " + std::to_string(piece.whole_values.count) + " from line " +
           std::to_string(piece.whole_values.first_line) + ", want " + std::to_string(want.whole_values.count) +
           " from line " + std::to_string(want.whole_values.first_line);
  const std::vector<engine::Finding>& got = piece.findings;
  for (std::size_t i = 0; i < std::max(got.size(), want.findings.size()); ++i) {
    const std::string a = i < got.size() ? described(got[i]) : "none";
    const std::string b = i < want.findings.size() ? described(want.findings[i]) : "none";
    if (a != b) return "finding " + std::to_string(i) + ": " + a + ", want " + b;
  }
  return "";
}

}  // namespace support
