// The number shapes the conversion that keeps every other byte prints
// itself, shared by its line-by-line form and its short-line kernels: "-",
// digits, a point and digits, up to 15 significant ones, printed in the
// fixed form. Exact as scale_number_text's fast path explains (a power of
// ten only moves the point); each returns 0 for a run of another shape,
// which scale_number_run then prints. The common shapes (whole micrometres,
// up to `places` decimals) are printed here, the others by shift_digits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/number_text.h"
#include "engine/scan_rules.h"

namespace engine::kept {

// What stops the copy of a line's bytes.
enum Stop : std::uint8_t { kCopy, kDirective, kParen, kSemicolon, kLineEnd };

struct Printing {
  char mark;           // the mark in effect, written in every result
  std::size_t places;  // increments per unit as a power of ten
  bool point;          // a whole millimetre value gets the mark
};

// Copies n <= 16 bytes; reads 16 when the text has them (the output
// always has the room).
[[gnu::always_inline]] inline void copy_short(char* o, const char* from, std::size_t n, const char* text_end) {
  if (text_end - from >= 16) {
    std::memcpy(o, from, 16);
  } else {
    for (std::size_t i = 0; i < n; ++i) o[i] = from[i];
  }
}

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
[[gnu::always_inline]] inline std::size_t fraction_to_mm(const Printing& how, bool negative, const char* a,
                                                        const char* w, const char* f, const char* e,
                                                        const char* end, char* o) {
  const std::size_t places = how.places;
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  const char* const t = fraction_end(f, e);
  if (k <= places || t == f || k + static_cast<std::size_t>(t - f) > 15)
    return shift_digits(negative, a, w, f, e, -static_cast<int>(places), how.mark, how.point, o);
  char* const start = o;
  *o = '-';
  o += negative;
  copy_short(o, z, k - places, end);
  o += k - places;
  *o++ = how.mark;
  copy_short(o, w - places, places, end);
  o += places;
  copy_short(o, f, static_cast<std::size_t>(t - f), end);
  return static_cast<std::size_t>(o + (t - f) - start);
}

// To micrometres "-", k whole digits from z to w (without leading zeros)
// and more fraction digits [f, e) than `places`, k + their number at most
// 15: the whole digits and the fraction's first `places` (without leading
// zeros when k is 0), then the mark and the rest of the fraction without
// its trailing zeros. 0 below one micrometre, which shift_digits prints.
[[gnu::always_inline]] inline std::size_t more_places_um(const Printing& how, bool negative, const char* z,
                                                        const char* w, const char* f, const char* e,
                                                        const char* end, char* o) {
  const std::size_t places = how.places;
  const auto k = static_cast<std::size_t>(w - z);
  const char* const rest = f + places;
  const char* g = f;  // the first of the fraction's digits before the mark that is printed
  if (k == 0) {
    while (g != rest && *g == '0') ++g;
    if (g == rest) return 0;
  }
  char* const start = o;
  *o = '-';
  o += negative;
  copy_short(o, z, k, end);
  o += k;
  for (; g != rest; ++g) *o++ = *g;
  const char* const t = fraction_end(rest, e);
  if (t != rest) {
    *o++ = how.mark;
    copy_short(o, rest, static_cast<std::size_t>(t - rest), end);
    o += t - rest;
  }
  return static_cast<std::size_t>(o - start);
}

// To millimetres "-", the whole digits [a, w) and, behind a point at w, the
// fraction digits [f, e) (f == e == w without a point): the digits with the
// mark `places` further left, trailing fraction zeros dropped. Returns the
// length written at o, 0 when the run has more than 15 significant digits.
[[gnu::always_inline]] inline std::size_t print_mm(const Printing& how, bool negative, const char* a, const char* w,
                                                  const char* f, const char* e, const char* end, char* o) {
  if (f != w) [[unlikely]]  // fractional micrometres
    return fraction_to_mm(how, negative, a, w, f, e, end, o);
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  const std::size_t places = how.places;
  if (k > 15) return 0;
  char* const start = o;
  if (k == 0) {
    *o++ = '0';
  } else {
    *o = '-';
    o += negative;
    if (k > places) {
      copy_short(o, z, k - places, end);
      o += k - places;
      const char* last = w;
      while (last != w - places && last[-1] == '0') --last;
      if (last != w - places) {
        *o = how.mark;
        copy_short(o + 1, w - places, static_cast<std::size_t>(last - (w - places)), end);
        return static_cast<std::size_t>(o + 1 + (last - (w - places)) - start);
      }
    } else {
      *o++ = '0';
      *o++ = how.mark;
      for (std::size_t i = k; i < places; ++i) *o++ = '0';
      const char* last = w;
      while (last[-1] == '0') --last;
      for (const char* d = z; d != last; ++d) *o++ = *d;
      return static_cast<std::size_t>(o - start);
    }
  }
  if (how.point) *o++ = how.mark;  // a whole value
  return static_cast<std::size_t>(o - start);
}

// To micrometres "-", the whole digits [a, w) and the fraction digits
// [f, e): the digits with the point moved `places` to the right, with
// zeros for the places the fraction lacks. Returns the length written at o,
// 0 for more than 15 significant digits or a print in the exponent form.
[[gnu::always_inline]] inline std::size_t print_um(const Printing& how, bool negative, const char* a, const char* w,
                                                  const char* f, const char* e, const char* end, char* o) {
  const std::size_t places = how.places;
  const auto fraction = static_cast<std::size_t>(e - f);
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  if (fraction > places || k + places > 15) [[unlikely]] {
    if (fraction > places && k + fraction <= 15) {
      const std::size_t n = more_places_um(how, negative, z, w, f, e, end, o);
      if (n != 0) return n;
    }
    return shift_digits(negative, a, w, f, e, static_cast<int>(places), how.mark, false, o);
  }
  char* const start = o;
  *o = '-';
  if (k > 0) {
    o += negative;
    copy_short(o, z, k, end);
    o += k;
    for (std::size_t i = 0; i < fraction; ++i) *o++ = f[i];
  } else {
    while (f != e && *f == '0') ++f;  // the fraction's leading zeros
    if (f == e) {
      *o = '0';
      return 1;
    }
    o += negative;
    for (const char* d = f; d != e; ++d) *o++ = *d;
  }
  for (std::size_t i = fraction; i < places; ++i) *o++ = '0';
  return static_cast<std::size_t>(o - start);
}

}  // namespace engine::kept
