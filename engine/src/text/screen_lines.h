// The quick look of screen.h, written once and compiled for each CPU level
// (kernel_*.cpp, through kernel.h): a line read through 64-bit masks of its
// bytes, as the short-line kernel reads it, its tokens found from the
// masks' bits. A line is clear when every byte of it is carried by a
// directive's token or is a blank the conversion drops as layout: each
// divisible directive has its number right behind it, of a shape and a
// length no number finding names (quiet_numbers), each non-divisible one
// copies the whole run behind it, and no byte belongs to no token. Anything
// else (a comment, a letter of no list, a "/", a tab, a line of 64 bytes or
// more) leaves the line to the reading. The whole values a clear line gets
// without a point (LineReading::whole_values) are counted from the same
// masks. Included inside the namespace of one level, after simd.h.

namespace screen {

// Which of the 64 bytes from a line start are digits, blanks, points, bytes
// the scans run over (those three and "-"), control bytes, and zeros.
struct Masks {
  std::uint64_t digits = 0, blanks = 0, points = 0, scanned = 0, control = 0, zeros = 0;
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
    m.zeros |= std::uint64_t{bits(equals(x, '0'))} << shift;
  }
  return m;
}

// Bit i set: bits i to i + k - 1 of m are all set (k at least 1).
inline std::uint64_t runs_of(std::uint64_t m, std::size_t k) {
  std::size_t have = 1;  // m's bit i now stands for bits i to i + have - 1
  for (; 2 * have <= k; have *= 2) m &= m >> have;
  return have < k ? m & (m >> (k - have)) : m;
}

// The bits of m from each bit of starts that m holds to the end of its run.
inline std::uint64_t runs_from(std::uint64_t m, std::uint64_t starts) { return ((m + (starts & m)) ^ m) & m; }

// How many of the numbers whose digits are the runs of `whole` (each run a
// number's, behind its sign) give a whole value other than zero divided by
// 10^places: those whose last `places` digits are zeros, with a digit
// before them that is not.
inline unsigned whole_values(std::uint64_t whole, std::uint64_t zeros, std::size_t places) {
  const std::uint64_t zero = zeros & whole;
  const std::uint64_t ends = whole & ~(whole >> 1), starts = whole & ~(whole << 1);
  const std::uint64_t leading_zeros = runs_from(zero, starts);
  const std::uint64_t zeros_to_end = runs_of(zero, places) << (places - 1);  // bit i: bits i - places + 1 to i
  return static_cast<unsigned>(__builtin_popcountll(ends & zeros_to_end & ~leading_zeros));
}

// Whether the line at p (masks m, its line end at line_end < 64) is clear:
// the rules of its tokens as arithmetic on the masks, so that no branch
// waits on the kind of each token. To millimetres with whole_places (not 0),
// the whole values the line gets are added to whole_count when it is clear.
template <Direction D>
[[gnu::always_inline]] inline bool clear(const std::uint8_t* cls, QuietNumbers quiet, std::size_t whole_places,
                                         const char* p, const Masks& m, unsigned line_end, std::size_t& whole_count) {
  constexpr bool kToUm = D == Direction::ToMicrometres;
  const std::uint64_t line = (std::uint64_t{1} << line_end) - 1;
  const std::uint64_t gaps = m.scanned & line, tokens = ~m.scanned & line;
  const std::uint64_t digit = m.digits, blank = m.blanks, point = m.points;
  std::uint64_t div = 0, non_div = 0;
  bool known = true;  // every token a directive or the separator
  for (std::uint64_t t = tokens; t != 0; t &= t - 1) {
    const auto at = static_cast<unsigned>(__builtin_ctzll(t));
    const std::uint8_t k = cls[static_cast<unsigned char>(p[at])];
    div |= std::uint64_t{(k & kDiv) != 0} << at;
    non_div |= std::uint64_t{(k & kNonDiv) != 0} << at;
    known &= (k & (kDiv | kNonDiv | kSep)) != 0;
  }
  // A divisible directive's number right behind it: an optional "-", then
  // to millimetres digits, to micrometres digits with a point and digits.
  const std::uint64_t start = div << 1;
  const std::uint64_t sign = start & gaps & ~digit & ~blank & ~point;  // a "-", the one other byte of a gap
  const std::uint64_t from = (start & ~sign) | (sign << 1);
  const std::uint64_t whole = runs_from(digit, from);
  std::uint64_t number = sign | whole, fraction = 0, no_digit;
  if constexpr (kToUm) {
    const std::uint64_t whole_end = ((digit + (from & digit)) & ~digit) | (from & ~digit);
    const std::uint64_t mark = whole_end & point;
    fraction = runs_from(digit, mark << 1);
    number |= mark | fraction;
    no_digit = from & ~digit & ~(point & (digit >> 1));
  } else {
    no_digit = from & ~digit;
  }
  // The rest of the gap behind a number, and behind the separator (or
  // before the first token), is blanks; a copied run's points stand between
  // two digits.
  const std::uint64_t behind_div = runs_from(gaps, start);
  const std::uint64_t copied = runs_from(gaps, non_div << 1);
  const std::uint64_t between_digits = (digit << 1) & (digit >> 1);
  const std::uint64_t wrong = no_digit | (behind_div & ~number & ~blank) | (copied & point & ~between_digits) |
                              (gaps & ~behind_div & ~copied & ~blank) | runs_of(number, quiet.length + 1) |
                              runs_of(whole, quiet.whole + 1) | (kToUm ? runs_of(fraction, quiet.fraction + 1) : 0);
  if (!known || wrong != 0) return false;
  if (!kToUm && whole_places != 0) whole_count += whole_values(whole, m.zeros, whole_places);
  return true;
}

// The line end at or after p: a CR, LF or NUL, or the text's end.
inline const char* line_end_from(const char* p, const char* end) {
  while (p != end && !scan::is_line_end(*p)) ++p;
  return p;
}

// The masks of the bytes from at bytes past their start.
inline Masks shifted(const Masks& m, std::ptrdiff_t at) {
  return {m.digits >> at, m.blanks >> at, m.points >> at, m.scanned >> at, m.control >> at, m.zeros >> at};
}

template <Direction D>
void unclear_lines(const ByteClasses& classes, QuietNumbers quiet, std::size_t whole_places, std::string_view text,
                   std::size_t lines, std::size_t before, std::vector<UnclearLine>& out, WholeValues& whole) {
  constexpr std::ptrdiff_t kWindow = 64;
  const char* p = text.data();
  const char* const end = p + text.size();
  char tail[kWindow];
  // The masks of the 64 bytes from `bytes`, which hold the text from `at`
  // (the text itself, or its last bytes padded with NULs, which end it
  // there as its end does). A line that ends among them is read from them.
  Masks window;
  const char* bytes = nullptr;
  const char* at = p;
  std::size_t number = before;
  while (number < before + lines && p != end && *p != '\0') {
    ++number;
    std::ptrdiff_t off = p - at;
    if (bytes == nullptr || off >= kWindow || (window.control >> off) == 0) {
      bytes = p;
      if (end - p < kWindow) {
        const auto n = static_cast<std::size_t>(end - p);
        std::memcpy(tail, p, n);
        std::memset(tail + n, 0, sizeof tail - n);
        bytes = tail;
      }
      at = p;
      off = 0;
      window = masks_of(bytes);
    }
    const Masks m = shifted(window, off);
    const char* const line = bytes + off;
    const auto line_end = static_cast<unsigned>(m.control != 0 ? __builtin_ctzll(m.control) : kWindow);
    const char* ends_at;
    if (line_end < kWindow && scan::is_line_end(line[line_end])) {
      ends_at = p + line_end;
      std::size_t whole_count = 0;
      if (clear<D>(classes.of, quiet, whole_places, line, m, line_end, whole_count)) {
        whole.add(static_cast<long long>(whole_count), static_cast<long long>(number));
      } else {
        out.push_back({number, std::string_view(p, line_end)});
      }
    } else {
      ends_at = line_end_from(p, end);
      out.push_back({number, std::string_view(p, static_cast<std::size_t>(ends_at - p))});
    }
    p = ends_at;
    if (p == end || *p == '\0') break;
    p += scan::line_end_length(p, end);
  }
}

}  // namespace screen
