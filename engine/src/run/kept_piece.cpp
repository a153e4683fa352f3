// A piece converted with every other byte kept: the whole text in one pass
// for the plain run; line by line, each with its own line end, where
// findings are gathered or the bytes are UTF-8.
#include "run/kept_piece.h"

#include <optional>
#include <string>

#include "engine/codepage.h"
#include "engine/keep_other.h"
#include "engine/line_text.h"
#include "engine/report.h"
#include "engine/scan_rules.h"

namespace engine {
namespace {

// The findings of a line as the conversion that keeps every other byte reads it.
class KeptFinder {
 public:
  KeptFinder(const Rules& rules, const PieceConversion& how) {
    if (how.report) reading_.emplace(rules, true);
    if (how.check) round_trip_.emplace(rules, true);
  }
  void take(std::string_view line, std::string_view result, std::size_t line_number, Piece& piece) {
    const auto number = static_cast<long long>(line_number);
    if (reading_) {
      reading_->read(line);
      report_line(*reading_, line, number, false, piece.findings);
      piece.whole_values.add(static_cast<long long>(reading_->whole_values()), number);
    }
    if (round_trip_) round_trip_->check(line, result, number, piece.findings);
  }

 private:
  std::optional<LineReading> reading_;
  std::optional<RoundTrip> round_trip_;
};

// Calls on_line(line, line_end) for each line of the text: the line
// without its end, and its end as it stands (CR LF, CR, LF or none). The
// first NUL ends the text.
template <class OnLine>
void each_line_with_end(std::string_view text, OnLine&& on_line) {
  std::size_t p = 0;
  const std::size_t n = text.size();
  while (p < n && text[p] != '\0') {
    std::size_t q = p;
    while (q < n && !scan::is_line_end(text[q])) ++q;
    std::size_t e = q;
    if (e < n && text[e] != '\0') e += line_end_length(text, e);
    if (!on_line(text.substr(p, q - p), text.substr(q, e - q))) return;
    p = e;
  }
}

// Line by line: taken from UTF-8 first where the piece is, findings
// gathered where asked; an error stops the piece at its line. Every letter
// the conversion reads is in the code page, so a UTF-8 line converts
// whatever it holds: the characters the code page cannot hold, and bytes
// that are not UTF-8, come back as they were.
void convert_kept_lines(const KeptConversion& kept, KeptFinder* finder, Piece& piece) {
  // Held out as one byte that must stay a byte of no directive.
  const bool holds_out = kept.set().kind(static_cast<unsigned char>(HeldOutUtf8::kHeldOut)) == DirectiveKind::None;
  HeldOutUtf8 utf8;
  std::string result, encoded;
  each_line_with_end(piece.bytes, [&](std::string_view line, std::string_view end) {
    ++piece.lines_read;
    try {
      if (piece.utf8) {
        if (!holds_out && !utf8_to_cp1251(line)) throw EngineError(utf8_to_cp1251_problem(line));
        line = utf8.take(line);
      }
      result.clear();
      kept.line(line, result);
      if (finder != nullptr) finder->take(line, result, piece.lines_read, piece);
      if (piece.utf8) {
        encoded.clear();
        utf8.back(result, encoded);
        piece.output.append(encoded);
      } else {
        piece.output.append(result);
      }
      piece.output.append(end);
    } catch (...) {
      piece.error = std::current_exception();
      return false;
    }
    return true;
  });
}

}  // namespace

void convert_kept_piece(const Rules& rules, const PieceConversion& how, Piece& piece) {
  const KeptConversion kept(rules);
  if (how.report || how.check) {
    KeptFinder finder(rules, how);
    convert_kept_lines(kept, &finder, piece);
  } else if (piece.utf8) {
    convert_kept_lines(kept, nullptr, piece);
  } else {
    try {
      kept.text(piece.bytes, piece.output, &piece.lines_read);
    } catch (...) {
      piece.error = std::current_exception();
    }
  }
}

}  // namespace engine
