// Exact decimal arithmetic for the report: a number text as digits and a
// power of ten, scaled by the increments and rounded to 15 significant
// digits, to tell whether a printed result is exactly the value scaled.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/basics.h"
#include "engine/scan_rules.h"

namespace engine::exact {

// A decimal number as digits and a power of ten: value = digits * 10^exp,
// digits without leading or trailing zeros; zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  long exp = 0;
  bool operator==(const Decimal&) const = default;
};

inline void normalise(Decimal& d) {
  const std::size_t first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d = Decimal{};
    return;
  }
  d.digits.erase(0, first);
  const std::size_t last = d.digits.find_last_not_of('0');
  d.exp += static_cast<long>(d.digits.size() - last - 1);
  d.digits.resize(last + 1);
}

// Reads a sign, digits with at most one point (".", "," or the mark), and an
// optional exponent.
inline Decimal decimal_of(std::string_view t, char mark) {
  Decimal d;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) d.negative = t[i++] == '-';
  bool after_mark = false;
  for (; i < t.size(); ++i) {
    if (scan::is_digit(t[i])) {
      d.digits += t[i];
      if (after_mark) --d.exp;
    } else if (scan::is_point(mark, t[i]) && !after_mark) {
      after_mark = true;
    } else {
      break;
    }
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    long e = 0;
    bool neg = false;
    if (++i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    for (; i < t.size() && scan::is_digit(t[i]) && e < 100000; ++i) e = e * 10 + (t[i] - '0');
    d.exp += neg ? -e : e;
  }
  normalise(d);
  return d;
}

inline constexpr std::size_t kDigits = 15;

// Whether the digits past the 15th are exactly one half: then both
// neighbours are as near, and either is a right rounding.
inline bool is_tie(const Decimal& d) {
  return d.digits.size() == kDigits + 1 && d.digits[kDigits] == '5';
}

// Rounded to 15 significant digits, halves away from zero (up) or towards
// it (!up) when the rest is exactly a half.
inline Decimal rounded(Decimal d, bool half_up = true) {
  if (d.digits.size() <= kDigits) return d;
  const bool up = d.digits[kDigits] > '5' || (d.digits[kDigits] == '5' && (half_up || !is_tie(d)));
  d.exp += static_cast<long>(d.digits.size() - kDigits);
  d.digits.resize(kDigits);
  if (up) {
    std::size_t i = kDigits;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) d.digits.insert(0, 1, '1');
    else ++d.digits[i - 1];
  }
  normalise(d);
  return d;
}

// Whether printed is the source number's value scaled as a decimal and
// rounded to 15 significant digits (an exact half may go either way).
inline bool is_exact(const Decimal& v, const Decimal& got) {
  return got == rounded(v) || (is_tie(v) && got == rounded(v, false));
}

// The exact value of a number text scaled by 1000.
inline Decimal scaled(std::string_view number, Direction d, char mark, int places) {
  Decimal v = decimal_of(number, mark);
  if (!v.digits.empty()) v.exp += d == Direction::ToMillimetres ? -places : places;
  return v;
}

}  // namespace engine::exact
