// What the converters' scans take, character by character: the one home of
// these rules for the converters and for the report that must agree with them.
#pragma once

#include "engine/basics.h"

namespace engine::scan {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The first character of a number: to millimetres a "-" or a digit; to
// micrometres also "," and the decimal mark in effect, so that a fraction
// written with a point is kept when the point is the mark.
inline bool number_start(Direction d, char mark, char c) {
  return is_digit(c) || c == '-' || (d == Direction::ToMicrometres && (c == ',' || c == mark));
}

// The characters after it: to millimetres digits only (whole micrometres);
// to micrometres the same set as the start.
inline bool number_continuation(Direction d, char mark, char c) {
  return d == Direction::ToMillimetres ? is_digit(c) : number_start(d, mark, c);
}

// What the copy scan of a non-divisible directive runs over.
inline bool copy_char(char c) { return c == ' ' || c == '-' || is_digit(c); }

}  // namespace engine::scan
