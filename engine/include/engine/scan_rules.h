// What the converters' scans take, character by character: the one home of
// these rules for the converters and for the report that must agree with them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "engine/basics.h"
#include "engine/codepage.h"

namespace engine::scan {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The sign a number may start with, and the blank the scans pass over.
inline bool is_sign(char c) { return c == '-'; }
inline bool is_blank(char c) { return c == ' '; }
// The bytes that end a line; the first NUL also ends the text.
// No byte above "\r" ends a line: most bytes are told by one comparison.
inline bool is_line_end(char c) {
  return static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0');
}
// The length of the line end at p, a CR or a LF, where the byte behind it
// can be read (the kernels' padded texts): 2 for a CR LF, 1 for a CR or a
// LF alone.
inline std::size_t line_end_length(const char* p) { return p[0] == '\r' && p[1] == '\n' ? 2 : 1; }
// The same before end.
inline std::size_t line_end_length(const char* p, const char* end) {
  return end - p > 1 ? line_end_length(p) : 1;
}

// A decimal point as programs write it: "." and "," alike, whatever the mark
// in effect, and the mark itself when it is another character.
inline bool is_point(char mark, char c) { return c == '.' || c == ',' || c == mark; }

// Where a comment starts: "(" runs to the next ")" (or to the line's end
// when unclosed), ";" to the line's end. Comments are taken out of a line
// before it is read; comment_spans (comments.h) finds them.
inline bool is_comment_start(char c) { return c == '(' || c == ';'; }
inline bool comment_to_line_end(char c) { return c == ';'; }
inline constexpr char kCommentClose = ')';

// A "/" that starts a line (blanks aside) is a block skip: the block is
// optional on the machine.
inline bool is_block_skip(char c) { return c == '/'; }

// The first character of a number: to millimetres a "-" or a digit; to
// micrometres also either point, so that a fraction is kept however it is
// written.
inline bool number_start(Direction d, char mark, char c) {
  return is_digit(c) || is_sign(c) || (d == Direction::ToMicrometres && is_point(mark, c));
}

// The characters after it: to millimetres digits only (whole micrometres);
// to micrometres the same set as the start.
inline bool number_continuation(Direction d, char mark, char c) {
  return d == Direction::ToMillimetres ? is_digit(c) : number_start(d, mark, c);
}

// What the copy scan of a non-divisible directive runs over, in both
// directions: blanks, "-" and digits, and a point that stands between two
// digits of the line (the fraction of a feed, "F0.15", or of a command,
// "G43.4"), copied as it stands.
inline bool copy_char(char c) { return is_blank(c) || is_sign(c) || is_digit(c); }
inline bool copies(std::string_view line, std::size_t q, char mark) {
  const char c = line[q];
  return copy_char(c) || (is_point(mark, c) && q > 0 && q + 1 < line.size() && is_digit(line[q - 1]) &&
                          is_digit(line[q + 1]));
}

// With every other byte kept, a divisible directive takes only the number
// right behind it: spaces and tabs aside, and a "+" aside where a digit or
// a point follows it (spaces and tabs aside), which is the number's sign and
// stays as written ("X+5000" gives "X+5"). The number is a run of the
// micrometre number characters (digits, "-", points, in both directions, so
// that no fraction is left behind) that holds a digit; spaces and tabs with a
// digit or a point behind them belong to it, as controllers that pass over
// blanks read it ("X 1 2" is X12). Anything else ("X#100", "X[#1+2]",
// "X-#1", "X+-5") is not a number and stays as it stands.
// Spaces and tabs: what such a number passes over, and the layout that the
// report never names as dropped.
inline bool is_gap(char c) { return c == ' ' || c == '\t'; }
inline bool is_plus(char c) { return c == '+'; }

// What a directive list refuses, since a directive could never stand
// there: a digit, a sign ("+" too), a point, a blank or another control
// character belong to a number or the layout around it, and a comment's
// start begins text that is never read.
inline bool refused_in_lists(char mark, char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return is_digit(ch) || is_sign(ch) || is_plus(ch) || c <= ' ' || c == 0x7F || is_point(mark, ch) ||
         is_comment_start(ch);
}
// Whether the blanks from q on, before end, have a digit or a point behind
// them: behind a number's characters they are then inside it.
inline bool number_goes_on(const char* q, const char* end, char mark) {
  while (q != end && is_gap(*q)) ++q;
  return q != end && (is_digit(*q) || is_point(mark, *q));
}
struct Run {
  std::size_t begin, end;  // [begin, end); empty when there is none
  bool gaps = false;       // spaces or tabs inside it, which its value leaves out
};
inline Run kept_number(std::string_view line, std::size_t directive, char mark) {
  const std::size_t n = line.size();
  auto after_gaps = [&](std::size_t q) {
    while (q < n && is_gap(line[q])) ++q;
    return q;
  };
  auto number_char = [&](std::size_t q) { return q < n && number_start(Direction::ToMicrometres, mark, line[q]); };
  std::size_t b = after_gaps(directive + 1);
  if (b < n && is_plus(line[b]) && number_goes_on(line.data() + b + 1, line.data() + n, mark)) b = after_gaps(b + 1);
  std::size_t e = b;
  bool digit = false, gaps = false;
  for (;;) {
    for (; number_char(e); ++e) digit = digit || is_digit(line[e]);
    if (e == b || e == n || !is_gap(line[e]) || !number_goes_on(line.data() + e, line.data() + n, mark)) break;
    gaps = true;
    e = after_gaps(e);
  }
  return digit ? Run{b, e, gaps} : Run{b, b, false};
}

// The number of a run with the spaces and tabs inside it left out.
inline std::string_view kept_number_text(std::string_view line, const Run& run, std::string& scratch) {
  const std::string_view text = line.substr(run.begin, run.end - run.begin);
  if (!run.gaps) return text;
  scratch.clear();
  for (const char c : text)
    if (!is_gap(c)) scratch += c;
  return scratch;
}

// With every other byte kept, a letter right after a letter is part of a
// word ("DEF REAL", "IF"), also across underscores ("%_N_PART_MPF",
// "R_PARAM"), not a directive; an underscore behind anything else
// ("X1000_Y2000") still stands between directives. is_letter(c) tells a
// letter of the code page.
inline const std::array<bool, 256> kLetters = [] {
  std::array<bool, 256> letters{};
  for (int b = 0; b < 256; ++b)
    letters[b] = cp1251_lower(static_cast<unsigned char>(b)) != cp1251_upper(static_cast<unsigned char>(b));
  return letters;
}();
inline bool is_letter(unsigned char c) { return kLetters[c]; }
inline bool joins_words(char c) { return c == '_'; }
template <class IsLetter>
inline bool in_word(const char* line_start, const char* p, IsLetter&& is_letter) {
  // No letter and no "_" comes before "A": the common case, a digit or a
  // blank before the directive, is told at once.
  if (p == line_start || static_cast<unsigned char>(p[-1]) < 'A') return false;
  while (p != line_start && joins_words(p[-1])) --p;
  return p != line_start && is_letter(static_cast<unsigned char>(p[-1]));
}

}  // namespace engine::scan
