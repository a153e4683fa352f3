#include "engine/convert.h"

#include <cstring>

#include "engine/codepage.h"
#include "engine/line_text.h"

namespace engine {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_mm_number_char(char c) { return c == '-' || is_digit(c); }
bool is_um_number_char(char c) { return c == ',' || c == '-' || is_digit(c); }
bool is_copy_char(char c) { return c == ' ' || c == '-' || is_digit(c); }

// Restores the output to its size at entry unless the conversion completed.
class Rollback {
 public:
  explicit Rollback(std::string& out) : out_(out), size_(out.size()) {}
  ~Rollback() {
    if (!done_) out_.resize(size_);
  }
  std::size_t start() const { return size_; }
  void commit() { done_ = true; }

 private:
  std::string& out_;
  std::size_t size_;
  bool done_ = false;
};

// The number a divisible directive at position p takes: the first number
// character at or after p and the run behind it. Directives standing before
// the same number take it again, so the last search and its printed value
// are kept: the walk moves forward only, which keeps a line linear in time.
template <Direction D>
class NumberScan {
 public:
  NumberScan(std::string_view line, char mark) : s_(line), mark_(mark) {}

  // Appends the scaled number for a directive at p, or nothing when the line
  // holds no number from p on. Returns whether a number was found.
  bool append_for(std::size_t p, std::string& out) {
    if (p > start_ || !searched_) {
      searched_ = true;
      start_ = p;
      while (start_ < s_.size() && !is_start(s_[start_])) ++start_;
      printed_len_ = 0;
      if (start_ < s_.size()) {
        std::size_t end = start_ + 1;
        while (end < s_.size() && is_continuation(s_[end])) ++end;
        printed_len_ = scale_number_text(s_.substr(start_, end - start_), D, mark_, printed_);
      }
    }
    if (start_ >= s_.size()) return false;
    out.append(printed_, printed_len_);
    return true;
  }

 private:
  static bool is_start(char c) {
    return D == Direction::ToMillimetres ? is_mm_number_char(c) : is_um_number_char(c);
  }
  static bool is_continuation(char c) {
    return D == Direction::ToMillimetres ? is_digit(c) : is_um_number_char(c);
  }

  std::string_view s_;
  char mark_;
  bool searched_ = false;
  std::size_t start_ = 0;
  char printed_[kMaxPrintedNumber];
  std::size_t printed_len_ = 0;
};

bool convert_mm(const DirectiveSet& set, char mark, std::string_view s, std::string& out) {
  if (s.empty()) return false;
  Rollback guard(out);
  NumberScan<Direction::ToMillimetres> numbers(s, mark);
  const std::size_t n = s.size();
  for (std::size_t p = 0; p < n; ++p) {
    const char c = s[p];
    switch (set.kind(static_cast<unsigned char>(c))) {
      case DirectiveKind::None:
        break;
      case DirectiveKind::Separator:
        out += c;
        break;
      case DirectiveKind::Divisible:
        out += c;
        if (numbers.append_for(p, out)) out += ' ';
        break;
      case DirectiveKind::NonDivisible: {
        out += c;
        if (is_copy_char(c)) out += c;
        std::size_t q = p + 1;
        while (q < n && is_copy_char(s[q])) ++q;
        out.append(s.data() + p + 1, q - p - 1);
        out += ' ';
        break;
      }
    }
  }
  guard.commit();
  return true;
}

bool convert_um(const DirectiveSet& set, char mark, std::string_view s, std::string& out) {
  if (s.empty()) return false;
  Rollback guard(out);
  NumberScan<Direction::ToMicrometres> numbers(s, mark);
  bool s_space_done = false;
  const std::size_t n = s.size();
  for (std::size_t p = 0; p < n; ++p) {
    const char c = s[p];
    switch (set.kind(static_cast<unsigned char>(c))) {
      case DirectiveKind::None:
        break;
      case DirectiveKind::Separator:
        out += c;
        break;
      case DirectiveKind::Divisible:
        out += c;
        numbers.append_for(p, out);
        break;
      case DirectiveKind::NonDivisible: {
        out += c;
        // Only the first character copied into an "S" token of the line gets
        // a blank behind it.
        const bool s_token = cp1251_lower(static_cast<unsigned char>(c)) == 's';
        auto copy = [&](char ch) {
          if (ch == ' ') return;
          out += ch;
          if (s_token && !s_space_done) {
            out += ' ';
            s_space_done = true;
          }
        };
        if (c == '-' || is_digit(c)) copy(c);
        std::size_t q = p + 1;
        while (q < n && is_copy_char(s[q])) copy(s[q++]);
        break;
      }
    }
  }
  cp1251_upper_in_place(out.data() + guard.start(), out.size() - guard.start());
  guard.commit();
  return out.size() > guard.start();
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
