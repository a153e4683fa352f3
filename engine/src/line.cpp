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
#include "line_tokens.h"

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

// The printed number of the last number token, kept for the directives in
// a row that take it again ("XY10").
class PrintedNumber {
 public:
  // Writes the scaled number of a Divisible token (room for
  // kMaxPrintedNumber bytes must be made), read and printed when it is not
  // the one before.
  template <Direction D>
  void put(std::string_view code, const LineToken& t, char mark, NumberStyle style, Writer& out) {
    if (!t.again) len_ = scale_number_run(code.substr(t.begin, t.end - t.begin), D, mark, printed_, style);
    // A copy of fixed size is a few moves; the room was made by the caller.
    out.put_fixed(printed_, len_);
  }

 private:
  char printed_[kMaxPrintedNumber] = {};
  std::size_t len_ = 0;
};

// Writes what a non-divisible directive takes: the directive itself, again
// when it is a copy character, then the run of copy characters behind it.
// To millimetres the token is copied as it stands and closed with a blank.
// To micrometres the blanks are dropped, and only the first character
// copied into an "S" token of the line gets a blank behind it (s_blank_done
// tells whether that has happened).
template <Direction D>
void put_copied_token(std::string_view s, const LineToken& t, Writer& out, bool& s_blank_done) {
  const char c = s[t.at];
  const std::size_t run = t.end - t.begin;
  out.reserve(run + 3);
  out.put(c);
  if constexpr (D == Direction::ToMillimetres) {
    if (t.again) out.put(c);
    out.put(s.data() + t.begin, run);
    out.put(' ');
  } else {
    const bool s_token = cp1251_lower(static_cast<unsigned char>(c)) == 's';
    auto copy = [&](char ch) {
      if (scan::is_blank(ch)) return;
      out.put(ch);
      if (s_token && !s_blank_done) {
        out.put(' ');
        s_blank_done = true;
      }
    };
    if (t.again) copy(c);
    for (std::size_t q = t.begin; q < t.end; ++q) copy(s[q]);
  }
}

// One line without comments in the given direction, token by token. To
// millimetres a divisible directive's number is closed with a blank and
// every source line that is not empty gives a result, even when nothing is
// left of it once its comments are out; to micrometres the result is
// upper-cased and counts only when it is not empty.
template <Direction D>
bool convert_code_to(const DirectiveSet& set, char mark, NumberStyle style, std::string_view s,
                     std::string& result) {
  constexpr bool kToMm = D == Direction::ToMillimetres;
  Writer out(result);
  LineTokens<D> tokens(set, mark, s);
  PrintedNumber number;
  bool s_blank_done = false;
  for (LineToken t; tokens.next(t);) {
    switch (t.kind) {
      case DirectiveKind::None:
        break;
      case DirectiveKind::Separator:
        out.reserve(1);
        out.put(s[t.at]);
        break;
      case DirectiveKind::Divisible:
        out.reserve(kMaxPrintedNumber + 2);
        out.put(s[t.at]);
        if (t.begin == t.end) break;
        number.put<D>(s, t, mark, style, out);
        if constexpr (kToMm) out.put(' ');
        break;
      case DirectiveKind::NonDivisible:
        put_copied_token<D>(s, t, out, s_blank_done);
        break;
    }
  }
  if constexpr (!kToMm) cp1251_upper_in_place(out.data(), out.size());
  const bool any = kToMm || out.size() > 0;
  out.commit();
  return any;
}

// A line with comments: its code converted, so that the letters of a
// comment are never read as directives.
template <Direction D>
[[gnu::noinline]] bool convert_commented_line_to(const DirectiveSet& set, char mark, NumberStyle style,
                                                 std::string_view s, std::string& result) {
  std::vector<Span> comments;
  std::string code;
  return convert_code_to<D>(set, mark, style, line_code(s, comments, code), result);
}

template <Direction D>
bool convert_line_to(const DirectiveSet& set, char mark, NumberStyle style, std::string_view s,
                     std::string& result) {
  if (s.empty()) return false;
  if (std::none_of(s.begin(), s.end(), scan::is_comment_start))
    return convert_code_to<D>(set, mark, style, s, result);
  return convert_commented_line_to<D>(set, mark, style, s, result);
}

}  // namespace

bool convert_line(Direction direction, const DirectiveSet& set, char mark, std::string_view line,
                  std::string& out, NumberStyle style) {
  return direction == Direction::ToMillimetres
             ? convert_line_to<Direction::ToMillimetres>(set, mark, style, line, out)
             : convert_line_to<Direction::ToMicrometres>(set, mark, style, line, out);
}

bool convert_line(const Rules& rules, std::string_view line, std::string& out) {
  return convert_line(rules.direction(), rules.set(), rules.mark(), line, out, rules.style());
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
