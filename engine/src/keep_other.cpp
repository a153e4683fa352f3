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

#include "engine/line_text.h"
#include "engine/scan_rules.h"
#include "kept_print.h"
#include "text/kernel_api.h"

namespace engine {

using enum kept::Stop;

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
  char* limit() const { return limit_; }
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


KeptConversion::KeptConversion(Direction direction, const DirectiveSet& set, char mark, NumberStyle style)
    : direction_(direction), set_(set), mark_(mark), style_(style) {
  for (int c = 0; c < 256; ++c) {
    if (set.kind(static_cast<unsigned char>(c)) == DirectiveKind::Divisible) stops_[c] = kDirective;
  }
  // A comment's start and a line end are never directives here.
  stops_[static_cast<unsigned char>('(')] = kParen;
  stops_[static_cast<unsigned char>(';')] = kSemicolon;
  for (const char c : {'\r', '\n', '\0'}) stops_[static_cast<unsigned char>(c)] = kLineEnd;
  for (int c = 0; c < 256; ++c) letters_[c] = scan::is_letter(static_cast<unsigned char>(c)) ? 1 : 0;
  plain_mark_ = is_plain_mark(mark);
  // The short-line kernel reads the points as "." and "," and takes the
  // bytes from "@" up for the directives.
  kernel_ = mark == '.' || mark == ',';
  for (int c = 0; c < '@'; ++c) kernel_ = kernel_ && stops_[c] != kDirective;
}

KeptConversion::KeptConversion(const Rules& rules)
    : KeptConversion(rules.direction(), rules.set(), rules.mark(), rules.style()) {}

// Converts from p up to the line end (or the text's end) and returns where
// it stopped. Sixteen bytes are copied at a time where the text has them,
// and the cursor moves by those before the stop.
const char* KeptConversion::convert(const char* p, const char* end, Cursor& out) const {
  auto stop_of = [&](const char* c) { return stops_[static_cast<unsigned char>(*c)]; };
  const char* const line_start = p;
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
    if (stop == kLineEnd) return p;
    if (stop == kDirective && scan::in_word(line_start, p, [&](unsigned char c) { return letters_[c] != 0; })) {
      // A letter of a word, copied like any other byte.
      out.room(1);
      *out.o()++ = *p++;
      continue;
    }
    p = stop == kDirective ? directive(p, end, out) : comment(p, end, out);
  }
}

// The directive at p through the reading's home.
[[gnu::noinline]] const char* KeptConversion::directive_by_reading(const char* p, const char* end, Cursor& out) const {
  const std::string_view rest(p, static_cast<std::size_t>(end - p));
  const scan::Run run = scan::kept_number(rest, 0, mark_);
  out.room(run.begin + kMaxPrintedNumber);
  std::memcpy(out.o(), p, run.begin);
  out.o() += run.begin;
  if (run.end == run.begin) return p + run.begin;
  thread_local std::string without_gaps;
  out.o() += scale_number_run(scan::kept_number_text(rest, run, without_gaps), direction_, mark_, out.o(), style_);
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
  const char* const w = kept::digits_end(a, end);  // the whole digits [a, w)
  const char* f = w;  // the fraction digits [f, e), behind a point at w
  const char* e = w;
  if (w != end && scan::is_point(mark_, *w)) e = kept::digits_end(++f, end);
  out.room(32 + kMaxPrintedNumber);
  char* o = out.o();
  std::size_t n = 0;
  // A run that goes on after these parts (a second sign or point, a blank
  // inside it) or has no whole digit is not of the common shapes.
  if (b - p <= 16 && w != a && (e == end || !scan::number_start(Direction::ToMicrometres, mark_, *e)) &&
      (e == end || !scan::is_gap(*e) || !scan::number_goes_on(e, end, mark_)) && plain_mark_) {
    scaled::copy_short(o, p, static_cast<std::size_t>(b - p), end);
    o += b - p;
    const scaled::RunStyle style = scaled::run_style(style_);
    n = direction_ == Direction::ToMillimetres ? kept::print_mm(style, mark_, negative, a, w, f, e, end, o)
                                               : kept::print_um(style, mark_, negative, a, w, f, e, end, o);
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
  convert(line.data(), line.data() + line.size(), cursor);
  cursor.done();
  out.append(scratch.view());
}

std::size_t KeptConversion::text(std::string_view text, ByteBuffer& out, std::size_t* lines_read) const {
  return convert_text(text, out, lines_read, kernel_);
}

std::size_t KeptConversion::text_general(std::string_view text, ByteBuffer& out, std::size_t* lines_read) const {
  return convert_text(text, out, lines_read, false);
}

// The lines from p the short-line kernel takes, counted in lines.
const char* KeptConversion::kernel_lines(const char* p, const char* end, Cursor& out, Lines& lines) const {
  const text::KeptText t{stops_.data(), letters_.data(), direction_ == Direction::ToMillimetres,
                         kept::Printing{mark_, scaled::run_style(style_)}, end};
  out.room(text::kCompactRoom + 4096);
  const text::ByStyle<text::KeptLines>& kernels = text::current_kernel().kept;
  const text::KeptLines kernel = scaled::is_window_style(style_) ? kernels.window : kernels.any;
  const text::Compact done = kernel(t, p, out.o(), out.limit());
  out.o() = done.o;
  lines.read += done.read;
  return done.p;
}

// Line by line, each through the kernel where it takes it; lines.read
// counts the lines begun, and the line that fails is left out.
std::size_t KeptConversion::convert_text(std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                                         bool kernel) const {
  const char* p = text.data();
  const char* const end = p + text.size();
  Cursor cursor(out);
  cursor.room(text.size() + text.size() / 4 + 64);
  Lines lines{0, cursor.size()};
  try {
    while (p != end && *p != '\0') {
      if (kernel && end - p >= text::kCompactText) {
        p = kernel_lines(p, end, cursor, lines);
        if (p == end || *p == '\0') break;
      }
      lines.line_start = cursor.size();
      ++lines.read;
      p = convert(p, end, cursor);
      if (p == end || *p == '\0') break;
      const std::size_t n = line_end_length(text, static_cast<std::size_t>(p - text.data()));
      cursor.room(2);
      std::memcpy(cursor.o(), p, n);
      cursor.o() += n;
      p += n;
    }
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
