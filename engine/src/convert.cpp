#include "engine/convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/codepage.h"
#include "engine/line_text.h"

namespace engine {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_mm_number_char(char c) { return c == '-' || is_digit(c); }
// The micrometre number run takes the decimal mark in effect besides the
// comma, so that a fraction written with a point is kept when the point is
// the mark.
bool is_um_number_char(char c, char mark) { return c == ',' || c == '-' || c == mark || is_digit(c); }
bool is_copy_char(char c) { return c == ' ' || c == '-' || is_digit(c); }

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
        printed_len_ = scale_number_text(s_.substr(start_, end - start_), D, mark_, printed_);
      }
    }
    if (start_ >= s_.size()) return false;
    // A copy of fixed size is a few moves; the room was made by the caller.
    out.put_fixed(printed_, printed_len_);
    return true;
  }

 private:
  static bool is_start(char c, char mark) {
    return D == Direction::ToMillimetres ? is_mm_number_char(c) : is_um_number_char(c, mark);
  }
  static bool is_continuation(char c, char mark) {
    return D == Direction::ToMillimetres ? is_digit(c) : is_um_number_char(c, mark);
  }

  std::string_view s_;
  char mark_;
  bool searched_ = false;
  std::size_t start_ = 0;
  char printed_[kMaxPrintedNumber] = {};
  std::size_t printed_len_ = 0;
};

// Length of the run of copy characters (blank, "-", digit) from q on.
std::size_t copy_run(std::string_view s, std::size_t q) {
  std::size_t e = q;
  while (e < s.size() && is_copy_char(s[e])) ++e;
  return e - q;
}

bool convert_mm(const DirectiveSet& set, char mark, std::string_view s, std::string& result) {
  if (s.empty()) return false;
  Writer out(result);
  NumberScan<Direction::ToMillimetres> numbers(s, mark);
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
        if (numbers.put_for(p, out)) out.put(' ');
        break;
      case DirectiveKind::NonDivisible: {
        const std::size_t run = copy_run(s, p + 1);
        out.reserve(run + 3);
        out.put(c);
        if (is_copy_char(c)) out.put(c);
        out.put(s.data() + p + 1, run);
        out.put(' ');
        break;
      }
    }
  }
  out.commit();
  return true;
}

bool convert_um(const DirectiveSet& set, char mark, std::string_view s, std::string& result) {
  if (s.empty()) return false;
  Writer out(result);
  NumberScan<Direction::ToMicrometres> numbers(s, mark);
  bool s_space_done = false;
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
        out.reserve(kMaxPrintedNumber + 1);
        out.put(c);
        numbers.put_for(p, out);
        break;
      case DirectiveKind::NonDivisible: {
        const std::size_t run = copy_run(s, p + 1);
        out.reserve(run + 3);
        out.put(c);
        // Only the first character copied into an "S" token of the line gets
        // a blank behind it.
        const bool s_token = cp1251_lower(static_cast<unsigned char>(c)) == 's';
        auto copy = [&](char ch) {
          if (ch == ' ') return;
          out.put(ch);
          if (s_token && !s_space_done) {
            out.put(' ');
            s_space_done = true;
          }
        };
        if (c == '-' || is_digit(c)) copy(c);
        for (std::size_t q = p + 1; q < p + 1 + run; ++q) copy(s[q]);
        break;
      }
    }
  }
  cp1251_upper_in_place(out.data(), out.size());
  const bool any = out.size() > 0;
  out.commit();
  return any;
}

}  // namespace

bool convert_line(Direction direction, const DirectiveSet& set, char mark, std::string_view line,
                  std::string& out) {
  return direction == Direction::ToMillimetres ? convert_mm(set, mark, line, out)
                                               : convert_um(set, mark, line, out);
}

std::size_t convert_text(Direction direction, const DirectiveSet& set, char mark,
                         std::string_view text, std::string& out) {
  std::size_t written = 0;
  auto on_line = [&](std::string_view line) {
    if (convert_line(direction, set, mark, line, out)) {
      out += "\r\n";
      ++written;
    }
  };
  LineSplitter lines(kMaxLineRead);
  lines.feed(text, on_line);
  lines.finish(on_line);
  return written;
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
