// How a run converts one piece: the whole-text conversion for the plain
// run and for findings gathered (then the lines a quick look cannot clear
// read again), and line by line where comments are kept or the bytes are
// UTF-8.
#include <bit>
#include <optional>
#include <string>

#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/convert.h"
#include "engine/line_text.h"
#include "engine/report.h"
#include "engine/run.h"
#include "run/kept_piece.h"
#include "text/screen.h"

namespace engine {
namespace {

// The findings of the lines of a piece.
class Finder {
 public:
  Finder(const Rules& rules, const PieceConversion& how) : rules_(rules), keep_comments_(how.keep_comments) {
    if (how.report) reading_.emplace(rules);
    if (how.check) round_trip_.emplace(rules);
  }
  bool reports() const { return reading_.has_value(); }
  // result: what converting line gave, with its line end when it has one.
  // With comments kept they are carried as they stand: what is read and
  // reported is the line without them.
  [[gnu::noinline]] void take(std::string_view line, std::string_view result, std::size_t line_number, bool cut,
                              Piece& piece) {
    if (keep_comments_) {
      code_ = without_comments(line, comment_spans(line));
      code_result_.clear();
      convert_line(rules_, code_, code_result_);
      line = code_;
      result = code_result_;
    }
    const auto number = static_cast<long long>(line_number);
    if (reading_) {
      reading_->read(line);
      report_line(*reading_, line, number, cut, piece.findings);
      piece.whole_values.add(static_cast<long long>(reading_->whole_values()), number);
    }
    if (round_trip_) {
      if (result.ends_with("\r\n")) result.remove_suffix(2);
      round_trip_->check(line, result, number, piece.findings);
    }
  }

 private:
  const Rules& rules_;
  const bool keep_comments_;
  std::optional<LineReading> reading_;
  std::optional<RoundTrip> round_trip_;
  std::string code_, code_result_;
};

bool converts_line(const Rules& rules, bool keep_comments, std::string_view line, std::string& out) {
  return keep_comments ? convert_line_keeping_comments(rules, line, out) : convert_line(rules, line, out);
}

// Calls on_line for each line of the piece, cut to the line read limit
// (the cut lines named); an error stops it at that line.
template <class OnLine>
void each_line(Piece& piece, std::size_t max_bytes, OnLine&& on_line) {
  LineSplitter lines(max_bytes);
  auto take = [&](std::string_view line) {
    if (piece.error) return;
    ++piece.lines_read;
    try {
      on_line(line);
    } catch (...) {
      piece.error = std::current_exception();
    }
  };
  lines.feed(piece.bytes, take);
  lines.finish(take);
}

// Line by line, in the code page.
template <bool kFind>
void convert_lines(const Rules& rules, const PieceConversion& how, Finder* finder, Piece& piece) {
  std::string result;
  // One byte more than the converters see, to tell a cut line.
  each_line(piece, kMaxLineRead + 1, [&](std::string_view line) __attribute__((always_inline)) {
    const bool cut = line.size() > kMaxLineRead;
    if (cut) [[unlikely]] {
      piece.cut_lines.push_back(piece.lines_read);
      line = line.substr(0, kMaxLineRead);
    }
    result.clear();
    if (converts_line(rules, how.keep_comments, line, result)) result.append("\r\n", 2);
    piece.output.append(result);
    if constexpr (kFind) finder->take(line, result, piece.lines_read, cut, piece);
  });
}

// The longest UTF-8 text of kMaxLineRead + 1 characters.
constexpr std::size_t kMaxUtf8LineRead = 4 * (kMaxLineRead + 1);

// Line by line for UTF-8 text: each line decoded to the code page (an
// error naming the line when it cannot be), converted, and encoded again.
void convert_utf8_lines(const Rules& rules, const PieceConversion& how, Finder* finder, Piece& piece) {
  std::string result;
  each_line(piece, kMaxUtf8LineRead, [&](std::string_view raw) {
    if (raw.size() >= kMaxUtf8LineRead) {
      // Cut by the splitter, maybe inside a character: drop the last one.
      while (!raw.empty() && (static_cast<unsigned char>(raw.back()) & 0xC0) == 0x80) raw.remove_suffix(1);
      if (!raw.empty()) raw.remove_suffix(1);
    }
    std::optional<std::string> line = utf8_to_cp1251(raw);
    if (!line) throw EngineError(utf8_to_cp1251_problem(raw));
    const bool cut = line->size() > kMaxLineRead;
    if (cut) {
      piece.cut_lines.push_back(piece.lines_read);
      line->resize(kMaxLineRead);
    }
    result.clear();
    const bool appends = converts_line(rules, how.keep_comments, *line, result);
    if (finder != nullptr) finder->take(*line, result, piece.lines_read, cut, piece);
    if (!appends) return;
    piece.output.append(cp1251_to_utf8(result));
    piece.output.append("\r\n");
  });
}

// The whole-text conversion with its quick look in the same pass, then the
// findings of the lines the look cannot clear (text/screen.h): the others
// have none. The failing line of a conversion that stops has none either,
// as line by line.
void convert_then_find(const Rules& rules, Finder& finder, Piece& piece) {
  std::vector<text::UnclearLine> unclear;
  try {
    // Whole values are told with the report only.
    WholeValues whole;
    text::convert_and_look(rules, piece.bytes, piece.output, &piece.lines_read, &piece.cut_lines, unclear,
                           finder.reports() ? piece.whole_values : whole);
  } catch (...) {
    piece.error = std::current_exception();
  }
  std::string result;
  try {
    for (const text::UnclearLine& u : unclear) {
      const std::string_view line = u.bytes.substr(0, kMaxLineRead);
      result.clear();
      if (convert_line(rules, line, result)) result.append("\r\n", 2);
      finder.take(line, result, u.number, u.bytes.size() > kMaxLineRead, piece);
    }
  } catch (...) {
    if (!piece.error) piece.error = std::current_exception();
  }
}

}  // namespace

void convert_piece(const Rules& rules, const PieceConversion& how, Piece& piece) {
  // Room for what most texts give, rounded up so that a buffer the run
  // hands back fits the next piece whatever its cut, instead of being
  // replaced by fresh memory that faults in page by page.
  const std::size_t size = piece.bytes.size();
  piece.output.reserve(std::bit_ceil(size + size / 2 + 4096));
  if (how.keep_other) return convert_kept_piece(rules, how, piece);
  const bool finds = how.report || how.check;
  std::optional<Finder> finder;
  if (finds) finder.emplace(rules, how);
  if (piece.utf8) {
    convert_utf8_lines(rules, how, finder ? &*finder : nullptr, piece);
  } else if (finds && !how.keep_comments && rules.classes() != nullptr) {
    convert_then_find(rules, *finder, piece);
  } else if (finds) {
    convert_lines<true>(rules, how, &*finder, piece);
  } else if (how.keep_comments) {
    convert_lines<false>(rules, how, nullptr, piece);
  } else {
    try {
      convert_with(rules, piece.bytes, piece.output, &piece.lines_read, &piece.cut_lines);
    } catch (...) {
      piece.error = std::current_exception();
    }
  }
}

}  // namespace engine
