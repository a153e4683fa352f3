// The one home of the digit arithmetic that prints a scaled number's
// common shapes: the whole-text conversion's walk and kernel (text/numbers.h)
// and the conversion that keeps every other byte (kept_print.h) both print
// through it. A power of ten only moves the point, so up to 15 significant
// digits the result is the digits themselves with the mark moved, exact as
// scale_number_text's fast path explains. Each printer takes the number
// style as S: the window's style compiled in (FixedStyle), or any style read
// at run time (RunStyle), so that the code it is built into folds the
// constants of the one and reads the other from a register.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/number_text.h"

namespace engine::scaled {

// A number style compiled in: places and point are constants.
template <int kPlaces, bool kPoint>
struct FixedStyle {
  static constexpr bool kCompiled = true;
  static constexpr std::size_t places() { return kPlaces; }
  static constexpr bool point() { return kPoint; }
  static constexpr NumberStyle number_style() { return {kPlaces, kPoint}; }
};

// The style of the window and of umconv's default: 1000 increments, no point.
using WindowStyle = FixedStyle<3, false>;

// Any style of 1 to 4 places, read at run time.
class RunStyle {
 public:
  static constexpr bool kCompiled = false;
  constexpr RunStyle() : RunStyle(3, false) {}
  constexpr RunStyle(std::size_t places, bool point)
      : places_(places),
        point_(point),
        fraction_bits_((0xFFFFFFFFull >> (32 - 8 * places)) << 8 | (point ? 0x80u : 0u)) {}
  std::size_t places() const { return places_; }
  bool point() const { return point_; }
  NumberStyle number_style() const { return {static_cast<int>(places_), point_}; }
  // The places digits' bytes of a word one byte up, and bit 7 with a point
  // (put_fraction).
  std::uint64_t fraction_bits() const { return fraction_bits_; }

 private:
  std::size_t places_;
  bool point_;
  std::uint64_t fraction_bits_;
};

inline RunStyle run_style(NumberStyle s) { return {static_cast<std::size_t>(s.places), s.point}; }

// Whether a style is the one WindowStyle compiles in.
inline bool is_window_style(NumberStyle s) { return s == WindowStyle::number_style(); }

// Copies n <= 16 bytes; reads 16 when the text has them (the output always
// has the room).
[[gnu::always_inline]] inline void copy_short(char* o, const char* from, std::size_t n, const char* text_end) {
  if (text_end - from >= 16) {
    std::memcpy(o, from, 16);
  } else {
    for (std::size_t i = 0; i < n; ++i) o[i] = from[i];
  }
}

// Writes the mark and the places digits before e, and returns how many of
// those bytes count: up to the last digit that is not 0; when all are 0,
// none, or the mark alone with a point. whole tells whether all are. The
// window's style reads e[-4] (the last whole digit and the fraction); the
// others read 4 bytes from e - places where the text has them (always with
// kSixteen), and write 4 behind the mark.
template <class S, bool kSixteen = false>
[[gnu::always_inline]] inline std::size_t put_fraction(S style, const char* e, const char* text_end, char* o,
                                                       char mark, bool& whole) {
  constexpr bool kLittle = std::endian::native == std::endian::little;
  if constexpr (std::is_same_v<S, WindowStyle> && kLittle) {
    std::uint32_t w;
    std::memcpy(&w, e - 4, 4);
    const std::uint32_t t = (w & 0xFFFFFF00u) | static_cast<unsigned char>(mark);
    std::memcpy(o, &t, 4);
    // Fraction zeros at the end: the high zero bytes of w ^ "0000", up to three.
    static constexpr std::uint8_t kCounts[] = {4, 3, 2, 0};
    const std::size_t n = kCounts[__builtin_clz((w ^ 0x30303030u) | 0xFFu) >> 3];
    whole = n == 0;
    return n;
  } else {
    const std::size_t places = style.places();
    const char* const f = e - places;
    o[0] = mark;
    if (kLittle && (kSixteen || text_end - f >= 4)) {
      // The places digits from f in one word; x: those of them that are
      // not "0", one byte up, and bit 7 where the style has a point. Its
      // highest byte other than 0 ends what counts.
      std::uint32_t w;
      std::memcpy(&w, f, 4);
      std::memcpy(o + 1, &w, 4);
      const std::uint64_t x = ((std::uint64_t{w ^ 0x30303030u} << 8) | 0x80u) & style.fraction_bits();
      whole = x >> 8 == 0;
      return static_cast<std::size_t>(71 - std::countl_zero(x)) >> 3;
    }
    std::size_t len = 0;
    for (std::size_t i = 0; i < places; ++i) {
      o[1 + i] = f[i];
      if (f[i] != '0') len = i + 2;
    }
    whole = len == 0;
    return len + (whole && style.point());
  }
}

// To millimetres: the k = e - z significant digits from z (1 to 15, no
// leading zero), with "-" before them when negative, divided by
// 10^places: the digits with the mark places from the right and trailing
// fraction zeros dropped; with a point the mark stays on a whole value.
// kSixteen: 16 bytes can be read from z. Returns the end; whole tells
// whether the value printed is whole.
template <class S, bool kSixteen = false>
[[gnu::always_inline]] inline char* mm_significant(S style, char mark, bool negative, const char* z, const char* e,
                                                   const char* end, char* o, bool& whole) {
  const std::size_t k = static_cast<std::size_t>(e - z);
  const std::size_t places = style.places();
  *o = '-';  // the sign without a branch: signs come at random
  o += negative;
  if (k > places) [[likely]] {
    const std::size_t digits = k - places;
    if constexpr (kSixteen) {
      std::memcpy(o, z, 16);
    } else {
      copy_short(o, z, digits, end);
    }
    o += digits;
    return o + put_fraction<S, kSixteen>(style, e, end, o, mark, whole);
  }
  whole = false;
  o[0] = '0';
  o[1] = mark;
  for (std::size_t i = 0; i < places; ++i) o[2 + i] = '0';
  for (std::size_t i = 0; i < k; ++i) o[2 + places - k + i] = z[i];
  std::size_t len = 2 + places;
  while (o[len - 1] == '0') --len;
  return o + len;
}

// A value below one millimetre with up to places fraction digits [f, f +
// fraction): up to places whole micrometres.
template <class S>
[[gnu::always_inline]] inline char* um_below_one(S style, bool negative, const char* f, std::size_t fraction,
                                                 char* o) {
  const std::size_t places = style.places();
  unsigned v = 0;
  for (std::size_t i = 0; i < places; ++i) v = v * 10 + (i < fraction ? static_cast<unsigned>(f[i] - '0') : 0);
  if (v == 0) {
    *o++ = '0';
    return o;
  }
  if (negative) *o++ = '-';
  if (places > 3 && v >= 1000) *o++ = static_cast<char>('0' + v / 1000);
  if (v >= 100) *o++ = static_cast<char>('0' + (places > 3 ? v / 100 % 10 : v / 100));
  if (v >= 10) *o++ = static_cast<char>('0' + v / 10 % 10);
  *o++ = static_cast<char>('0' + v % 10);
  return o;
}

// To micrometres: the whole digits from z (no leading zero, at most
// 15 - places) and the fraction digits from f (at most places), with "-"
// before them when negative, multiplied by 10^places: a whole number, the
// digits with the point moved places places and "0" for the places the
// fraction lacks.
template <class S>
[[gnu::always_inline]] inline char* um_whole(S style, bool negative, const char* z, std::size_t whole, const char* f,
                                             std::size_t fraction, const char* end, char* o) {
  const std::size_t places = style.places();
  if (whole == 0) return um_below_one(style, negative, f, fraction, o);
  *o = '-';
  o += negative;
  copy_short(o, z, whole, end);
  o += whole;
  if (std::endian::native == std::endian::little && end - f >= 4) {
    // The fraction's digits and "0" for the places it lacks, in one store.
    static constexpr std::uint32_t kKeep[] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};
    std::uint32_t w;
    std::memcpy(&w, f, 4);
    w = (w & kKeep[fraction]) | (0x30303030u & ~kKeep[fraction]);
    std::memcpy(o, &w, 4);
  } else if constexpr (S::kCompiled) {
    // One statement per place: a loop builds slower code around it.
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      ((o[I] = fraction > I ? f[I] : '0'), ...);
    }(std::make_index_sequence<S::places()>{});
  } else {
    for (std::size_t i = 0; i < places; ++i) o[i] = fraction > i ? f[i] : '0';
  }
  return o + places;
}

// To micrometres: the whole digits [z, m) (no leading zero) and the
// fraction [f, e), which has more than places digits and at most 15 with
// the whole ones, moved places to the left: the whole digits and the
// fraction's first places ones, then the mark and the rest of the fraction
// without its trailing zeros. Null below 0.0001 micrometres, where the
// exponent form begins.
template <class S>
[[gnu::always_inline]] inline char* um_into_fraction(S style, char mark, bool negative, const char* z, const char* m,
                                                     const char* f, const char* e, const char* end, char* o) {
  const char* const rest = f + style.places();
  const char* rest_end = e;
  while (rest_end != rest && rest_end[-1] == '0') --rest_end;
  const char* g = f;  // the fraction's first digit that is a whole one of the result
  if (m == z) {
    while (g != rest && *g == '0') ++g;
  }
  const bool below_one = m == z && g == rest;
  if (below_one) {
    const char* r = rest;
    while (r != rest_end && *r == '0') ++r;
    if (r - rest > 3) return nullptr;
  }
  *o = '-';
  o += negative && !(below_one && rest_end == rest);  // 0 has no sign
  const std::size_t whole = static_cast<std::size_t>(m - z);
  copy_short(o, z, whole, end);
  o += whole;
  if (below_one) *o++ = '0';
  for (; g != rest; ++g) *o++ = *g;
  if (rest_end != rest) {
    *o++ = mark;
    const std::size_t n = static_cast<std::size_t>(rest_end - rest);
    copy_short(o, rest, n, end);
    o += n;
  }
  return o;
}

}  // namespace engine::scaled
