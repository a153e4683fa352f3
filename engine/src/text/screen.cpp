// The quick look of screen.h: a line read through 64-bit masks of its
// bytes, as the short-line kernel reads it, its tokens found from the
// masks' bits. A line is clear when every byte of it is carried by a
// directive's token or is a blank the conversion drops as layout: each
// divisible directive has its number right behind it, of a shape and a
// length no number finding names (quiet_numbers), each non-divisible one
// copies the whole run behind it, and no byte belongs to no token. Anything
// else (a comment, a letter of no list, a "/", a tab, a line of 64 bytes or
// more) leaves the line to the reading.
#include "text/kernel_prelude.h"

#include "engine/report.h"
#include "text/screen.h"

namespace engine::text {
namespace screen {

#include "text/simd.h"

// Which of the 64 bytes from a line start are digits, blanks, points, bytes
// the scans run over (those three and "-"), and control bytes.
struct Masks {
  std::uint64_t digits = 0, blanks = 0, points = 0, scanned = 0, control = 0;
  std::size_t digits_from(unsigned at) const { return static_cast<std::size_t>(__builtin_ctzll(~digits >> at)); }
};

[[gnu::always_inline]] inline Masks masks_of(const char* a) {
  Masks m;
  for (int i = 0; i < 4; ++i) {
    const Bytes16 x = load16(a + 16 * i);
    const int shift = 16 * i;
    const std::uint64_t d = bits(digits(x)), b = bits(blanks(x)), pt = bits(points(x));
    m.digits |= d << shift;
    m.blanks |= b << shift;
    m.points |= pt << shift;
    m.scanned |= (d | b | pt | std::uint64_t{bits(signs(x))}) << shift;
    m.control |= std::uint64_t{bits(controls(x))} << shift;
  }
  return m;
}

// Bits from to below to (to < 64).
inline std::uint64_t span(unsigned from, unsigned to) {
  return ((std::uint64_t{1} << to) - 1) & ~((std::uint64_t{1} << from) - 1);
}
inline bool all_blanks(const Masks& m, unsigned from, unsigned to) {
  const std::uint64_t s = from < to ? span(from, to) : 0;
  return (m.blanks & s) == s;
}

// Whether the line at p (masks m, its line end at line_end < 64) is clear.
template <Direction D>
[[gnu::always_inline]] inline bool clear(const std::uint8_t* cls, QuietNumbers quiet, const char* p, const Masks& m,
                                         unsigned line_end) {
  constexpr bool kToUm = D == Direction::ToMicrometres;
  const std::uint64_t end_bit = std::uint64_t{1} << line_end;
  std::uint64_t tokens = (~m.scanned & (end_bit - 1)) | end_bit;
  auto at = static_cast<unsigned>(__builtin_ctzll(tokens));
  if (!all_blanks(m, 0, at)) return false;
  // A point of a copied run stands between two digits.
  const std::uint64_t between_digits = (m.digits << 1) & (m.digits >> 1);
  while (at < line_end) {
    tokens &= tokens - 1;
    const auto next = static_cast<unsigned>(__builtin_ctzll(tokens));
    const std::uint8_t k = cls[static_cast<unsigned char>(p[at])];
    unsigned taken = at + 1;  // the end of what the token carries; blanks only from there to the next
    if (k & kDiv) {
      const unsigned q = at + 1;
      const unsigned a = q + (p[q] == '-');
      const auto whole = static_cast<unsigned>(a + m.digits_from(a));
      unsigned f = whole, e = whole;  // the fraction digits, [f, e)
      if (kToUm && ((m.points >> whole) & 1) != 0) {
        f = whole + 1;
        e = static_cast<unsigned>(f + m.digits_from(f));
      }
      if (whole == a && e == f) return false;  // no digit: none right behind, or no number
      if (e - q > quiet.length || whole - a > quiet.whole || e - f > quiet.fraction) return false;
      taken = e;
    } else if (k & kNonDiv) {
      if ((m.points & span(at + 1, next) & ~between_digits) != 0) return false;
      taken = next;
    } else if (!(k & kSep)) {
      return false;  // a byte of no list, a comment, or a point of its own
    }
    if (!all_blanks(m, taken, next)) return false;
    at = next;
  }
  return true;
}

// The line end at or after p: a CR, LF or NUL, or the text's end.
inline const char* line_end_from(const char* p, const char* end) {
  while (p != end && !scan::is_line_end(*p)) ++p;
  return p;
}

template <Direction D>
void unclear_lines(const ByteClasses& classes, QuietNumbers quiet, std::string_view text, std::size_t lines,
                   std::vector<UnclearLine>& out) {
  constexpr std::ptrdiff_t kWindow = 64;
  const char* p = text.data();
  const char* const end = p + text.size();
  char tail[kWindow];
  std::size_t number = 0;
  while (number < lines && p != end && *p != '\0') {
    ++number;
    const char* window = p;
    if (end - p < kWindow) {
      // The text's last bytes, padded with NULs, which end it there as its end does.
      const auto n = static_cast<std::size_t>(end - p);
      std::memcpy(tail, p, n);
      std::memset(tail + n, 0, sizeof tail - n);
      window = tail;
    }
    const Masks m = masks_of(window);
    const auto at = static_cast<unsigned>(m.control != 0 ? __builtin_ctzll(m.control) : kWindow);
    const char* line_end;
    if (at < kWindow && scan::is_line_end(window[at])) {
      line_end = p + at;
      if (!clear<D>(classes.of, quiet, window, m, at)) out.push_back({number, std::string_view(p, at)});
    } else {
      line_end = line_end_from(p, end);
      out.push_back({number, std::string_view(p, static_cast<std::size_t>(line_end - p))});
    }
    p = line_end;
    if (p == end) break;
    const char ends = *p++;
    if (ends == '\0') break;
    if (ends == '\r' && p != end && *p == '\n') ++p;
  }
}

}  // namespace screen

void unclear_lines(const Rules& rules, bool check, std::string_view text, std::size_t lines,
                   std::vector<UnclearLine>& out) {
  const QuietNumbers quiet = quiet_numbers(rules.direction(), check);
  if (rules.direction() == Direction::ToMillimetres)
    screen::unclear_lines<Direction::ToMillimetres>(*rules.classes(), quiet, text, lines, out);
  else
    screen::unclear_lines<Direction::ToMicrometres>(*rules.classes(), quiet, text, lines, out);
}

}  // namespace engine::text
