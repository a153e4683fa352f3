// The line converter, the reference of every faster tier: one line at a
// time, each directive in turn rescanning the line as the rules read it.
// Also convert_text_general, the whole text line by line through it, and
// the converters with a line sink.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/line_text.h"
#include "engine/number_text.h"
#include "engine/scan_rules.h"

namespace engine {
namespace {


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
  NumberScan(std::string_view line, char mark, NumberStyle style) : s_(line), mark_(mark), style_(style) {}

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
        printed_len_ = scale_number_run(s_.substr(start_, end - start_), D, mark_, printed_, style_);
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
  NumberStyle style_;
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
bool convert_code_to(const DirectiveSet& set, char mark, NumberStyle style, std::string_view s,
                     std::string& result) {
  constexpr bool kToMm = D == Direction::ToMillimetres;
  Writer out(result);
  NumberScan<D> numbers(s, mark, style);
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
bool convert_line_to(const DirectiveSet& set, char mark, NumberStyle style, std::string_view s,
                     std::string& result) {
  if (s.empty()) return false;
  if (std::none_of(s.begin(), s.end(), scan::is_comment_start))
    return convert_code_to<D>(set, mark, style, s, result);
  const std::string code = without_comments(s, comment_spans(s));
  return convert_code_to<D>(set, mark, style, code, result);
}

}  // namespace

bool convert_line(Direction direction, const DirectiveSet& set, char mark, std::string_view line,
                  std::string& out, NumberStyle style) {
  return direction == Direction::ToMillimetres
             ? convert_line_to<Direction::ToMillimetres>(set, mark, style, line, out)
             : convert_line_to<Direction::ToMicrometres>(set, mark, style, line, out);
}

std::size_t convert_text_general(Direction direction, const DirectiveSet& set, char mark,
                                 std::string_view text, std::string& out, std::size_t* lines_read,
                                 std::vector<std::size_t>* cut_lines) {
  return convert_with_general(Rules(direction, set, mark), text, out, lines_read, cut_lines);
}

std::size_t convert_with_general(const Rules& rules, std::string_view text, std::string& out,
                                 std::size_t* lines_read, std::vector<std::size_t>* cut_lines) {
  const Direction direction = rules.direction();
  const DirectiveSet& set = rules.set();
  const char mark = rules.mark();
  const NumberStyle style = rules.style();
  std::size_t written = 0, read = 0;
  if (lines_read != nullptr) *lines_read = 0;
  auto on_line = [&](std::string_view line) {
    ++read;
    if (lines_read != nullptr) *lines_read = read;
    if (line.size() > kMaxLineRead && cut_lines != nullptr) cut_lines->push_back(read);
    if (convert_line(direction, set, mark, line.substr(0, kMaxLineRead), out, style)) {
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
