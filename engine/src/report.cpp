#include "engine/report.h"

#include <algorithm>

#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/convert.h"
#include "engine/line_text.h"
#include "engine/number_text.h"
#include "engine/scan_rules.h"

namespace engine {
namespace {

using scan::copy_char;
using scan::is_digit;
bool is_letter(unsigned char c) { return cp1251_lower(c) != cp1251_upper(c); }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

LineReading::LineReading(Direction direction, const DirectiveSet& set, char mark)
    : direction_(direction), set_(set), mark_(mark) {
  runs_hold_no_directive_ = true;
  for (const char c : std::string_view("0123456789-, ")) {
    if (set.kind(static_cast<unsigned char>(c)) != DirectiveKind::None) runs_hold_no_directive_ = false;
  }
  if (set.kind(static_cast<unsigned char>(mark)) != DirectiveKind::None) runs_hold_no_directive_ = false;
}

void LineReading::read(std::string_view line) {
  fates_.assign(line.size(), Fate::Other);
  numbers_.clear();
  comments_.clear();
  mark_scans<true>(line);
  // Most lines drop nothing but blanks: tell them in one pass.
  has_findings_ = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (fates_[i] != Fate::Other) continue;
    if (is_blank(line[i])) {
      fates_[i] = Fate::Blank;
    } else {
      has_findings_ = true;
      break;
    }
  }
  for (const Number& num : numbers_) has_findings_ = has_findings_ || num.end - num.begin > 15;
  if (has_findings_) mark_dropped(line);
}

void LineReading::read_numbers(std::string_view line) {
  numbers_.clear();
  mark_scans<false>(line);
}

// The converters' walk: each directive character in turn, and what its scan
// takes. Characters no scan takes stay Other for now.
template <bool kFates>
void LineReading::mark_scans(std::string_view line) {
  const std::size_t n = line.size();
  auto carry = [&](std::size_t b, std::size_t e) {
    if constexpr (kFates)
      std::fill(fates_.begin() + static_cast<std::ptrdiff_t>(b), fates_.begin() + static_cast<std::ptrdiff_t>(e),
                Fate::Carried);
  };
  for (std::size_t p = 0; p < n; ++p) {
    const DirectiveKind kind = set_.kind(static_cast<unsigned char>(line[p]));
    if (kind == DirectiveKind::None) continue;
    carry(p, p + 1);
    if (kind == DirectiveKind::Divisible) {
      // The first character a number may start with, then the run: to
      // millimetres a "-" or digit and digits after it, to micrometres the
      // whole run of ",", the mark, "-" and digits.
      std::size_t b = p;
      while (b < n && !scan::number_start(direction_, mark_, line[b])) ++b;
      if (b == n) continue;
      std::size_t e = b + 1;
      while (e < n && scan::number_continuation(direction_, mark_, line[e]))
        ++e;
      carry(b, e);
      numbers_.push_back({b, e});
      if (runs_hold_no_directive_ && b == p + 1) p = e - 1;
    } else if (kind == DirectiveKind::NonDivisible) {
      // The run of spaces, "-" and digits from the directive on; to
      // micrometres its spaces are passed over, not copied.
      std::size_t q = p;
      for (; q < n; ++q) {
        const char c = line[q];
        if (copy_char(c) && (direction_ == Direction::ToMillimetres || c != ' ')) carry(q, q + 1);
        if (q + 1 >= n || !copy_char(line[q + 1])) break;
      }
      if (runs_hold_no_directive_) p = q;
    }
  }
}

// Names every character no scan took: comments first, then a fraction cut
// behind a number, a letter with its number, blanks, and the rest.
void LineReading::mark_dropped(std::string_view line) {
  const std::size_t n = line.size();
  for (const Span& c : comment_spans(line)) comments_.push_back({c.begin, c.end});
  for (const Number& c : comments_) {
    for (std::size_t i = c.begin; i < c.end; ++i)
      if (fates_[i] != Fate::Carried) fates_[i] = Fate::Comment;
  }
  // Blanks marked before are dropped characters like any other here.
  for (Fate& f : fates_) {
    if (f == Fate::Blank) f = Fate::Other;
  }
  for (const Number& num : numbers_) {
    std::size_t e = num.end;
    const char c = e < n ? line[e] : '\0';
    if ((c == '.' || c == ',' || c == mark_) && fates_[e] == Fate::Other && e + 1 < n && is_digit(line[e + 1]) &&
        fates_[e + 1] == Fate::Other) {
      fates_[e++] = Fate::Fraction;
      while (e < n && is_digit(line[e]) && fates_[e] == Fate::Other) fates_[e++] = Fate::Fraction;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (fates_[i] != Fate::Other) continue;
    const char c = line[i];
    if (is_blank(c)) {
      fates_[i] = Fate::Blank;
    } else if (is_letter(static_cast<unsigned char>(c))) {
      fates_[i] = Fate::Letter;
      while (i + 1 < n && fates_[i + 1] == Fate::Other &&
             (is_digit(line[i + 1]) || line[i + 1] == '-' || line[i + 1] == '+' || line[i + 1] == '.' ||
              line[i + 1] == ',' || line[i + 1] == mark_))
        fates_[++i] = Fate::Letter;
    }
  }
}

namespace {

// A decimal number as digits and a power of ten: value = digits * 10^exp,
// digits without leading or trailing zeros; zero has no digits.
struct Decimal {
  bool negative = false;
  std::string digits;
  long exp = 0;
  bool operator==(const Decimal&) const = default;
};

void normalise(Decimal& d) {
  const std::size_t first = d.digits.find_first_not_of('0');
  if (first == std::string::npos) {
    d = Decimal{};
    return;
  }
  d.digits.erase(0, first);
  const std::size_t last = d.digits.find_last_not_of('0');
  d.exp += static_cast<long>(d.digits.size() - last - 1);
  d.digits.resize(last + 1);
}

// Reads a sign, digits with at most one mark, and an optional exponent.
Decimal decimal_of(std::string_view t, char mark) {
  Decimal d;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) d.negative = t[i++] == '-';
  bool after_mark = false;
  for (; i < t.size(); ++i) {
    if (is_digit(t[i])) {
      d.digits += t[i];
      if (after_mark) --d.exp;
    } else if (t[i] == mark && !after_mark) {
      after_mark = true;
    } else {
      break;
    }
  }
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    long e = 0;
    bool neg = false;
    if (++i < t.size() && (t[i] == '-' || t[i] == '+')) neg = t[i++] == '-';
    for (; i < t.size() && is_digit(t[i]) && e < 100000; ++i) e = e * 10 + (t[i] - '0');
    d.exp += neg ? -e : e;
  }
  normalise(d);
  return d;
}

constexpr std::size_t kDigits = 15;

// Whether the digits past the 15th are exactly one half: then both
// neighbours are as near, and either is a right rounding.
bool is_tie(const Decimal& d) {
  return d.digits.size() == kDigits + 1 && d.digits[kDigits] == '5';
}

// Rounded to 15 significant digits, halves away from zero (up) or towards
// it (!up) when the rest is exactly a half.
Decimal rounded(Decimal d, bool half_up = true) {
  if (d.digits.size() <= kDigits) return d;
  const bool up = d.digits[kDigits] > '5' || (d.digits[kDigits] == '5' && (half_up || !is_tie(d)));
  d.exp += static_cast<long>(d.digits.size() - kDigits);
  d.digits.resize(kDigits);
  if (up) {
    std::size_t i = kDigits;
    while (i > 0 && d.digits[i - 1] == '9') d.digits[--i] = '0';
    if (i == 0) d.digits.insert(0, 1, '1');
    else ++d.digits[i - 1];
  }
  normalise(d);
  return d;
}

// Whether printed is the source number's value scaled as a decimal and
// rounded to 15 significant digits (an exact half may go either way).
bool is_exact(std::string_view number, Direction d, std::string_view printed, char mark) {
  Decimal v = decimal_of(number, d == Direction::ToMicrometres ? mark : ',');
  if (!v.digits.empty()) v.exp += d == Direction::ToMillimetres ? -3 : 3;
  const Decimal got = decimal_of(printed, mark);
  return got == rounded(v) || (is_tie(v) && got == rounded(v, false));
}

// A number text of up to 15 characters holds at most 15 significant digits
// in the range where a double keeps 15 of them through one scaling, so its
// printed result is exact: the long path is needed for longer texts only.
constexpr std::size_t kSurelyExact = 15;

std::string_view span(std::string_view line, const LineReading::Number& n) {
  return line.substr(n.begin, n.end - n.begin);
}

void add(std::vector<Finding>& out, Finding::Kind kind, long long line, std::string_view text,
         std::string result = {}, unsigned char letter = 0) {
  out.push_back(Finding{kind, line, letter, std::string(text), std::move(result)});
}

}  // namespace

void report_line(const LineReading& reading, std::string_view line, long long line_number, bool cut,
                 std::vector<Finding>& out) {
  using K = Finding::Kind;
  if (cut) add(out, K::LineCut, line_number, "");
  if (!reading.has_findings()) return;
  const std::vector<Fate>& fates = reading.fates();
  const std::size_t n = line.size();
  for (const auto& c : reading.comments()) {
    std::string read_in_it;
    bool dropped = false;
    for (std::size_t i = c.begin; i < c.end; ++i) {
      if (fates[i] == Fate::Carried) read_in_it += line[i];
      else dropped = true;
    }
    if (dropped) add(out, K::Comment, line_number, span(line, c));
    if (!read_in_it.empty()) add(out, K::CommentCommands, line_number, span(line, c), read_in_it);
  }
  for (std::size_t i = 0; i < n;) {
    const Fate f = fates[i];
    std::size_t j = i + 1;
    if (f == Fate::Letter || f == Fate::Other || f == Fate::Fraction) {
      // A letter's run ends where the next letter starts.
      while (j < n && fates[j] == f && !(f == Fate::Letter && is_letter(static_cast<unsigned char>(line[j])))) ++j;
    }
    if (f == Fate::Letter)
      add(out, K::DroppedLetter, line_number, line.substr(i, j - i), {}, cp1251_upper(static_cast<unsigned char>(line[i])));
    else if (f == Fate::Other)
      add(out, K::DroppedOther, line_number, line.substr(i, j - i));
    i = j;
  }
  std::size_t previous = n, fraction_told = n;
  for (const auto& num : reading.numbers()) {
    // Directives in a row that take one number ("XY10") are told once.
    if (num.begin == previous) continue;
    previous = num.begin;
    const std::string_view text = span(line, num);
    // A fraction is told once, with the longest number that stands before it.
    const bool fraction = num.end < n && fates[num.end] == Fate::Fraction && num.end != fraction_told;
    if (fraction) fraction_told = num.end;
    if (!fraction && text.size() <= kSurelyExact) continue;
    std::string printed;
    try {
      printed = scale_number_text(text, reading.direction(), reading.mark());
    } catch (const EngineError&) {
      continue;  // the conversion stops at this number with its own message
    }
    if (fraction) {
      std::size_t e = num.end;
      while (e < n && fates[e] == Fate::Fraction) ++e;
      add(out, K::FractionCut, line_number, line.substr(num.begin, e - num.begin), printed);
    }
    if (!is_exact(text, reading.direction(), printed, reading.mark()))
      add(out, K::Inexact, line_number, text, printed);
  }
}

void RoundTrip::check(std::string_view line, std::string_view result, long long line_number,
                      std::vector<Finding>& out) {
  const Direction back = source_.direction() == Direction::ToMillimetres ? Direction::ToMicrometres
                                                                          : Direction::ToMillimetres;
  source_.read_numbers(line);
  if (source_.numbers().empty()) return;
  back_text_.clear();
  try {
    convert_line(back, source_.set(), source_.mark(), result.substr(0, std::min(result.size(), kMaxLineRead)),
                 back_text_);
  } catch (const EngineError& e) {
    for (const auto& num : source_.numbers()) add(out, Finding::Kind::RoundTrip, line_number, span(line, num), e.what());
    return;
  }
  back_.read_numbers(back_text_);
  const auto& a = source_.numbers();
  const auto& b = back_.numbers();
  for (std::size_t i = 0; i < a.size(); ++i) {
    const std::string_view text = span(line, a[i]);
    if (i >= b.size()) {
      add(out, Finding::Kind::RoundTrip, line_number, text, "");
      continue;
    }
    const std::string_view came_back = span(back_text_, b[i]);
    const char mark = source_.mark();
    if (text != came_back && !(rounded(decimal_of(text, mark)) == rounded(decimal_of(came_back, mark))))
      add(out, Finding::Kind::RoundTrip, line_number, text, std::string(came_back));
  }
}

}  // namespace engine
