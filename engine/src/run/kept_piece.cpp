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

namespace engine {
namespace {

// The findings of a line as the conversion that keeps every other byte reads it.
class KeptFinder {
 public:
  KeptFinder(const Rules& rules, const PieceConversion& how) {
    if (how.report) reading_.emplace(rules.direction(), rules.set(), rules.mark(), rules.style(), true);
    if (how.check) round_trip_.emplace(rules.direction(), rules.set(), rules.mark(), rules.style(), true);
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
    while (q < n && text[q] != '\r' && text[q] != '\n' && text[q] != '\0') ++q;
    std::size_t e = q;
    if (e < n && text[e] != '\0') e += line_end_length(text, e);
    if (!on_line(text.substr(p, q - p), text.substr(q, e - q))) return;
    p = e;
  }
}

// Line by line: decoded from UTF-8 first where the piece is, findings
// gathered where asked; an error stops the piece at its line.
void convert_kept_lines(const KeptConversion& kept, KeptFinder* finder, Piece& piece) {
  std::string decoded, result;
  each_line_with_end(piece.bytes, [&](std::string_view line, std::string_view end) {
    ++piece.lines_read;
    try {
      if (piece.utf8) {
        std::optional<std::string> cp = utf8_to_cp1251(line);
        if (!cp) throw EngineError("the line is not UTF-8 or holds a character that Windows-1251 cannot hold");
        decoded = std::move(*cp);
        line = decoded;
      }
      result.clear();
      kept.line(line, result);
      if (finder != nullptr) finder->take(line, result, piece.lines_read, piece);
      piece.output.append(piece.utf8 ? std::string_view(cp1251_to_utf8(result)) : std::string_view(result));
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
  const KeptConversion kept(rules.direction(), rules.set(), rules.mark(), rules.style());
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
