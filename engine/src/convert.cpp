#include "engine/convert.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/line_text.h"
#include "engine/number_text.h"
#include "engine/scan_rules.h"

namespace engine {
namespace {

using scan::copy_char;
using scan::is_digit;

// Builds a result line in a scratch buffer of the thread's own through a raw
// pointer, so that appending a byte costs a store; the finished line is
// appended to the output in one copy by commit(). A line that fails is never
// appended.
class Writer {
 public:
  explicit Writer(std::string& out) : out_(out) {
    p_ = scratch().data();
    end_ = p_ + scratch().size();
  }

  // Makes room for at least n more bytes.
  void reserve(std::size_t n) {
    if (static_cast<std::size_t>(end_ - p_) >= n) return;
    std::vector<char>& buf = scratch();
    const std::size_t used = size();
    buf.resize(std::max(buf.size() * 2, used + n));
    p_ = buf.data() + used;
    end_ = buf.data() + buf.size();
  }
  void put(char c) { *p_++ = c; }
  void put(const char* s, std::size_t n) {
    std::memcpy(p_, s, n);
    p_ += n;
  }
  // Writes n <= kMaxPrintedNumber bytes of a kMaxPrintedNumber-byte buffer;
  // room for kMaxPrintedNumber bytes must have been made.
  void put_fixed(const char (&s)[kMaxPrintedNumber], std::size_t n) {
    std::memcpy(p_, s, kMaxPrintedNumber);
    p_ += n;
  }
  std::size_t size() const { return static_cast<std::size_t>(p_ - scratch().data()); }
  char* data() { return scratch().data(); }
  void commit() { out_.append(scratch().data(), size()); }

 private:
  static std::vector<char>& scratch() {
    thread_local std::vector<char> buffer(4096);
    return buffer;
  }
  std::string& out_;
  char* p_ = nullptr;
  char* end_ = nullptr;
};

// The number a divisible directive at position p takes: the first number
// character at or after p and the run behind it. Directives standing before
// the same number take it again, so the last search and its printed value
// are kept: the walk moves forward only, which keeps a line linear in time.
template <Direction D>
class NumberScan {
 public:
  NumberScan(std::string_view line, char mark) : s_(line), mark_(mark) {}

  // Writes the scaled number for a directive at p (room for
  // kMaxPrintedNumber bytes must be made), or nothing when the line holds no
  // number from p on. Returns whether a number was found.
  bool put_for(std::size_t p, Writer& out) {
    if (p > start_ || !searched_) {
      searched_ = true;
      start_ = p;
      while (start_ < s_.size() && !is_start(s_[start_], mark_)) ++start_;
      printed_len_ = 0;
      if (start_ < s_.size()) {
        std::size_t end = start_ + 1;
        while (end < s_.size() && is_continuation(s_[end], mark_)) ++end;
        printed_len_ = scale_number_run(s_.substr(start_, end - start_), D, mark_, printed_);
      }
    }
    if (start_ >= s_.size()) return false;
    // A copy of fixed size is a few moves; the room was made by the caller.
    out.put_fixed(printed_, printed_len_);
    return true;
  }

 private:
  static bool is_start(char c, char mark) { return scan::number_start(D, mark, c); }
  static bool is_continuation(char c, char mark) { return scan::number_continuation(D, mark, c); }

  std::string_view s_;
  char mark_;
  bool searched_ = false;
  std::size_t start_ = 0;
  char printed_[kMaxPrintedNumber] = {};
  std::size_t printed_len_ = 0;
};

// Length of the run of copy characters from q on.
std::size_t copy_run(std::string_view s, std::size_t q, char mark) {
  std::size_t e = q;
  while (e < s.size() && scan::copies(s, e, mark)) ++e;
  return e - q;
}

// Writes what a non-divisible directive c at p takes: c itself, c again when
// it is a copy character, then the run of copy characters behind it. To
// millimetres the token is copied as it stands and closed with a blank. To
// micrometres the blanks are dropped, and only the first character copied
// into an "S" token of the line gets a blank behind it (s_blank_done tells
// whether that has happened).
template <Direction D>
void put_copied_token(std::string_view s, std::size_t p, char mark, Writer& out, bool& s_blank_done) {
  const char c = s[p];
  const bool again = scan::copies(s, p, mark);
  const std::size_t run = copy_run(s, p + 1, mark);
  out.reserve(run + 3);
  out.put(c);
  if constexpr (D == Direction::ToMillimetres) {
    if (again) out.put(c);
    out.put(s.data() + p + 1, run);
    out.put(' ');
  } else {
    const bool s_token = cp1251_lower(static_cast<unsigned char>(c)) == 's';
    auto copy = [&](char ch) {
      if (ch == ' ') return;
      out.put(ch);
      if (s_token && !s_blank_done) {
        out.put(' ');
        s_blank_done = true;
      }
    };
    if (again) copy(c);
    for (std::size_t q = p + 1; q < p + 1 + run; ++q) copy(s[q]);
  }
}

// One line without comments in the given direction. To millimetres a
// divisible directive's number is closed with a blank and every source line
// that is not empty gives a result, even when nothing is left of it once its
// comments are out; to micrometres the result is upper-cased and counts only
// when it is not empty.
template <Direction D>
bool convert_code_to(const DirectiveSet& set, char mark, std::string_view s, std::string& result) {
  constexpr bool kToMm = D == Direction::ToMillimetres;
  Writer out(result);
  NumberScan<D> numbers(s, mark);
  bool s_blank_done = false;
  const std::size_t n = s.size();
  for (std::size_t p = 0; p < n; ++p) {
    const char c = s[p];
    const DirectiveKind kind = set.kind(static_cast<unsigned char>(c));
    if (kind == DirectiveKind::None) continue;  // the common case
    switch (kind) {
      case DirectiveKind::None:
        break;
      case DirectiveKind::Separator:
        out.reserve(1);
        out.put(c);
        break;
      case DirectiveKind::Divisible:
        out.reserve(kMaxPrintedNumber + 2);
        out.put(c);
        if (numbers.put_for(p, out) && kToMm) out.put(' ');
        break;
      case DirectiveKind::NonDivisible:
        put_copied_token<D>(s, p, mark, out, s_blank_done);
        break;
    }
  }
  if constexpr (!kToMm) cp1251_upper_in_place(out.data(), out.size());
  const bool any = kToMm || out.size() > 0;
  out.commit();
  return any;
}

// The line with its comments taken out, then converted: the letters of a
// comment are never read as directives.
template <Direction D>
bool convert_line_to(const DirectiveSet& set, char mark, std::string_view s, std::string& result) {
  if (s.empty()) return false;
  if (std::none_of(s.begin(), s.end(), scan::is_comment_start)) return convert_code_to<D>(set, mark, s, result);
  const std::string code = without_comments(s, comment_spans(s));
  return convert_code_to<D>(set, mark, code, result);
}

}  // namespace

bool convert_line(Direction direction, const DirectiveSet& set, char mark, std::string_view line,
                  std::string& out) {
  return direction == Direction::ToMillimetres
             ? convert_line_to<Direction::ToMillimetres>(set, mark, line, out)
             : convert_line_to<Direction::ToMicrometres>(set, mark, line, out);
}

namespace {

// ---------------------------------------------------------------------------
// The whole-text walk: both converters over a whole text in one pass, with
// one table lookup per byte and the result written straight into the output.
// It covers directive sets in which no character a scan takes (the digits,
// "-", the blank and the points) is a directive: then a scanned run holds no
// directive, and the walk steps over it instead of matching its characters
// again. Numbers outside the common shapes go to scale_number_run; a line
// longer than the line read limit, and one with a comment inside it, go to
// convert_line, so every rule keeps one home; convert_text_general is the
// reference it is compared with.

enum : std::uint8_t {
  kDigit = 1,
  kMinus = 2,
  kComma = 4,  // a point ("." "," or the mark): in a micrometre number; between digits, in a copied run
  kBlank = 8,
  kDiv = 16,
  kNonDiv = 32,
  kSep = 64,
  kLineEnd = 128,  // CR, LF, NUL, and the start of a comment: where the walk of a line stops
  kCopy = kDigit | kMinus | kBlank,
};

// Room made before each token and each line end: a directive, a printed
// number and a blank, or a directive and a piece of a copied run.
constexpr std::size_t kTokenRoom = 64;
constexpr std::size_t kCopyPiece = 48;

// Makes bytes at least used + n long, the first used bytes kept. A byte
// buffer grows without clearing, to its whole capacity. A string clears
// what it grows by, so it grows by small steps whose bytes are still in the
// cache when the walk writes them (its capacity grows as usual).
void make_room(ByteBuffer& b, std::size_t used, std::size_t n) {
  b.set_size(used);
  if (b.capacity() - used < n) b.reserve(std::max(2 * b.capacity(), used + n));
  b.set_size(b.capacity());
}
void make_room(std::string& s, std::size_t used, std::size_t n) {
  constexpr std::size_t kGrowStep = 1536;
  s.resize(used + std::max(n, kGrowStep));
}

// The output, a byte buffer or a string, written through a raw pointer that
// the walk keeps in a local: its size runs ahead of what has been written
// until done() sets it. Whatever grows it hands back the pointer's new
// place; room() is the last place at which kTokenRoom bytes fit.
template <class Bytes>
class RawOut {
 public:
  explicit RawOut(Bytes& b) : b_(b), start_(b.size()) { room_at(start_, 0); }
  char* start() { return base_ + start_; }
  char* room() const { return room_; }
  std::size_t offset(const char* at) const { return static_cast<std::size_t>(at - base_); }
  char* at(std::size_t offset) { return base_ + offset; }
  // Room for n bytes at o and kTokenRoom after them; returns o's new place.
  [[gnu::noinline]] char* grow(char* o, std::size_t n) { return room_at(offset(o), n); }
  void done(const char* o) {
    if constexpr (std::is_same_v<Bytes, std::string>) {
      b_.resize(offset(o));
    } else {
      b_.set_size(offset(o));
    }
  }

 private:
  char* room_at(std::size_t used, std::size_t n) {
    make_room(b_, used, n + kTokenRoom);
    base_ = b_.data();
    room_ = base_ + (b_.size() - kTokenRoom);
    return base_ + used;
  }

  Bytes& b_;
  const std::size_t start_;
  char* base_ = nullptr;  // the bytes' data, moved only by grow()
  char* room_ = nullptr;
};

bool is_digit_byte(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// Copies n <= 15 bytes; reads 16 when the text has them.
void copy_short(char* o, const char* from, std::size_t n, const char* text_end) {
  if (text_end - from >= 16) {
    std::memcpy(o, from, 16);
  } else {
    for (std::size_t i = 0; i < n; ++i) o[i] = from[i];
  }
}

// Writes the mark and the three digits before e, and returns how many of
// those four bytes count: up to the last digit that is not 0, none when all
// three are 0. e[-4] must be readable.
[[gnu::always_inline]] inline std::size_t put_mark_and_fraction(const char* e, char* o, char mark) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t w;  // the last whole digit and the three fraction digits
    std::memcpy(&w, e - 4, 4);
    const std::uint32_t t = (w & 0xFFFFFF00u) | static_cast<unsigned char>(mark);
    std::memcpy(o, &t, 4);
    // Fraction zeros at the end: the high zero bytes of w ^ "0000", up to three.
    static constexpr std::uint8_t kCounts[] = {4, 3, 2, 0};
    return kCounts[__builtin_clz((w ^ 0x30303030u) | 0xFFu) >> 3];
  } else {
    o[0] = mark;
    std::memcpy(o + 1, e - 3, 3);
    return e[-1] != '0' ? 4 : e[-2] != '0' ? 3 : e[-3] != '0' ? 2 : 0;
  }
}

#if defined(__SSE2__)
// Sixteen bytes at a time: bit i of a mask stands for byte i.
[[gnu::always_inline]] inline __m128i load16(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// 0xFF for each byte that is a digit, 0 for the others.
[[gnu::always_inline]] inline __m128i digit_bytes(__m128i x) {
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8('0'));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
}
unsigned digit_mask(__m128i x) { return static_cast<unsigned>(_mm_movemask_epi8(digit_bytes(x))); }
unsigned byte_mask(__m128i x, char c) {
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8(c))));
}
// The number of set bits before the first clear one, 16 when all are set.
std::size_t leading_ones(unsigned mask) {
  const unsigned clear = ~mask & 0xFFFFu;
  return clear == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(clear));
}
#endif

// The number of digits from p on.
std::size_t digit_run(const char* p, const char* end) {
  const char* q = p;
#if defined(__SSE2__)
  while (end - q >= 16) {
    const std::size_t n = leading_ones(digit_mask(load16(q)));
    q += n;
    if (n < 16) return static_cast<std::size_t>(q - p);
  }
#endif
  while (q != end && is_digit_byte(*q)) ++q;
  return static_cast<std::size_t>(q - p);
}

// Which of 64 bytes are digits, loaded at each line start and kept while
// the walk moves through the line: a number's length is then a bit scan, not
// a load and a compare that the next token would wait for. A line of the
// common length lies in one window, so the walk need not ask, per number,
// whether it has left the window, a question whose answer would come at
// random places in the line.
struct DigitWindow {
  const char* base;
  std::uint64_t digits = 0;  // bit i: base[i] is a digit
};

// The window from a; empty (nothing before end lies in it) when fewer than
// 64 bytes are left.
[[gnu::always_inline]] inline DigitWindow digit_window(const char* a, const char* end) {
#if defined(__SSE2__)
  if (end - a >= 64) [[likely]] {
    std::uint64_t digits = 0;
    for (int i = 0; i < 4; ++i) digits |= std::uint64_t{digit_mask(load16(a + 16 * i))} << (16 * i);
    return {a, digits};
  }
#else
  (void)a;
#endif
  return {end};
}

// The compact-line loop has a second build for x86-64-v3 CPUs (BMI's bit
// scans and shifts, AVX's three-operand forms), chosen once per text from
// what the CPU has, unless the tests have switched it off.
#if defined(__x86_64__) && defined(__SSE2__)
#define UMCONV_X86_64_V3 1
#if defined(__clang__)  // whose CPU check knows fewer of the features
#define UMCONV_TARGET_V3 gnu::target("avx,avx2,bmi,bmi2,fma,popcnt")
#else
#define UMCONV_TARGET_V3 gnu::target("avx,avx2,bmi,bmi2,fma,lzcnt,movbe,f16c,popcnt")
#endif
#endif

std::atomic<bool> extensions_allowed{true};

bool use_extensions() {
#if defined(UMCONV_X86_64_V3)
  static const bool has = [] {
    __builtin_cpu_init();
#if defined(__clang__)
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
           __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
#else
    return __builtin_cpu_supports("x86-64-v3") != 0;
#endif
  }();
  return has && extensions_allowed.load(std::memory_order_relaxed);
#else
  return false;
#endif
}

#if defined(__SSE2__)
// Which of the 64 bytes from a line start are digits, which are bytes that
// the scans run over ("-", the blank and the digits; to micrometres also the
// points), and which are control bytes (up to CR, among them the line
// ends).
struct LineMasks {
  std::uint64_t digits = 0, scanned = 0, control = 0;

  // The number of digits from offset on; the line end, no digit, must lie
  // at or after offset.
  [[gnu::always_inline]] std::size_t digits_from(std::ptrdiff_t offset) const {
    return static_cast<std::size_t>(__builtin_ctzll(~digits >> offset));
  }
};

template <bool kToUm>
[[gnu::always_inline]] inline LineMasks line_masks(const char* a) {
  LineMasks m;
  for (int i = 0; i < 4; ++i) {
    const __m128i x = load16(a + 16 * i);
    const __m128i digit = digit_bytes(x);
    __m128i scanned = _mm_or_si128(
        digit, _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('-')), _mm_cmpeq_epi8(x, _mm_set1_epi8(' '))));
    if constexpr (kToUm) {
      // The points, the mark among them: "," and "." are the two bytes that
      // are "." once bit 1 is set.
      scanned = _mm_or_si128(scanned, _mm_cmpeq_epi8(_mm_or_si128(x, _mm_set1_epi8(2)), _mm_set1_epi8('.')));
    }
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8('\r')), x);
    const int shift = 16 * i;
    m.digits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(digit))} << shift;
    m.scanned |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(scanned))} << shift;
    m.control |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(control))} << shift;
  }
  return m;
}
#endif

// The number of digits from a on, through the window where it can tell.
[[gnu::always_inline]] inline std::size_t window_digit_run(DigitWindow& w, const char* a, const char* end) {
#if defined(__SSE2__)
  std::size_t off = static_cast<std::size_t>(a - w.base);
  if (off >= 64 || (~w.digits >> off) == 0) [[unlikely]] {
    if (end - a < 64) return digit_run(a, end);
    w = digit_window(a, end);
    off = 0;
    if (~w.digits == 0) return 64 + digit_run(a + 64, end);
  }
  return static_cast<std::size_t>(__builtin_ctzll(~w.digits >> off));
#else
  (void)w;
  return digit_run(a, end);
#endif
}

// The class of every byte for one direction, set and mark, and each
// directive as the result line has it.
struct ByteClasses {
  std::uint8_t of[256];
  char shown[256];
};

// Builds the classes; false when the set or the mark is outside what the
// walk covers.
bool build_classes(Direction d, const DirectiveSet& set, char mark, ByteClasses& classes) {
  const bool to_um = d == Direction::ToMicrometres;
  static constexpr std::uint8_t kind_class[] = {0, kDiv, kNonDiv, kSep};
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    classes.of[c] = kind_class[static_cast<int>(set.kind(c))];
    classes.shown[c] = static_cast<char>(to_um ? cp1251_upper(c) : c);
  }
  // A mark that ends a line or the text, or starts a comment, would be taken
  // into a number.
  bool ok = is_plain_mark(mark) && mark != '\r' && mark != '\n' && mark != '\0' && !scan::is_comment_start(mark);
  auto scanned = [&](char c, std::uint8_t cls) {
    ok = ok && classes.of[static_cast<unsigned char>(c)] == 0;
    classes.of[static_cast<unsigned char>(c)] = cls;
  };
  for (char digit = '0'; digit <= '9'; ++digit) scanned(digit, kDigit);
  scanned('-', kMinus);
  scanned(' ', kBlank);
  // Both directions copy a point between digits.
  for (const char point : {',', '.', mark})
    if (classes.of[static_cast<unsigned char>(point)] != kComma) scanned(point, kComma);
  // The printed mark must come through the upper-casing unchanged.
  if (to_um) ok = ok && cp1251_upper(static_cast<unsigned char>(mark)) == static_cast<unsigned char>(mark);
  // The first NUL ends the text: it ends a line, and the walk stops there.
  // A comment is taken out before the line is read, so a directive that
  // starts one is no directive; the walk stops there too and all() sees to it.
  for (const unsigned char end : {'\r', '\n', '\0', '(', ';'}) classes.of[end] = kLineEnd;
  return ok;
}

template <Direction D, class Bytes>
class TextWalk {
  static constexpr bool kToUm = D == Direction::ToMicrometres;
  static constexpr std::uint8_t kStart = kToUm ? kDigit | kMinus | kComma : kDigit | kMinus;
  static constexpr std::uint8_t kRun = kDigit | kMinus | kComma;

 public:
  TextWalk(const ByteClasses& classes, const DirectiveSet& set, char mark, std::string_view text, Bytes& out)
      : class_(classes.of),
        shown_(classes.shown),
        set_(set),
        mark_(mark),
        begin_(text.data()),
        end_(text.data() + text.size()),
        out_(out),
        extended_(use_extensions()) {}

  // Converts every line of the text and returns the number of result lines
  // written; lines_read and cut_lines as convert_text has them. On an error
  // the output ends where the failing line's result would have begun.
  std::size_t all(std::size_t* lines_read, std::vector<std::size_t>* cut_lines) {
    const char* const end = end_;
    const char* p = begin_;
    char* o = out_.start();
    char* room = out_.room();
    std::size_t written = 0, read = 0;
    while (p != end && *p != '\0') {
      const Compact run = compact_lines(p, o);
      p = run.p;
      o = run.o;
      read += run.read;
      written += run.written;
      if (p == end || *p == '\0') break;
      if (room - o < static_cast<std::ptrdiff_t>(kCompactRoom) && end - p >= kCompactText) {
        o = out_.grow(o, kCompactRoom);
        room = out_.room();
        continue;
      }
      ++read;
      const char* const line = p;
      const std::size_t line_out = out_.offset(o);
      // Whether the line goes to convert_line: after an error, which it
      // tells again, or which lies past the line read limit, or which the
      // text joined round a comment does not have; when it is cut; when a
      // comment stands inside it.
      bool by_line = false;
      try {
        DigitWindow window = digit_window(p, end);
        p = walk(p, o, room, window);
      } catch (const EngineError&) {
        p = line_end(line);
        by_line = true;
      } catch (...) {
        fail(out_.at(line_out), read, lines_read);
        throw;
      }
      if (!by_line && p != end && scan::is_comment_start(*p)) [[unlikely]] {
        // Comments that run to the line's end end it for every scan, as the
        // line end would; text behind a comment joins the text before it.
        const char* const after = past_comments(p);
        by_line = !is_line_end(after);
        p = line_end(after);
      }
      if (by_line || static_cast<std::size_t>(p - line) > kMaxLineRead) [[unlikely]] {
        if (static_cast<std::size_t>(p - line) > kMaxLineRead && cut_lines != nullptr) cut_lines->push_back(read);
        o = out_.at(line_out);
        try {
          o = by_convert_line(line, p, o, written);
        } catch (...) {
          fail(o, read, lines_read);
          throw;
        }
        room = out_.room();
      } else if (kToUm ? out_.offset(o) != line_out : p != line) {
        if (o > room) [[unlikely]] {
          o = out_.grow(o, 2);
          room = out_.room();
        }
        o[0] = '\r';
        o[1] = '\n';
        o += 2;
        ++written;
      }
      if (end - p >= 2 && p[0] == '\r' && p[1] == '\n') [[likely]] {
        p += 2;  // the common line end
        continue;
      }
      if (p == end) break;
      const char ends = *p++;
      if (ends == '\0') break;
      if (ends == '\r' && p != end && *p == '\n') ++p;
    }
    out_.done(o);
    if (lines_read != nullptr) *lines_read = read;
    return written;
  }

 private:
  void fail(const char* o, std::size_t read, std::size_t* lines_read) {
    out_.done(o);
    if (lines_read != nullptr) *lines_read = read;
  }

  // Whether p is the CR, LF or NUL that ends a line, or the text end.
  bool is_line_end(const char* p) const { return p == end_ || *p == '\r' || *p == '\n' || *p == '\0'; }
  // The line end at or after p.
  const char* line_end(const char* p) const {
    while (!is_line_end(p)) ++p;
    return p;
  }
  // Past the comments that stand one right behind the other from p (its
  // first byte starts one): the first byte behind them that is none.
  const char* past_comments(const char* p) const {
    while (!is_line_end(p) && scan::is_comment_start(*p)) {
      if (*p == ';') return line_end(p);
      ++p;
      while (!is_line_end(p) && *p != ')') ++p;
      if (!is_line_end(p)) ++p;  // past the ")"
    }
    return p;
  }

  // Where a run of compact lines stopped: the next line, the output's end,
  // and how many lines it read and wrote.
  struct Compact {
    const char* p;
    char* o;
    std::size_t read, written;
  };

  // Output room a compact line needs at most: four bytes for each of its
  // fewer than 64 (a directive and one digit give seven), the piece a
  // 16-byte store writes beyond, and the line end.
  static constexpr std::size_t kCompactRoom = 4 * 64 + 16 + 2;
  // Text a compact line needs from its start: the masks' 64 bytes and the
  // 16-byte loads at a token near their end, with room to spare.
  static constexpr std::ptrdiff_t kCompactText = 96;

  // The lines from p while each is compact: it ends within 64 bytes of its
  // start, with at least kCompactText bytes of the text left, and each of its
  // tokens has the common shape (compact_tokens, compact_tokens_um). Stops
  // before a line of another shape, or when the output has less room than
  // kCompactRoom; a line ended by a NUL is the last it writes. Neither
  // allocates nor throws. To micrometres the masks know "," and "." as the
  // points: with another mark the walk reads every line.
  Compact compact_lines(const char* p, char* o) {
    if (kToUm && mark_ != ',' && mark_ != '.') return {p, o, 0, 0};
#if defined(UMCONV_X86_64_V3)
    if (extended_) return compact_lines_v3(p, o);
#endif
    return compact_lines_baseline(p, o);
  }
  [[gnu::noinline]] Compact compact_lines_baseline(const char* p, char* o) { return compact_run(p, o); }
#if defined(UMCONV_X86_64_V3)
  [[gnu::noinline, UMCONV_TARGET_V3]] Compact compact_lines_v3(const char* p, char* o) { return compact_run(p, o); }
#endif

  // The loop of compact_lines, built once for each CPU level.
  [[gnu::always_inline]] Compact compact_run(const char* p, char* o) {
    Compact done{p, o, 0, 0};
#if defined(__SSE2__)
    char* const room = out_.room();
    constexpr auto kNeeded = static_cast<std::ptrdiff_t>(kCompactRoom);
    while (end_ - p >= kCompactText && room - o >= kNeeded) {
      const LineMasks m = line_masks<kToUm>(p);
      if (m.control == 0) break;
      const auto line_end = static_cast<unsigned>(__builtin_ctzll(m.control));
      const char ends = p[line_end];
      if (!(class_[static_cast<unsigned char>(ends)] & kLineEnd)) break;  // a tab, say
      if (line_end == 0 && ends == '\0') break;  // a NUL at a line start ends the text
      char* const w = kToUm ? compact_tokens_um(p, m, line_end, o) : compact_tokens(p, m, line_end, o);
      if (w == nullptr) break;
      ++done.read;
      // To millimetres every line that is not empty gives a result, to
      // micrometres every result that is not empty.
      const bool result = kToUm ? w != o : line_end != 0;
      o = w;
      if (result) {
        o[0] = '\r';
        o[1] = '\n';
        o += 2;
        ++done.written;
      }
      p += line_end;
      if (ends == '\0') break;
      p += 1 + (ends == '\r' && p[1] == '\n');
    }
    done.p = p;
    done.o = o;
#endif
    return done;
  }

#if defined(__SSE2__)
  // To millimetres, the tokens of the compact line at p (its masks m, its
  // end at p + line_end), written at o. They are the set bits of a mask, so
  // that where the next one starts does not wait for the one before it to
  // be read. Every byte between two tokens is one the scans run over, so a
  // non-divisible directive copies all of them and a divisible one's number
  // ends at or before the next token. Returns the output's end; null, what
  // it wrote not counting, when a divisible directive's number is not one
  // of 1 to 15 digits right behind it.
  [[gnu::always_inline]] char* compact_tokens(const char* p, const LineMasks& m, unsigned line_end, char* o) {
    const bool compact = each_token(p, m, line_end, [&](unsigned t, unsigned next, unsigned char c, std::uint8_t k,
                                                        const char* q) __attribute__((always_inline)) {
      if (k & kDiv) {
        const char* const a = q + (*q == '-');
        const std::size_t n = m.digits_from(a - p);
        if (n - 1 >= 15) return false;
        *o++ = static_cast<char>(c);
        o = put_mm_digits<true>(q, a, a + n, o);
      } else if (k & kNonDiv) {
        const std::size_t run = next - t - 1;
        *o++ = static_cast<char>(c);
        if (run <= 16) [[likely]] {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o), load16(q));
        } else {
          std::memcpy(o, q, run);
        }
        o += run;
        *o++ = ' ';
        // A point behind the run may carry it on (between two digits).
        if (class_[static_cast<unsigned char>(p[next])] & kComma) return false;
      } else if (k & kSep) {
        *o++ = static_cast<char>(c);
      } else if (k & kLineEnd) {
        return false;  // a comment
      }
      return true;
    });
    return compact ? o : nullptr;
  }

  // The same to micrometres: a divisible directive's number of the common
  // shape (put_um_parts) right behind it, a non-divisible one's digits with
  // at most a blank behind them before the next token, no blank kept and the
  // S rule kept. Null when a token is of another shape; a divisible
  // directive whose number is further on sees neither digits nor a mark
  // behind it, which put_um_parts leaves to the walk.
  [[gnu::always_inline]] char* compact_tokens_um(const char* p, const LineMasks& m, unsigned line_end, char* o) {
    bool s_space_done = false;
    const bool compact = each_token(p, m, line_end, [&](unsigned, unsigned next, unsigned char c, std::uint8_t k,
                                                        const char* q) __attribute__((always_inline)) {
      if (k & kDiv) {
        const char* const a = q + (*q == '-');
        const char* const mark_at = a + m.digits_from(a - p);
        const char* f = mark_at;
        const char* e = mark_at;
        if ((*mark_at | 2) == '.') {  // "," or "."
          f = mark_at + 1;
          e = f + m.digits_from(f - p);
        }
        *o++ = shown_[c];
        o = put_um_parts<true>(q, a, mark_at, f, e, o);
        if (o == nullptr) return false;
      } else if (k & kNonDiv) {
        const std::size_t n = m.digits_from(q - p);
        const char* const r = q + n;
        const char* const next_at = p + next;
        if (n > 16 || !(r == next_at || (*r == ' ' && r + 1 == next_at))) return false;
        *o++ = shown_[c];
        if ((c | 0x20) == 's' && !s_space_done && n != 0) {
          // The first character copied into an S token of the line gets a blank.
          o[0] = *q;
          o[1] = ' ';
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 2), load16(q + 1));
          o += n + 1;
          s_space_done = true;
        } else {
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o), load16(q));
          o += n;
        }
      } else if (k & kSep) {
        *o++ = shown_[c];
      } else if (k & kLineEnd) {
        return false;  // a comment
      }
      return true;
    });
    return compact ? o : nullptr;
  }

  // Calls on(t, next, c, k, q) for each token of the compact line at p with
  // masks m, in order: t its place, next the place of the token after it or
  // of the line end, c its byte, k its class, q the byte behind it. Stops
  // when on returns false, and returns whether none did.
  template <class On>
  [[gnu::always_inline]] bool each_token(const char* p, const LineMasks& m, unsigned line_end, On&& on) const {
    const std::uint64_t end_bit = std::uint64_t{1} << line_end;
    std::uint64_t tokens = (~m.scanned & (end_bit - 1)) | end_bit;
    for (auto t = static_cast<unsigned>(__builtin_ctzll(tokens)); t < line_end;) {
      tokens &= tokens - 1;
      const auto next = static_cast<unsigned>(__builtin_ctzll(tokens));
      const auto c = static_cast<unsigned char>(p[t]);
      if (!on(t, next, c, class_[c], p + t + 1)) return false;
      t = next;
    }
    return true;
  }
#endif

  // The tokens of the line from p, written at o; returns the line end.
  [[gnu::always_inline]] const char* walk(const char* p, char*& o, char*& room, DigitWindow& window) {
    const std::uint8_t* const cls = class_;  // locals: stores through char
    const char* const end = end_;             // pointers may not touch them
    const char* number_at = p;  // the number the last search found, or the line end
    std::size_t number_offset = 0, number_len = 0;  // its printed bytes in the output
    bool s_space_done = false;
    for (;;) {
      if (p == end) return p;
      const auto c = static_cast<unsigned char>(*p);
      const std::uint8_t k = cls[c];
      if ((k & (kDiv | kNonDiv | kSep)) == 0) {
        if (k & kLineEnd) return p;
        ++p;
        continue;
      }
      if (o > room) [[unlikely]] {
        o = out_.grow(o, kTokenRoom);
        room = out_.room();
      }
      *o++ = kToUm ? shown_[c] : static_cast<char>(c);
      if (k & kDiv) {
        const char* q = p + 1;
        if (q != end && (cls[static_cast<unsigned char>(*q)] & kStart)) [[likely]] {
          // The number right behind: no directive stands before it, and
          // its run holds none, so the walk goes on behind it. (A directive
          // before the number another one has taken finds it right behind
          // only when it stands just before it: the same number.)
          o = kToUm ? put_um(window, q, o, p) : put_mm(window, q, o, p);
          // To micrometres the blank that ends a spaced token is stepped over.
          if (kToUm && p != end && *p == ' ') ++p;
          continue;
        }
        if (p < number_at) {
          // A directive before the number another one has taken takes it again.
          std::memmove(o, out_.at(number_offset), number_len);
          o += number_len;
        } else {
          while (q != end && !(cls[static_cast<unsigned char>(*q)] & (kStart | kLineEnd))) ++q;
          number_at = q;
          number_offset = out_.offset(o);
          number_len = 0;  // none up to the line end
          if (q != end && (cls[static_cast<unsigned char>(*q)] & kStart)) {
            const char* e;
            o = kToUm ? put_um(window, q, o, e) : put_mm(window, q, o, e);
            number_len = out_.offset(o) - number_offset;
          }
        }
        ++p;
      } else if (k & kNonDiv) {
        p = copy_run(window, p + 1, o, room, (c | 0x20) == 's', s_space_done);
      } else {
        ++p;
      }
    }
  }

  // The run of blanks, "-" and digits from q, carried on by any point that
  // stands between two digits: to millimetres copied as it is with a blank
  // behind, to micrometres without its blanks and with the S rule. Returns
  // the run's end.
  [[gnu::always_inline]] const char* copy_run(DigitWindow& window, const char* q, char*& out, char*& room,
                                              bool s_token, bool& s_space_done) {
    const std::uint8_t* const cls = class_;
    const char* const end = end_;
    char* o = out;
    if (kToUm && s_token && !s_space_done) {
      while (q != end && (cls[static_cast<unsigned char>(*q)] & kCopy)) {
        const char ch = *q++;
        if (ch == ' ') continue;
        o[0] = ch;
        o[1] = ' ';
        o += 2;
        s_space_done = true;
        break;
      }
    }
#if defined(__SSE2__)
    if (end - q >= 16) {
      // The common run: digits only, to micrometres with the blank that ends
      // a spaced token, its length from the digit window.
      const std::size_t n = window_digit_run(window, q, end);
      const char* r = q + n;  // inside the text when n < 16
      if (kToUm && n < 16 && *r == ' ') ++r;
      if (n < 16 && (r == end || !(cls[static_cast<unsigned char>(*r)] & (kCopy | kComma)))) [[likely]] {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), load16(q));
        o += n;
        if (!kToUm) *o++ = ' ';
        out = o;
        return r;
      }
    }
#endif
    for (;;) {
#if defined(__SSE2__)
      if (end - q >= 16) {
        // The piece is copied whole and the output moved on by what counts.
        const __m128i x = load16(q);
        const unsigned solid = digit_mask(x) | byte_mask(x, '-');
        const std::size_t n = leading_ones(solid | byte_mask(x, ' '));
        const unsigned kept = solid & ((1u << n) - 1);  // the run's bytes other than blanks
        if (!kToUm || (kept & (kept + 1)) == 0) {
          // To micrometres only a run whose blanks all stand at its end:
          // the bytes kept are the ones before them.
          _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x);
          o += kToUm ? leading_ones(kept) : n;
          q += n;
        } else {
          for (const char* const stop = q + n; q != stop; ++q) {
            *o = *q;
            o += *q != ' ';
          }
        }
      } else
#endif
      {
        const char* const piece_end = q + std::min<std::size_t>(static_cast<std::size_t>(end - q), kCopyPiece);
        while (q != piece_end && (cls[static_cast<unsigned char>(*q)] & kCopy)) {
          const char ch = *q++;
          *o = ch;
          if (kToUm) {
            o += ch != ' ';
          } else {
            ++o;
          }
        }
      }
      if (q == end) break;
      if (!(cls[static_cast<unsigned char>(*q)] & kCopy)) {
        // A point carries the run on when a digit stands on either side.
        const bool carries = (cls[static_cast<unsigned char>(*q)] & kComma) && is_digit_byte(q[-1]) &&
                             end - q >= 2 && is_digit_byte(q[1]);
        if (!carries) break;
        *o++ = *q++;
      }
      if (o > room) {
        o = out_.grow(o, kTokenRoom);
        room = out_.room();
      }
    }
    if (!kToUm) *o++ = ' ';
    out = o;
    return q;
  }

  // The printed scaled number of the text [q, e) through scale_number_text.
  char* put_scaled(const char* q, const char* e, char* o) {
    char buf[kMaxPrintedNumber];
    const std::size_t n = scale_number_run(std::string_view(q, static_cast<std::size_t>(e - q)), D, mark_, buf);
    std::memcpy(o, buf, n);
    return o + n;
  }

  // To millimetres: the number text from q ("-" or a digit, then digits)
  // divided by 1000, and a blank.
  [[gnu::always_inline]] char* put_mm(DigitWindow& window, const char* q, char* o, const char*& e) {
    const char* a = q + (*q == '-');
    e = a + window_digit_run(window, a, end_);
    return put_mm_digits<false>(q, a, e, o);
  }

  // The same, with the digits from a (behind the sign, if any) to e known.
  // Up to 15 significant digits it is the digits with the mark three places
  // from the right and trailing fraction zeros dropped, exact as
  // scale_number_text's fast path explains. kCompact: there are 1 to 15
  // digits, and 16 bytes can be read from each of them.
  template <bool kCompact>
  [[gnu::always_inline]] char* put_mm_digits(const char* q, const char* a, const char* e, char* o) {
    if constexpr (kCompact) {
      if (a == e || e - a > 15) __builtin_unreachable();
    }
    const char* z = a;  // the first significant digit; leading zeros are rare
    if (a != e && *a == '0') [[unlikely]] {
      while (z != e && *z == '0') ++z;
    }
    const std::size_t k = static_cast<std::size_t>(e - z);
    if (a == e || k > 15) [[unlikely]] {
      o = put_scaled(q, e, o);
    } else if (k == 0) [[unlikely]] {
      *o++ = '0';
    } else {
      *o = '-';  // the sign without a branch: signs come at random
      o += a != q;
      if (k > 3) [[likely]] {
        const std::size_t whole = k - 3;
        if constexpr (kCompact) {
          std::memcpy(o, z, 16);
        } else {
          copy_short(o, z, whole, end_);
        }
        o += whole;
        o += put_mark_and_fraction(e, o, mark_);
      } else {
        o[0] = '0';
        o[1] = mark_;
        o[2] = o[3] = o[4] = '0';
        for (std::size_t i = 0; i < k; ++i) o[5 - k + i] = z[i];
        std::size_t len = 5;
        while (o[len - 1] == '0') --len;
        o += len;
      }
    }
    *o++ = ' ';
    return o;
  }

  // To micrometres: the number run from q multiplied by 1000. The common
  // shape, "-", digits and a mark with at most three digits, gives a whole
  // number of up to 15 digits: the digits with the mark moved three places,
  // exact as scale_number_text's fast path explains.
  [[gnu::always_inline]] char* put_um(DigitWindow& window, const char* q, char* o, const char*& e) {
    const char* const a = q + (*q == '-');
    const char* m;  // the mark, or the end of the digits when there is none
    const char* f;  // the fraction digits, from f to e
    split_um(window, a, m, f, e);
    return put_um_parts<false>(q, a, m, f, e, o);
  }

  // The same with the number taken apart as split_um does (the sign, if
  // any, before a). kCompact: the shapes outside the common one give null
  // instead of going to scale_number_text, and e stays where it is.
  template <bool kCompact>
  [[gnu::always_inline]] char* put_um_parts(const char* q, const char* a, const char* m, const char* f,
                                            const char*& e, char* o) {
    const std::uint8_t* const cls = class_;
    const char* const end = end_;
    const bool negative = a != q;
    if (e != end && (cls[static_cast<unsigned char>(*e)] & kRun)) {
      if constexpr (kCompact) return nullptr;
      // A second sign or mark, or a comma that is not the mark.
      while (e != end && (cls[static_cast<unsigned char>(*e)] & kRun)) ++e;
      return put_scaled(q, e, o);
    }
    const std::size_t fraction = static_cast<std::size_t>(e - f);
    const char* z = a;
    while (z != m && *z == '0') ++z;
    const std::size_t whole = static_cast<std::size_t>(m - z);
    if (fraction > 3 || whole > 12 || (m == a && f == m)) {
      if constexpr (kCompact) return nullptr;
      return put_scaled(q, e, o);
    }
    if (whole == 0) {
      unsigned v = 0;
      for (std::size_t i = 0; i < 3; ++i) v = v * 10 + (i < fraction ? static_cast<unsigned>(f[i] - '0') : 0);
      if (v == 0) {
        *o++ = '0';
        return o;
      }
      if (negative) *o++ = '-';
      if (v >= 100) *o++ = static_cast<char>('0' + v / 100);
      if (v >= 10) *o++ = static_cast<char>('0' + v / 10 % 10);
      *o++ = static_cast<char>('0' + v % 10);
      return o;
    }
    *o = '-';
    o += negative;
    copy_short(o, z, whole, end);
    o += whole;
    if (std::endian::native == std::endian::little && end - f >= 4) {
      // The fraction's digits and "0" for the places it lacks, in one store.
      static constexpr std::uint32_t kKeep[] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu};
      std::uint32_t w;
      std::memcpy(&w, f, 4);
      w = (w & kKeep[fraction]) | (0x30303030u & ~kKeep[fraction]);
      std::memcpy(o, &w, 4);
    } else {
      o[0] = fraction > 0 ? f[0] : '0';
      o[1] = fraction > 1 ? f[1] : '0';
      o[2] = fraction > 2 ? f[2] : '0';
    }
    return o + 3;
  }

  // Takes a number text apart from a (behind its sign): the digits up to m,
  // then, when m is the mark, the fraction digits from f = m + 1 to e;
  // without a mark f = e = m.
  [[gnu::always_inline]] void split_um(DigitWindow& window, const char* a, const char*& m, const char*& f,
                                      const char*& e) const {
    const char* const end = end_;
    m = a + window_digit_run(window, a, end);
    f = e = m;
    if (m != end && (class_[static_cast<unsigned char>(*m)] & kComma)) {
      f = m + 1;
      e = f + window_digit_run(window, f, end);
    }
  }

  // A line the walk leaves to convert_line: one cut to the line read
  // limit, its result written at o. Returns the output's end.
  char* by_convert_line(const char* p, const char* line_end, char* o, std::size_t& written) {
    thread_local std::string result;
    result.clear();
    const std::size_t n = std::min(static_cast<std::size_t>(line_end - p), kMaxLineRead);
    if (!convert_line(D, set_, mark_, std::string_view(p, n), result)) return o;
    o = out_.grow(o, result.size() + 2);
    std::memcpy(o, result.data(), result.size());
    o += result.size();
    o[0] = '\r';
    o[1] = '\n';
    ++written;
    return o + 2;
  }

  const std::uint8_t* const class_;
  const char* const shown_;
  const DirectiveSet& set_;
  const char mark_;
  const char* const begin_;
  const char* const end_;
  RawOut<Bytes> out_;
  const bool extended_;  // the compact-line loop's x86-64-v3 build
};

template <Direction D, class Bytes>
std::size_t convert_text_fast(const DirectiveSet& set, char mark, std::string_view text, Bytes& out,
                              std::size_t* lines_read, std::vector<std::size_t>* cut_lines) {
  ByteClasses classes;
  if (build_classes(D, set, mark, classes))
    return TextWalk<D, Bytes>(classes, set, mark, text, out).all(lines_read, cut_lines);
  if constexpr (std::is_same_v<Bytes, std::string>) {
    return convert_text_general(D, set, mark, text, out, lines_read, cut_lines);
  } else {
    std::string general;
    const auto keep = [&] { out.append(general); };
    try {
      const std::size_t written = convert_text_general(D, set, mark, text, general, lines_read, cut_lines);
      keep();
      return written;
    } catch (...) {
      keep();
      throw;
    }
  }
}

}  // namespace

void allow_cpu_extensions(bool allow) { extensions_allowed.store(allow, std::memory_order_relaxed); }

std::size_t convert_text_general(Direction direction, const DirectiveSet& set, char mark,
                                 std::string_view text, std::string& out, std::size_t* lines_read,
                                 std::vector<std::size_t>* cut_lines) {
  std::size_t written = 0, read = 0;
  if (lines_read != nullptr) *lines_read = 0;
  auto on_line = [&](std::string_view line) {
    ++read;
    if (lines_read != nullptr) *lines_read = read;
    if (line.size() > kMaxLineRead && cut_lines != nullptr) cut_lines->push_back(read);
    if (convert_line(direction, set, mark, line.substr(0, kMaxLineRead), out)) {
      out += "\r\n";
      ++written;
    }
  };
  // One byte more than the converters see, to tell a cut line.
  LineSplitter lines(kMaxLineRead + 1);
  lines.feed(text, on_line);
  lines.finish(on_line);
  return written;
}

std::size_t convert_text_to_buffer(Direction direction, const DirectiveSet& set, char mark,
                                   std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                                   std::vector<std::size_t>* cut_lines) {
  return direction == Direction::ToMillimetres
             ? convert_text_fast<Direction::ToMillimetres>(set, mark, text, out, lines_read, cut_lines)
             : convert_text_fast<Direction::ToMicrometres>(set, mark, text, out, lines_read, cut_lines);
}

std::size_t convert_text(Direction direction, const DirectiveSet& set, char mark,
                         std::string_view text, std::string& out, std::size_t* lines_read,
                         std::vector<std::size_t>* cut_lines) {
  return direction == Direction::ToMillimetres
             ? convert_text_fast<Direction::ToMillimetres>(set, mark, text, out, lines_read, cut_lines)
             : convert_text_fast<Direction::ToMicrometres>(set, mark, text, out, lines_read, cut_lines);
}

namespace {
void convert_to_sink(Direction direction, const DirectiveSet& set, char mark,
                     std::string_view line, LineSink& lines) {
  std::string out;
  if (convert_line(direction, set, mark, line, out)) lines.append_line(out);
}
}  // namespace

void strrazbor(const DirectiveSet& set, char mark, std::string_view line, LineSink& lines) {
  convert_to_sink(Direction::ToMillimetres, set, mark, line, lines);
}

void strrazborincpu(const DirectiveSet& set, char mark, std::string_view line, LineSink& lines) {
  convert_to_sink(Direction::ToMicrometres, set, mark, line, lines);
}

}  // namespace engine
