// The one reading of a line by the conversion rules: its code (the line
// with its comments taken out), then each directive of the code in turn
// with what its scan takes. The line converter writes its result from these
// tokens and the report tells from the same tokens what became of every
// character, so that the two cannot read a line differently.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "engine/basics.h"
#include "engine/comments.h"
#include "engine/directives.h"
#include "engine/scan_rules.h"

namespace engine {

// The code of a line: the line itself when it holds no comment, else the
// line without its comments (their spans in comments, the code's bytes in
// storage), so that the letters of a comment are never read.
inline std::string_view line_code(std::string_view line, std::vector<Span>& comments, std::string& storage) {
  if (std::none_of(line.begin(), line.end(), scan::is_comment_start)) {
    comments.clear();
    return line;
  }
  comment_spans(line, comments);
  without_comments(line, comments, storage);
  return storage;
}

// One directive of the code and what its scan takes.
struct LineToken {
  DirectiveKind kind;  // Separator, Divisible or NonDivisible
  std::size_t at;      // the directive, in the code
  // Divisible: the number it takes, code[begin, end): from the first
  // character at or after the directive that may start a number, the run
  // of number characters; begin == end == code.size() when there is none.
  // NonDivisible: the run of copy characters behind the directive,
  // code[at + 1, end). Separator: the directive alone, [at, at + 1).
  std::size_t begin, end;
  // Divisible: the directive before took this same number ("XY10"), and
  // its reading holds. NonDivisible: the directive is itself a copy
  // character, which the result writes once more to millimetres.
  bool again;
};

// The tokens of a code, in order. Directives standing before the same
// number take it again, so the last number search is kept: the scan moves
// forward only, which keeps a line linear in time. Where no character of a
// run is a directive (DirectiveSet::runs_hold_directive), the scan goes on
// behind a run that stands right behind its directive instead of matching
// the run's characters again.
template <Direction D>
class LineTokens {
 public:
  LineTokens(const DirectiveSet& set, char mark, std::string_view code)
      : set_(set), s_(code), mark_(mark), skip_runs_(!set.runs_hold_directive(mark)) {}

  // The next token, or false at the code's end.
  [[gnu::always_inline]] bool next(LineToken& t) {
    const std::size_t n = s_.size();
    for (; p_ < n; ++p_) {
      const DirectiveKind kind = set_.kind(static_cast<unsigned char>(s_[p_]));
      if (kind == DirectiveKind::None) continue;  // the common case
      t.kind = kind;
      t.at = p_;
      if (kind == DirectiveKind::Divisible) {
        take_number(t);
      } else if (kind == DirectiveKind::NonDivisible) {
        take_copied(t);
      } else {
        t.begin = p_;
        t.end = p_ + 1;
        t.again = false;
        ++p_;
      }
      return true;
    }
    return false;
  }

 private:
  void take_number(LineToken& t) {
    const std::size_t n = s_.size();
    t.again = searched_ && p_ <= start_;
    if (!t.again) {
      searched_ = true;
      start_ = p_;
      while (start_ < n && !scan::number_start(D, mark_, s_[start_])) ++start_;
      stop_ = start_;
      if (start_ < n) {
        stop_ = start_ + 1;
        while (stop_ < n && scan::number_continuation(D, mark_, s_[stop_])) ++stop_;
      }
    }
    t.begin = start_;
    t.end = stop_;
    p_ = skip_runs_ && start_ == p_ + 1 ? stop_ : p_ + 1;
  }

  void take_copied(LineToken& t) {
    const std::size_t n = s_.size();
    t.again = scan::copies(s_, p_, mark_);
    std::size_t e = p_ + 1;
    while (e < n && scan::copies(s_, e, mark_)) ++e;
    t.begin = p_ + 1;
    t.end = e;
    p_ = skip_runs_ ? e : p_ + 1;
  }

  const DirectiveSet& set_;
  std::string_view s_;
  char mark_;
  bool skip_runs_;
  std::size_t p_ = 0;
  bool searched_ = false;
  std::size_t start_ = 0, stop_ = 0;  // the last number found
};

}  // namespace engine
