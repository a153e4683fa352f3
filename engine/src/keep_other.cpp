// The conversion that keeps every other byte: the bytes up to the next stop
// are copied sixteen at a time, and a stop is a divisible directive (its
// number rewritten), a comment (copied whole) or a line end. The common
// number shapes are printed here, exact as scale_number_text's fast path
// explains (a power of ten only moves the point); every other run goes to
// scale_number_run, the one home of the reading.
#include "engine/keep_other.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "engine/scan_rules.h"

namespace engine {
namespace kept {

// Where the conversion writes: a raw pointer into a byte buffer, room made
// ahead, so that writing a byte costs a store.
class Cursor {
 public:
  explicit Cursor(ByteBuffer& b) : b_(b), o_(b.data() + b.size()), limit_(b.data() + b.capacity()) {}
  [[gnu::always_inline]] void room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - o_) < n) [[unlikely]]
      grow(n);
  }
  char*& o() { return o_; }
  std::size_t size() const { return static_cast<std::size_t>(o_ - b_.data()); }
  void cut(std::size_t size) { o_ = b_.data() + size; }
  void done() { b_.set_size(size()); }

 private:
  [[gnu::noinline]] void grow(std::size_t n) {
    const std::size_t used = size();
    b_.set_size(used);
    b_.reserve(std::max(2 * b_.capacity(), used + n + 4096));
    o_ = b_.data() + used;
    limit_ = b_.data() + b_.capacity();
  }
  ByteBuffer& b_;
  char* o_;
  char* limit_;
};

}  // namespace kept

namespace {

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

}  // namespace

KeptConversion::KeptConversion(Direction direction, const DirectiveSet& set, char mark, NumberStyle style)
    : direction_(direction), set_(set), mark_(mark), style_(style) {
  for (int c = 0; c < 256; ++c) {
    if (set.kind(static_cast<unsigned char>(c)) == DirectiveKind::Divisible) stops_[c] = kDirective;
  }
  // A comment's start and a line end are never directives here.
  stops_[static_cast<unsigned char>('(')] = kParen;
  stops_[static_cast<unsigned char>(';')] = kSemicolon;
  for (const char c : {'\r', '\n', '\0'}) stops_[static_cast<unsigned char>(c)] = kLineEnd;
  plain_mark_ = is_plain_mark(mark);
}

// Converts from p and returns where it stopped: at the line end, or with
// lines given at the text's end (or its NUL), each line end copied as it
// stands (CR LF, CR or LF) and counted in lines. Sixteen bytes are copied
// at a time where the text has them, and the cursor moves by those before
// the stop.
const char* KeptConversion::convert(const char* p, const char* end, Cursor& out, Lines* lines) const {
  auto stop_of = [&](const char* c) { return stops_[static_cast<unsigned char>(*c)]; };
  for (;;) {
    while (end - p >= 16) {
      out.room(16);
      std::memcpy(out.o(), p, 16);
      std::size_t i = 0;
      while (i < 16 && stop_of(p + i) == kCopy) ++i;
      out.o() += i;
      p += i;
      if (i < 16) break;
    }
    if (end - p < 16) {
      out.room(static_cast<std::size_t>(end - p));
      while (p != end && stop_of(p) == kCopy) *out.o()++ = *p++;
    }
    if (p == end) return p;
    const std::uint8_t stop = stop_of(p);
    if (stop == kLineEnd) {
      if (lines == nullptr || *p == '\0') return p;
      const std::size_t n = p[0] == '\r' && end - p >= 2 && p[1] == '\n' ? 2 : 1;
      out.room(2);
      std::memcpy(out.o(), p, n);
      out.o() += n;
      p += n;
      lines->line_start = out.size();
      // A line end at the text's end, or before its NUL, starts no line.
      lines->read += p != end && *p != '\0';
      continue;
    }
    p = stop == kDirective ? directive(p, end, out) : comment(p, end, out);
  }
}

// To millimetres "-" and the digits [a, w), up to 15 significant: the
// digits with the mark `places` from the right, trailing fraction zeros
// dropped. Returns the length written at o, 0 when the run has more digits.
[[gnu::always_inline]] inline std::size_t KeptConversion::print_mm(bool negative, const char* a, const char* w, const char* end, char* o) const {
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  const auto places = static_cast<std::size_t>(style_.places);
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
        *o = mark_;
        copy_short(o + 1, w - places, static_cast<std::size_t>(last - (w - places)), end);
        return static_cast<std::size_t>(o + 1 + (last - (w - places)) - start);
      }
    } else {
      *o++ = '0';
      *o++ = mark_;
      for (std::size_t i = k; i < places; ++i) *o++ = '0';
      const char* last = w;
      while (last[-1] == '0') --last;
      for (const char* d = z; d != last; ++d) *o++ = *d;
      return static_cast<std::size_t>(o - start);
    }
  }
  if (style_.point) *o++ = mark_;  // a whole value
  return static_cast<std::size_t>(o - start);
}

// To micrometres "-", the whole digits [a, w) and the fraction digits
// [f, e), at most `places` of them and 15 digits in all: a whole number, the
// digits with the point moved and zeros for the places the fraction lacks.
// Returns the length written at o, 0 for other runs.
[[gnu::always_inline]] inline std::size_t KeptConversion::print_um(bool negative, const char* a, const char* w, const char* f, const char* e,
                                     const char* end, char* o) const {
  const auto places = static_cast<std::size_t>(style_.places);
  const auto fraction = static_cast<std::size_t>(e - f);
  const char* z = a;
  while (z != w && *z == '0') ++z;
  const auto k = static_cast<std::size_t>(w - z);
  if (fraction > places || k + places > 15) return 0;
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

// The directive at p through the reading's home.
[[gnu::noinline]] const char* KeptConversion::directive_by_reading(const char* p, const char* end, Cursor& out) const {
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  const scan::Run run = scan::kept_number(rest, 0, mark_);
  out.room(run.begin + kMaxPrintedNumber);
  std::memcpy(out.o(), p, run.begin);
  out.o() += run.begin;
  if (run.end == run.begin) return p + run.begin;
  out.o() += scale_number_run(rest.substr(run.begin, run.end - run.begin), direction_, mark_, out.o(), style_);
  return p + run.end;
}

// A divisible directive at p: the directive and the blanks behind it as
// they stand, then its number rewritten, if it has one. The common shapes
// are read and printed here; every other run is measured by
// scan::kept_number and printed by scale_number_run.
const char* KeptConversion::directive(const char* p, const char* end, Cursor& out) const {
  const char* b = p + 1;  // the number's start
  if (b != end && scan::is_gap(*b)) [[unlikely]] {
    while (b != end && scan::is_gap(*b) && b - p <= 16) ++b;
  }
  const bool negative = b != end && scan::is_sign(*b);
  const char* const a = b + negative;
  const char* const w = digits_end(a, end);  // the whole digits [a, w)
  const char* f = w;  // the fraction digits [f, e), behind a point at w
  const char* e = w;
  if (w != end && scan::is_point(mark_, *w)) e = digits_end(++f, end);
  out.room(32 + kMaxPrintedNumber);
  char* o = out.o();
  std::size_t n = 0;
  // A run that goes on after these parts (a second sign or point) or has no
  // whole digit is not of the common shapes.
  if (b - p <= 16 && w != a && (e == end || !scan::number_start(Direction::ToMicrometres, mark_, *e)) &&
      plain_mark_) {
    copy_short(o, p, static_cast<std::size_t>(b - p), end);
    o += b - p;
    n = direction_ == Direction::ToMillimetres ? (f == w ? print_mm(negative, a, w, end, o) : 0)
                                               : print_um(negative, a, w, f, e, end, o);
    if (n != 0) {
      out.o() = o + n;
      return e;
    }
  }
  return directive_by_reading(p, end, out);
}

// A comment at p: "(" to the next ")" or the line's end, ";" to the line's
// end, copied whole.
const char* KeptConversion::comment(const char* p, const char* end, Cursor& out) const {
  const char* e = p + 1;
  auto in_line = [&](const char* c) { return c != end && stops_[static_cast<unsigned char>(*c)] != kLineEnd; };
  if (*p == '(') {
    while (in_line(e) && *e != ')') ++e;
    if (in_line(e)) ++e;  // the ")"
  } else {
    while (in_line(e)) ++e;
  }
  const auto n = static_cast<std::size_t>(e - p);
  out.room(n);
  std::memcpy(out.o(), p, n);
  out.o() += n;
  return e;
}

void KeptConversion::line(std::string_view line, std::string& out) const {
  thread_local ByteBuffer scratch;
  scratch.clear();
  Cursor cursor(scratch);
  convert(line.data(), line.data() + line.size(), cursor, nullptr);
  cursor.done();
  out.append(scratch.view());
}

std::size_t KeptConversion::text(std::string_view text, ByteBuffer& out, std::size_t* lines_read) const {
  Cursor cursor(out);
  cursor.room(text.size() + text.size() / 4 + 64);
  Lines lines{text.empty() || text[0] == '\0' ? 0u : 1u, cursor.size()};
  try {
    convert(text.data(), text.data() + text.size(), cursor, &lines);
  } catch (...) {
    // The failing line is left out, the lines before it kept.
    cursor.cut(lines.line_start);
    cursor.done();
    if (lines_read != nullptr) *lines_read = lines.read;
    throw;
  }
  cursor.done();
  if (lines_read != nullptr) *lines_read = lines.read;
  return lines.read;
}

}  // namespace engine
