// The number shapes the conversion that keeps every other byte prints
// itself, shared by its line-by-line form and its short-line kernels: "-",
// digits, a point and digits, up to 15 significant ones, printed in the
// fixed form through scaled_print.h, the digit arithmetic's one home, which
// the whole-text conversion prints through too. Each returns 0 for a run of
// another shape, which scale_number_run then prints; the shapes between
// (fractional micrometres to mm, values below one micrometre, more than 15
// places' worth) are printed by shift_digits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/number_text.h"
#include "engine/scan_rules.h"
#include "scaled_print.h"

namespace engine::kept {

// What stops the copy of a line's bytes.
enum Stop : std::uint8_t { kCopy, kDirective, kParen, kSemicolon, kLineEnd };

// What the printers write with: the mark in effect, and the number style
// (scaled_print.h) read at run time.
struct Printing {
  char mark;
  scaled::RunStyle style;
};

// The end of the digits from p on, eight bytes a step where the text has
// them: a byte is a digit when its high nibble is 3 and adding 6 keeps it
// so. A carry out of a byte only reaches the bytes behind a byte that is
// no digit, where the run has ended already.
[[gnu::always_inline]] inline const char* digits_end(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kThrees = 0x3030303030303030u, kSixes = 0x0606060606060606u;
    while (end - p >= 8) {
      std::uint64_t x;
      std::memcpy(&x, p, 8);
      const std::uint64_t not_digits = ((x & kHigh) ^ kThrees) | (((x + kSixes) & kHigh) ^ kThrees);
      if (not_digits != 0) return p + (std::countr_zero(not_digits) >> 3);
      p += 8;
    }
  }
  while (p != end && scan::is_digit(*p)) ++p;
  return p;
}


// The fraction [f, e) with its trailing zeros dropped: its end.
[[gnu::always_inline]] inline const char* fraction_end(const char* f, const char* e) {
  while (e != f && e[-1] == '0') --e;
  return e;
}

// To millimetres "-", the whole digits [a, w) and the fraction digits
// [f, e) behind a point: where the whole digits are more than `places` and
// the fraction ends in a digit other than 0, the whole digits with the
// mark `places` from their right, then the fraction; every other such
// number through shift_digits.
template <class S>
[[gnu::always_inline]] inline std::size_t fraction_to_mm(S style, char mark, bool negative, const char* a,
                                                        const char* w, const char* f, const char* e,
                                                        const char* end, char* o) {
  const std::size_t places = style.places();
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  const char* const t = fraction_end(f, e);
  if (k <= places || t == f || k + static_cast<std::size_t>(t - f) > 15)
    return shift_digits(negative, a, w, f, e, -static_cast<int>(places), mark, style.point(), o);
  char* const start = o;
  *o = '-';
  o += negative;
  scaled::copy_short(o, z, k - places, end);
  o += k - places;
  *o++ = mark;
  scaled::copy_short(o, w - places, places, end);
  o += places;
  scaled::copy_short(o, f, static_cast<std::size_t>(t - f), end);
  return static_cast<std::size_t>(o + (t - f) - start);
}

// To millimetres "-", the whole digits [a, w) and, behind a point at w, the
// fraction digits [f, e) (f == e == w without a point): the digits with the
// mark `places` further left, trailing fraction zeros dropped. Returns the
// length written at o, 0 when the run has more than 15 significant digits.
// kSixteen: 16 bytes can be read from each digit.
template <class S, bool kSixteen = false>
[[gnu::always_inline]] inline std::size_t print_mm(S style, char mark, bool negative, const char* a, const char* w,
                                                  const char* f, const char* e, const char* end, char* o) {
  if (f != w) [[unlikely]]  // fractional micrometres
    return fraction_to_mm(style, mark, negative, a, w, f, e, end, o);
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  if (k > 15) return 0;
  if (k == 0) {
    o[0] = '0';
    o[1] = mark;
    return style.point() ? 2 : 1;
  }
  bool whole = false;
  return static_cast<std::size_t>(scaled::mm_significant<S, kSixteen>(style, mark, negative, z, w, end, o, whole) - o);
}

// To micrometres "-", the whole digits [a, w) and the fraction digits
// [f, e): the digits with the point moved `places` to the right, with
// zeros for the places the fraction lacks. Returns the length written at o,
// 0 for more than 15 significant digits or a print in the exponent form.
template <class S>
[[gnu::always_inline]] inline std::size_t print_um(S style, char mark, bool negative, const char* a, const char* w,
                                                  const char* f, const char* e, const char* end, char* o) {
  const std::size_t places = style.places();
  const auto fraction = static_cast<std::size_t>(e - f);
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  if (fraction > places || k + places > 15) [[unlikely]] {
    if (fraction > places && k + fraction <= 15) {
      const char* const done = scaled::um_into_fraction(style, mark, negative, z, w, f, e, end, o);
      if (done != nullptr) return static_cast<std::size_t>(done - o);
    }
    return shift_digits(negative, a, w, f, e, static_cast<int>(places), mark, false, o);
  }
  return static_cast<std::size_t>(scaled::um_whole(style, negative, z, k, f, fraction, end, o) - o);
}

}  // namespace engine::kept
