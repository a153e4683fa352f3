// What the converters' scans take, character by character: the one home of
// these rules for the converters and for the report that must agree with them.
#pragma once

#include <cstddef>
#include <string_view>

#include "engine/basics.h"

namespace engine::scan {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
// The sign a number may start with, and the blank the scans pass over.
inline bool is_sign(char c) { return c == '-'; }
inline bool is_blank(char c) { return c == ' '; }
// The bytes that end a line; the first NUL also ends the text.
inline bool is_line_end(char c) { return c == '\r' || c == '\n' || c == '\0'; }

// A decimal point as programs write it: "." and "," alike, whatever the mark
// in effect, and the mark itself when it is another character.
inline bool is_point(char mark, char c) { return c == '.' || c == ',' || c == mark; }

// Where a comment starts: "(" runs to the next ")" (or to the line's end
// when unclosed), ";" to the line's end. Comments are taken out of a line
// before it is read; comment_spans (comments.h) finds them.
inline bool is_comment_start(char c) { return c == '(' || c == ';'; }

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
// right behind it, spaces and tabs aside: a run of the micrometre number
// characters (digits, "-", points, in both directions, so that no fraction
// is left behind) that holds a digit. Anything else ("X#100", "X[#1+2]",
// "X-#1") is not a number and stays as it stands.
inline bool is_gap(char c) { return c == ' ' || c == '\t'; }
struct Run {
  std::size_t begin, end;  // [begin, end); empty when there is none
};
inline Run kept_number(std::string_view line, std::size_t directive, char mark) {
  const std::size_t n = line.size();
  std::size_t b = directive + 1;
  while (b < n && is_gap(line[b])) ++b;
  std::size_t e = b;
  bool digit = false;
  for (; e < n && number_start(Direction::ToMicrometres, mark, line[e]); ++e) digit = digit || is_digit(line[e]);
  return digit ? Run{b, e} : Run{b, b};
}

}  // namespace engine::scan
