// What the quick look at a text's lines (text/screen.h, its rules in
// text/look_rules.h) and the report's reading share: the bounds of the
// number texts no finding can name, and the count of the whole values
// written without a point. A header of its own, so that the kernels need
// not know the report.
#pragma once

#include <cstddef>

#include "engine/basics.h"
#include "engine/number_text.h"

namespace engine {

// Number texts no finding of the report or the round trip can name: a line
// whose every number stands right behind its directive, has a digit, is at
// most `length` characters long, and has at most `whole` digits before its
// point and `fraction` digits behind it has no finding about its numbers.
// What a quick look at a line may clear it by before the report's reading
// (LineReading, report.h) is asked, and the bounds beyond which that reading
// checks a number's printed result.
struct QuietNumbers {
  std::size_t length, whole, fraction;
};
QuietNumbers quiet_numbers(Direction direction, NumberStyle style);

// The whole values written without a point (LineReading::whole_values) of
// a text: how many, and the first line, from 1, that has one (0: none).
struct WholeValues {
  long long count = 0;
  long long first_line = 0;
  // n more on line; lines may come in any order.
  void add(long long n, long long line) {
    first_line = n != 0 && (count == 0 || line < first_line) ? line : first_line;
    count += n;
  }
  bool operator==(const WholeValues&) const = default;
};

}  // namespace engine
