#include "engine/report.h"

#include <algorithm>

#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/convert.h"
#include "engine/line_text.h"
#include "engine/number_text.h"
#include "engine/scan_rules.h"
#include "line_tokens.h"
#include "report_decimal.h"

namespace engine {

using namespace exact;

namespace {

using scan::copy_char;
using scan::is_digit;
using scan::is_gap;
using scan::is_letter;

// A number text of up to 15 characters holds at most 15 significant digits
// in the range where a double keeps 15 of them through one scaling, so its
// printed result is exact and not rounded.
constexpr std::size_t kSurelyExact = 15;

// A number text as the report weighs it: an optional sign, whole digits,
// a point and fraction digits, and whether anything stands behind them.
struct NumberShape {
  std::size_t sign = 0, whole = 0, fraction = 0;
  bool rest = false;
};

[[gnu::always_inline]] inline NumberShape shape_of(std::string_view text, char mark) {
  NumberShape s;
  const std::size_t n = text.size();
  s.sign = n > 0 && (scan::is_sign(text[0]) || scan::is_plus(text[0]));
  std::size_t i = s.sign;
  while (i < n && is_digit(text[i])) ++i;
  s.whole = i - s.sign;
  if (i < n && scan::is_point(mark, text[i])) {
    const std::size_t from = ++i;
    while (i < n && is_digit(text[i])) ++i;
    s.fraction = i - from;
  }
  s.rest = i != n;
  return s;
}

// Whether a number text lies within the quiet bounds: an optional "-",
// digits with at most one point, a digit among them, and no more
// characters, whole digits and fraction digits than the bounds hold. A mark
// with another meaning in a number (a digit, say) reads it otherwise: none
// is quiet then (plain_mark: is_plain_mark(mark)).
bool is_quiet(std::string_view text, const NumberShape& s, const QuietNumbers& quiet, bool plain_mark) {
  return plain_mark && text.size() <= quiet.length && !s.rest && (s.sign == 0 || scan::is_sign(text[0])) &&
         s.whole + s.fraction > 0 && s.whole <= quiet.whole && s.fraction <= quiet.fraction;
}

// Whether a number text gives, to millimetres, a whole value other than
// zero: its value divided by 10^places is a whole number, so every fraction
// digit and the last `places` whole digits are 0 and another whole digit
// is not. The printed result says the same where it is exact
// (kSurelyExact) and the mark plain.
bool gives_whole_value(std::string_view text, const NumberShape& s, int places) {
  const auto p = static_cast<std::size_t>(places);
  if (s.rest || s.whole <= p || text[s.sign + s.whole - 1] != '0') return false;
  const std::string_view whole = text.substr(s.sign, s.whole);
  const auto zeros = [](std::string_view t) { return t.find_first_not_of('0') == std::string_view::npos; };
  return zeros(whole.substr(s.whole - p)) && !zeros(whole.substr(0, s.whole - p)) &&
         (s.fraction == 0 || zeros(text.substr(s.sign + s.whole + 1)));
}

// Whether a printed millimetre value is a whole one other than zero
// written without a point.
bool whole_without_point(std::string_view printed, char mark) {
  return printed != "0" && printed.find(mark) == std::string_view::npos && printed.find('E') == std::string_view::npos;
}

}  // namespace

LineReading::LineReading(Direction direction, const DirectiveSet& set, char mark, NumberStyle style,
                         bool keep_other)
    : direction_(direction),
      set_(set),
      mark_(mark),
      style_(style),
      keep_other_(keep_other),
      quiet_(quiet_numbers(direction, style)),
      plain_mark_(is_plain_mark(mark)) {}

LineReading::LineReading(const Rules& rules, bool keep_other)
    : LineReading(rules.direction(), rules.set(), rules.mark(), rules.style(), keep_other) {}

void LineReading::take_comments(std::string_view line) { code_ = line_code(line, comments_, code_text_); }

void LineReading::read(std::string_view line) {
  if (keep_other_) return read_kept<true>(line);
  take_comments(line);
  code_fates_.assign(code_.size(), Fate::Other);
  numbers_.clear();
  mark_scans<true>();
  // Most lines drop nothing but blanks: tell them in one pass.
  has_findings_ = !comments_.empty();
  for (std::size_t i = 0; i < code_.size() && !has_findings_; ++i) {
    if (code_fates_[i] != Fate::Other) continue;
    if (is_gap(code_[i])) {
      code_fates_[i] = Fate::Blank;
    } else {
      has_findings_ = true;
    }
  }
  has_findings_ = weigh_numbers() || has_findings_;
  if (has_findings_) mark_dropped();
  if (comments_.empty()) return;
  // The fates of the line: its comments', then the code's where the code stands.
  fates_.assign(line.size(), Fate::Comment);
  std::size_t from = 0, at = 0;
  auto copy_code = [&](std::size_t up_to) {
    for (; from < up_to; ++from) fates_[from] = code_fates_[at++];
  };
  for (const Span& c : comments_) {
    copy_code(c.begin);
    from = c.end;
  }
  copy_code(line.size());
}

void LineReading::read_numbers(std::string_view line) {
  if (keep_other_) return read_kept<false>(line);
  take_comments(line);
  numbers_.clear();
  mark_scans<false>();
}

// The converters' tokens of the code (line_tokens.h), and what each
// directive's scan takes. Characters no scan takes stay Other for now.
template <bool kFates, Direction D>
void LineReading::mark_scans() {
  const std::string_view line = code_;
  auto carry = [&](std::size_t b, std::size_t e) {
    if constexpr (kFates)
      std::fill(code_fates_.begin() + static_cast<std::ptrdiff_t>(b),
                code_fates_.begin() + static_cast<std::ptrdiff_t>(e), Fate::Carried);
  };
  LineTokens<D> tokens(set_, mark_, line);
  for (LineToken t; tokens.next(t);) {
    carry(t.at, t.at + 1);
    if (t.kind == DirectiveKind::Divisible) {
      if (t.begin == t.end) continue;
      carry(t.begin, t.end);
      // Right behind its directive when only blanks stand between them, and
      // one "+", the sign of a number without one, which the result leaves
      // out as it leaves out the blanks.
      std::size_t plus = t.begin;
      bool further = false;
      for (std::size_t i = t.at + 1; i < t.begin && !further; ++i) {
        if (scan::is_plus(line[i]) && plus == t.begin)
          plus = i;
        else
          further = !scan::is_gap(line[i]);
      }
      if (plus != t.begin && scan::is_sign(line[t.begin])) further = true;  // "X+-5": two signs
      if (!further && plus != t.begin) carry(plus, plus + 1);
      numbers_.push_back({t.at, t.begin, t.end, further});
    } else if (t.kind == DirectiveKind::NonDivisible) {
      // The run of copied characters behind the directive; to micrometres
      // its spaces are passed over, not copied.
      for (std::size_t q = t.begin; q < t.end; ++q)
        if (D == Direction::ToMillimetres || !scan::is_blank(line[q])) carry(q, q + 1);
    }
  }
}

template <bool kFates>
void LineReading::mark_scans() {
  if (direction_ == Direction::ToMillimetres)
    mark_scans<kFates, Direction::ToMillimetres>();
  else
    mark_scans<kFates, Direction::ToMicrometres>();
}

// The reading of the conversion that keeps every other byte: the
// directives outside comments, each with the number right behind it or
// without one.
template <bool kFates>
void LineReading::read_kept(std::string_view line) {
  code_ = line;
  if (std::any_of(line.begin(), line.end(), scan::is_comment_start))
    comment_spans(line, comments_);
  else
    comments_.clear();
  numbers_.clear();
  gapless_.clear();
  not_numbers_.clear();
  if constexpr (kFates) code_fates_.assign(line.size(), Fate::Carried);
  std::size_t next_comment = 0;
  for (std::size_t p = 0; p < line.size(); ++p) {
    if (next_comment < comments_.size() && p == comments_[next_comment].begin) {
      const Span c = comments_[next_comment++];
      if constexpr (kFates)
        std::fill(code_fates_.begin() + static_cast<std::ptrdiff_t>(c.begin),
                  code_fates_.begin() + static_cast<std::ptrdiff_t>(c.end), Fate::Comment);
      p = c.end - 1;
      continue;
    }
    if (set_.kind(static_cast<unsigned char>(line[p])) != DirectiveKind::Divisible) continue;
    if (scan::in_word(line.data(), line.data() + p, is_letter)) continue;  // a letter of a word
    const scan::Run run = scan::kept_number(line, p, mark_);
    if (run.end == run.begin) {
      not_numbers_.push_back(p);
      continue;
    }
    numbers_.push_back({p, run.begin, run.end, false, run.gaps});
    if (run.gaps) {
      std::string text;
      gapless_.emplace_back(scan::kept_number_text(line, run, text));
    }
    p = run.end - 1;
  }
  if constexpr (kFates) {
    has_findings_ = weigh_numbers() || !not_numbers_.empty();
  }
}

std::string_view LineReading::gapless_text(const Number& n) const {
  std::size_t k = 0;
  for (const Number& m : numbers_) {
    if (m.begin == n.begin) break;
    if (m.gaps) ++k;
  }
  return gapless_[k];
}

// Whether a number is taken from further on or lies outside the quiet
// bounds, so that its printed result must be checked; counts the whole
// values written without a point on the way.
bool LineReading::weigh_numbers() {
  whole_values_ = 0;
  const bool counts = direction_ == Direction::ToMillimetres && !style_.point;
  bool loud = false;
  for (const Number& num : numbers_) {
    const std::string_view text = text_of(num);
    const NumberShape shape = shape_of(text, mark_);
    loud = loud || num.further || num.gaps || !is_quiet(text, shape, quiet_, plain_mark_);
    if (!counts) continue;
    if (text.size() <= kSurelyExact && plain_mark_) {
      whole_values_ += gives_whole_value(text, shape, style_.places);
      continue;
    }
    try {
      whole_values_ += whole_without_point(scale_number_run(text, direction_, mark_, style_), mark_);
    } catch (const EngineError&) {
      // The conversion stops at this line with its own message.
    }
  }
  return loud;
}

// Names every character of the code no scan took: a fraction or point cut
// behind a number, a "/" that starts the block, a letter with its number,
// blanks, and the rest.
void LineReading::mark_dropped() {
  const std::string_view line = code_;
  const std::size_t n = line.size();
  std::vector<Fate>& fates = code_fates_;
  // Blanks marked before are dropped characters like any other here.
  for (Fate& f : fates) {
    if (f == Fate::Blank) f = Fate::Other;
  }
  for (const Number& num : numbers_) {
    std::size_t e = num.end;
    if (e >= n || !scan::is_point(mark_, line[e]) || fates[e] != Fate::Other) continue;
    const bool digit_behind = e + 1 < n && is_digit(line[e + 1]) && fates[e + 1] == Fate::Other;
    // To millimetres a point with no digit behind it is cut as well: the
    // value was written in millimetres.
    if (!digit_behind && direction_ == Direction::ToMicrometres) continue;
    fates[e++] = Fate::Fraction;
    while (e < n && is_digit(line[e]) && fates[e] == Fate::Other) fates[e++] = Fate::Fraction;
  }
  std::size_t first = 0;
  while (first < n && is_gap(line[first])) ++first;
  if (first < n && scan::is_block_skip(line[first]) && fates[first] == Fate::Other) fates[first] = Fate::BlockSkip;
  for (std::size_t i = 0; i < n; ++i) {
    if (fates[i] != Fate::Other) continue;
    const char c = line[i];
    if (is_gap(c)) {
      fates[i] = Fate::Blank;
    } else if (is_letter(static_cast<unsigned char>(c))) {
      fates[i] = Fate::Letter;
      while (i + 1 < n && fates[i + 1] == Fate::Other &&
             (is_digit(line[i + 1]) || scan::is_sign(line[i + 1]) || scan::is_plus(line[i + 1]) ||
              scan::is_point(mark_, line[i + 1])))
        fates[++i] = Fate::Letter;
    }
  }
}

namespace {

// Whether a printed number is in the exponent form, which no controller reads.
bool in_exponent_form(std::string_view printed, char mark) {
  return mark != 'E' && printed.find('E') != std::string_view::npos;
}

std::string_view span(const LineReading& reading, const LineReading::Number& n) { return reading.text_of(n); }

void add(std::vector<Finding>& out, Finding::Kind kind, long long line, std::string_view text,
         std::string result = {}, unsigned char letter = 0) {
  out.push_back(Finding{kind, line, letter, std::string(text), std::move(result)});
}

}  // namespace

namespace {

// What was dropped of the line: its comments, then the runs of the code's
// dropped characters.
void report_dropped(const LineReading& reading, std::string_view line, long long line_number,
                    std::vector<Finding>& out) {
  using K = Finding::Kind;
  for (const Span& c : reading.comments()) add(out, K::Comment, line_number, line.substr(c.begin, c.end - c.begin));
  const std::string_view code = reading.code();
  const std::vector<Fate>& fates = reading.code_fates();
  const std::size_t n = code.size();
  for (std::size_t i = 0; i < n;) {
    const Fate f = fates[i];
    std::size_t j = i + 1;
    if (f == Fate::Letter || f == Fate::Other || f == Fate::Fraction) {
      // A letter's run ends where the next letter starts.
      while (j < n && fates[j] == f && !(f == Fate::Letter && is_letter(static_cast<unsigned char>(code[j])))) ++j;
    }
    if (f == Fate::Letter)
      add(out, K::DroppedLetter, line_number, code.substr(i, j - i), {},
          cp1251_upper(static_cast<unsigned char>(code[i])));
    else if (f == Fate::Other)
      add(out, K::DroppedOther, line_number, code.substr(i, j - i));
    else if (f == Fate::BlockSkip)
      add(out, K::BlockSkip, line_number, code.substr(i, 1));
    i = j;
  }
}

// Each number's printed result, once for the directives that take it in a row.
class Printed {
 public:
  explicit Printed(const LineReading& reading) : reading_(reading) {}
  // The printed result of num, or null where the conversion stops at it
  // with its own message.
  const std::string* of(const LineReading::Number& num) {
    if (for_ != num.begin) {
      for_ = num.begin;
      try {
        text_ = scale_number_run(span(reading_, num), reading_.direction(), reading_.mark(), reading_.style());
        ok_ = true;
      } catch (const EngineError&) {
        ok_ = false;
      }
    }
    return ok_ ? &text_ : nullptr;
  }

 private:
  const LineReading& reading_;
  std::size_t for_ = std::string_view::npos;
  bool ok_ = false;
  std::string text_;
};

// What the line's numbers lost: a number taken from further on, a fraction
// cut, a rounded or inexact result, a result in the exponent form, a
// fraction of an increment.
void report_numbers(const LineReading& reading, long long line_number, std::vector<Finding>& out) {
  using K = Finding::Kind;
  const std::string_view code = reading.code();
  const std::vector<Fate>& fates = reading.code_fates();
  const std::size_t n = code.size();
  const Direction d = reading.direction();
  const char mark = reading.mark();
  const QuietNumbers quiet = quiet_numbers(d, reading.style());
  Printed printed(reading);
  std::size_t previous = n, fraction_told = n;
  for (const auto& num : reading.numbers()) {
    if (const std::string* p = num.further ? printed.of(num) : nullptr) {
      const auto directive = static_cast<unsigned char>(code[num.directive]);
      const char shown = static_cast<char>(d == Direction::ToMicrometres ? cp1251_upper(directive) : directive);
      add(out, K::FurtherNumber, line_number, code.substr(num.directive, num.end - num.directive), shown + *p);
    }
    // Directives in a row that take one number ("XY10") are told once.
    if (num.begin == previous) continue;
    previous = num.begin;
    const std::string_view text = span(reading, num);
    // A fraction is told once, with the longest number that stands before it.
    const bool fraction = num.end < n && fates[num.end] == Fate::Fraction && num.end != fraction_told;
    if (fraction) fraction_told = num.end;
    if (!fraction && is_quiet(text, shape_of(text, mark), quiet, is_plain_mark(mark))) continue;
    const std::string* p = printed.of(num);
    if (p == nullptr) continue;
    if (fraction) {
      std::size_t e = num.end;
      while (e < n && fates[e] == Fate::Fraction) ++e;
      add(out, K::FractionCut, line_number, code.substr(num.begin, e - num.begin), *p);
    }
    const Decimal got = decimal_of(*p, mark);
    if (text.size() > kSurelyExact) {
      const Decimal v = scaled(text, d, mark, reading.style().places);
      if (got.digits.size() < v.digits.size()) add(out, K::Rounded, line_number, text, *p);
      if (!is_exact(v, got)) add(out, K::Inexact, line_number, text, *p);
    }
    if (in_exponent_form(*p, mark)) add(out, K::ExponentForm, line_number, text, *p);
    if (d == Direction::ToMicrometres && got.exp < 0) add(out, K::IncrementFraction, line_number, text, *p);
  }
}

// The directives that found no number, each with what stands behind it up
// to a blank, a letter, a comment or the line's end ("X#100", "X[#1+2]"),
// or the word it starts with the digits behind it ("IF", "XY10").
void report_not_numbers(const LineReading& reading, long long line_number, std::vector<Finding>& out) {
  const std::string_view code = reading.code();
  auto of_word = [&](std::size_t e) { return is_letter(static_cast<unsigned char>(code[e])) || scan::joins_words(code[e]); };
  auto in_word = [&](std::size_t e) { return of_word(e) || is_digit(code[e]); };
  for (const std::size_t p : reading.not_numbers()) {
    std::size_t e = p + 1;
    const bool word = e < code.size() && of_word(e);
    while (e < code.size() && !is_gap(code[e]) && !scan::is_comment_start(code[e]) &&
           (word ? in_word(e) : !is_letter(static_cast<unsigned char>(code[e]))))
      ++e;
    add(out, Finding::Kind::NotANumber, line_number, code.substr(p, e - p));
  }
}

// The numbers read with the blanks inside them ("X 1 2" as X12), each
// with what it gave.
void report_blanks_inside(const LineReading& reading, long long line_number, std::vector<Finding>& out) {
  Printed printed(reading);
  for (const auto& num : reading.numbers()) {
    if (!num.gaps) continue;
    const std::string* p = printed.of(num);
    add(out, Finding::Kind::BlankInNumber, line_number, reading.code().substr(num.begin, num.end - num.begin),
        p != nullptr ? *p : std::string());
  }
}

}  // namespace

void report_line(const LineReading& reading, std::string_view line, long long line_number, bool cut,
                 std::vector<Finding>& out) {
  if (cut) add(out, Finding::Kind::LineCut, line_number, "");
  if (!reading.has_findings()) return;
  if (reading.keep_other()) {
    report_not_numbers(reading, line_number, out);
    report_blanks_inside(reading, line_number, out);
  } else {
    report_dropped(reading, line, line_number, out);
  }
  report_numbers(reading, line_number, out);
}

namespace {
Direction opposite(Direction d) {
  return d == Direction::ToMillimetres ? Direction::ToMicrometres : Direction::ToMillimetres;
}
}  // namespace

// The way back scales by the same increments; it is not checked for points.
RoundTrip::RoundTrip(Direction direction, const DirectiveSet& set, char mark, NumberStyle style, bool keep_other)
    : source_(direction, set, mark, style, keep_other),
      back_(direction, set, mark, style, keep_other),
      kept_back_(opposite(direction), set, mark, NumberStyle{style.places, false}) {}

RoundTrip::RoundTrip(const Rules& rules, bool keep_other)
    : RoundTrip(rules.direction(), rules.set(), rules.mark(), rules.style(), keep_other) {}

QuietNumbers quiet_numbers(Direction direction, NumberStyle style) {
  // To millimetres up to 15 whole digits give an exact result in the fixed
  // form, from 10^-places up; a fraction digit can give less than the
  // 0,0001 the fixed form reaches (with --keep-other, "X0.05" gives 5E-5).
  if (direction == Direction::ToMillimetres) return {kSurelyExact, kSurelyExact, 0};
  // To micrometres at most 15 - places whole digits keep the result below
  // 10^15, in the fixed form. A number with more fraction digits than
  // places may be no whole number of increments: a fraction of one, which
  // an increment controller cannot take and the reading of the way back
  // does not bring back.
  const auto places = static_cast<std::size_t>(style.places);
  return {kSurelyExact, kSurelyExact - places, places};
}

void RoundTrip::check(std::string_view line, std::string_view result, long long line_number,
                      std::vector<Finding>& out) {
  const Direction back = opposite(source_.direction());
  source_.read_numbers(line);
  if (source_.numbers().empty()) return;
  back_text_.clear();
  try {
    if (source_.keep_other())
      kept_back_.line(result, back_text_);
    else
      convert_line(back, source_.set(), source_.mark(), result.substr(0, std::min(result.size(), kMaxLineRead)),
                   back_text_, kept_back_.style());
  } catch (const EngineError& e) {
    for (const auto& num : source_.numbers())
      add(out, Finding::Kind::RoundTrip, line_number, span(source_, num), e.what());
    return;
  }
  back_.read_numbers(back_text_);
  const auto& a = source_.numbers();
  const auto& b = back_.numbers();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string_view text = span(source_, a[i]);
    if (i >= b.size()) {
      add(out, Finding::Kind::RoundTrip, line_number, text, "");
      continue;
    }
    const std::string_view came_back = span(back_, b[i]);
    const char mark = source_.mark();
    if (text != came_back && !(rounded(decimal_of(text, mark)) == rounded(decimal_of(came_back, mark))))
      add(out, Finding::Kind::RoundTrip, line_number, text, std::string(came_back));
  }
}

}  // namespace engine
