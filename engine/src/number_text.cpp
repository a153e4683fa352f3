#include "engine/number_text.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace engine {

char DecimalMark = '.';

namespace {
std::string number_text_message(std::string_view text) {
  std::string message;
  message.reserve(text.size() + 40);
  message += '\'';
  message.append(text);
  message += "' is not a valid floating point value";
  return message;
}
}  // namespace

NumberTextError::NumberTextError(std::string_view text) : EngineError(number_text_message(text)) {}

FloatOverflowError::FloatOverflowError() : EngineError("Floating point overflow") {}

namespace {
std::string exponent_form_message(std::string_view text, std::string_view printed) {
  std::string message = "'";
  message.append(text);
  message += "' gives ";
  message.append(printed);
  message += ": the exponent form, which controllers that need a point do not read";
  return message;
}
}  // namespace

ExponentFormError::ExponentFormError(std::string_view text, std::string_view printed)
    : EngineError(exponent_form_message(text, printed)) {}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

locale_t c_locale() {
  static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

// Significant digits (no leading zero, no trailing zero) and the exponent E
// with |value| = 0.d1d2...dn * 10^E.
struct Digits {
  char d[18];
  int count;
  int exponent;
};

// Reduces a double's magnitude to at most 15 significant digits: its leading
// 18 digits rounded to nearest (ties to even), then rounded by the 16th digit
// alone, halves away from zero.
Digits reduce_to_15(double magnitude) {
  char buf[40];
  // d.ddddddddddddddddde[+-]XX : 18 significant digits, correctly rounded.
  auto res = std::to_chars(buf, buf + sizeof buf, magnitude, std::chars_format::scientific, 17);
  *res.ptr = '\0';
  Digits out{};
  char digits18[18];
  digits18[0] = buf[0];
  std::memcpy(digits18 + 1, buf + 2, 17);
  int exp10 = std::atoi(buf + 20);  // after "d." + 17 digits + "e"
  out.exponent = exp10 + 1;
  std::memcpy(out.d, digits18, 15);
  if (digits18[15] >= '5') {
    int i = 14;
    while (i >= 0 && out.d[i] == '9') out.d[i--] = '0';
    if (i >= 0) {
      ++out.d[i];
    } else {
      out.d[0] = '1';
      std::memset(out.d + 1, '0', 14);
      ++out.exponent;
    }
  }
  out.count = 15;
  while (out.count > 1 && out.d[out.count - 1] == '0') --out.count;
  return out;
}

std::size_t format_digits(const Digits& g, bool negative, char mark, char* buf) {
  char* p = buf;
  if (negative) *p++ = '-';
  const int e = g.exponent;
  if (e >= -3 && e <= 15) {
    if (e >= 1) {
      for (int i = 0; i < e; ++i) *p++ = i < g.count ? g.d[i] : '0';
      if (g.count > e) {
        *p++ = mark;
        for (int i = e; i < g.count; ++i) *p++ = g.d[i];
      }
    } else {
      *p++ = '0';
      *p++ = mark;
      for (int i = 0; i < -e; ++i) *p++ = '0';
      for (int i = 0; i < g.count; ++i) *p++ = g.d[i];
    }
  } else {
    *p++ = g.d[0];
    if (g.count > 1) {
      *p++ = mark;
      for (int i = 1; i < g.count; ++i) *p++ = g.d[i];
    }
    *p++ = 'E';
    auto res = std::to_chars(p, buf + kMaxPrintedNumber, e - 1);
    p = res.ptr;
  }
  return static_cast<std::size_t>(p - buf);
}

}  // namespace

double parse_number_text(std::string_view text, char mark) {
  const char* s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  const std::size_t int_begin = i;
  while (i < n && is_digit(s[i])) ++i;
  const std::size_t int_end = i;
  std::size_t frac_begin = i, frac_end = i;
  bool has_mark = false;
  if (i < n && s[i] == mark) {
    has_mark = true;
    frac_begin = ++i;
    while (i < n && is_digit(s[i])) ++i;
    frac_end = i;
  }
  if (int_begin == int_end && !has_mark) throw NumberTextError(text);
  int exponent = 0;
  bool exp_negative = false;
  if (i < n && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) exp_negative = s[i++] == '-';
    // Digits are taken while the value read so far is below 500.
    while (i < n && is_digit(s[i]) && exponent < 500) exponent = exponent * 10 + (s[i++] - '0');
  }
  while (i < n && s[i] == ' ') ++i;
  if (i != n) throw NumberTextError(text);

  // The validated parts in the C library's syntax, for a correctly rounded read.
  std::string c_text;
  c_text.reserve(n + 16);
  if (negative) c_text += '-';
  if (int_begin == int_end) c_text += '0';
  c_text.append(s + int_begin, int_end - int_begin);
  if (frac_end > frac_begin) {
    c_text += '.';
    c_text.append(s + frac_begin, frac_end - frac_begin);
  }
  if (exponent != 0) {
    c_text += exp_negative ? "e-" : "e";
    c_text += std::to_string(exponent);
  }
  double value = strtod_l(c_text.c_str(), nullptr, c_locale());
  if (std::isinf(value)) {
    // Beyond the extended range the text itself is rejected; between the two
    // ranges it is an overflow of the double.
    long double wide = strtold_l(c_text.c_str(), nullptr, c_locale());
    if (std::isinf(wide)) throw NumberTextError(text);
    throw FloatOverflowError();
  }
  return value;
}

std::size_t print_number(double v, char mark, char* buf) noexcept {
  if (v == 0) {
    buf[0] = '0';
    return 1;
  }
  if (!std::isfinite(v)) {
    const char* t = std::isnan(v) ? "NAN" : v < 0 ? "-INF" : "INF";
    std::size_t len = std::strlen(t);
    std::memcpy(buf, t, len);
    return len;
  }
  return format_digits(reduce_to_15(std::fabs(v)), std::signbit(v), mark, buf);
}

std::string print_number(double v, char mark) {
  char buf[kMaxPrintedNumber];
  return std::string(buf, print_number(v, mark, buf));
}

namespace {

// 10^places, exact as a double.
double factor_of(const NumberStyle& style) {
  static constexpr double kFactors[] = {1, 10, 100, 1000, 10000};
  return kFactors[style.places];
}

// The printed number of text (len bytes at buf) as the style asks: with a
// point, the mark on a whole millimetre value, and no exponent form.
std::size_t styled(std::string_view text, Direction direction, char mark, NumberStyle style, char* buf,
                   std::size_t len) {
  if (!style.point) return len;
  const std::string_view printed(buf, len);
  if (mark != 'E' && printed.find('E') != std::string_view::npos) throw ExponentFormError(text, printed);
  if (direction == Direction::ToMillimetres && printed.find(mark) == std::string_view::npos) buf[len++] = mark;
  return len;
}

}  // namespace

std::size_t scale_number_text_general(std::string_view text, Direction direction, char mark, char* buf,
                                      NumberStyle style) {
  const double x = parse_number_text(text, mark);
  const double factor = factor_of(style);
  const double y = direction == Direction::ToMillimetres ? x / factor : x * factor;
  if (std::isinf(y)) throw FloatOverflowError();
  return styled(text, direction, mark, style, buf, print_number(y, mark, buf));
}

namespace {

// The common case without floating point: an optional "-", digits and at
// most one mark followed by digits, with at most 15 significant digits and
// at most 40 fraction digits. Scaling by a power of ten then only moves the
// decimal point: the double quotient or product lies within 2.3 units of the 16th
// significant digit of the exact decimal result, so rounding by the 16th
// digit gives exactly that result's digits. Returns 0 when the text needs
// the general path.
std::size_t scale_fast(std::string_view text, Direction direction, char mark, int places, char* buf) {
  const char* p = text.data();
  const char* const end = p + text.size();
  if (p == end) return 0;
  const bool negative = *p == '-';
  if (negative) ++p;
  char digits[15];
  int count = 0;            // significant digits taken
  int int_digits = 0;       // significant digits before the mark
  int frac_len = 0;         // digits after the mark
  bool any = false;         // a digit or the mark was seen
  bool seen_mark = false;
  for (; p != end; ++p) {
    const char c = *p;
    if (c >= '0' && c <= '9') {
      any = true;
      if (seen_mark) ++frac_len;
      if (count == 0 && c == '0') continue;  // leading zero
      if (count == 15) return 0;
      digits[count++] = c;
      if (!seen_mark) ++int_digits;
    } else if (c == mark && !seen_mark) {
      any = seen_mark = true;
    } else {
      return 0;
    }
  }
  if (!any || frac_len > 40) return 0;
  if (count == 0) {
    buf[0] = '0';
    return 1;
  }
  // |value| = 0.d1..dcount * 10^(int_digits) when the integer part has
  // significant digits; otherwise the fraction's leading zeros shift it.
  const int leading_frac_zeros = int_digits > 0 ? 0 : frac_len - count;
  Digits g{};
  std::memcpy(g.d, digits, static_cast<std::size_t>(count));
  g.count = count;
  while (g.count > 1 && g.d[g.count - 1] == '0') --g.count;
  g.exponent = (int_digits > 0 ? int_digits : -leading_frac_zeros) +
               (direction == Direction::ToMillimetres ? -places : places);
  return format_digits(g, negative, mark, buf);
}

// The millimetre converter's own case: an optional "-" and up to 15
// significant digits, divided by 10^places. The result is those digits with
// the mark that many places from the right and trailing fraction zeros
// dropped (exact for the reason given at scale_fast). Returns 0 for
// anything else.
std::size_t whole_to_mm(std::string_view text, char mark, std::size_t places, char* buf) {
  const char* p = text.data();
  const char* end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  if (p == end) return 0;
  for (const char* q = p; q != end; ++q)
    if (*q < '0' || *q > '9') return 0;
  while (p != end && *p == '0') ++p;
  const std::size_t k = static_cast<std::size_t>(end - p);
  if (k == 0) {
    buf[0] = '0';
    return 1;
  }
  if (k > 15) return 0;
  char* o = buf;
  if (negative) *o++ = '-';
  std::size_t frac = places;  // fraction digits before dropping trailing zeros
  while (frac > 0 && end[-1] == '0') --end, --frac;
  if (k > places) {
    std::memcpy(o, p, k - places);
    o += k - places;
    if (frac > 0) {
      *o++ = mark;
      std::memcpy(o, p + k - places, frac);
      o += frac;
    }
  } else {
    *o++ = '0';
    *o++ = mark;
    for (std::size_t z = k; z < places; ++z) *o++ = '0';
    const std::size_t kept = static_cast<std::size_t>(end - p);
    std::memcpy(o, p, kept);
    o += kept;
  }
  return static_cast<std::size_t>(o - buf);
}

// The micrometre converter's common case: an optional "-", digits, and at
// most one mark with digits behind it, multiplied by 10^places. The mark
// moves that many places to the right (exact for the reason given at
// scale_fast): the integer part is the digits up to there, the
// fraction what is left, without leading and trailing zeros. Texts of more
// than 15 significant digits, or whose result needs the exponent form, are
// left to scale_fast (returns 0).
std::size_t mark_to_um(std::string_view text, char mark, std::size_t places, char* buf) {
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* int_end = p;
  while (int_end != end && *int_end >= '0' && *int_end <= '9') ++int_end;
  const char* frac = int_end;
  if (frac != end) {
    if (*frac != mark) return 0;
    ++frac;
    for (const char* q = frac; q != end; ++q)
      if (*q < '0' || *q > '9') return 0;
  } else if (int_end == p) {
    return 0;  // no digit and no mark
  }
  const std::size_t int_len = static_cast<std::size_t>(int_end - p);
  const std::size_t frac_len = static_cast<std::size_t>(end - frac);
  if (frac_len > 40) return 0;
  // The digits of the number as one run, the mark after int_len of them.
  char d[64];
  if (int_len + frac_len > sizeof d) return 0;
  std::memcpy(d, p, int_len);
  std::memcpy(d + int_len, frac, frac_len);
  const std::size_t n = int_len + frac_len;
  std::size_t first = 0;
  while (first < n && d[first] == '0') ++first;
  if (first == n) {
    buf[0] = '0';
    return 1;
  }
  std::size_t last = n;
  while (d[last - 1] == '0') --last;
  if (last - first > 15) return 0;
  // The result's mark stands after int_len + places digits of d (zeros added).
  const std::size_t point = int_len + places;
  char* o = buf;
  if (negative) *o++ = '-';
  if (first < point) {
    if (point - first > 15) return 0;  // 10^15 or more: the exponent form
    for (std::size_t i = first; i < point; ++i) *o++ = i < n ? d[i] : '0';
    if (last > point) {
      *o++ = mark;
      for (std::size_t i = point; i < last; ++i) *o++ = d[i];
    }
  } else {
    if (first - point > 3) return 0;  // below 0.0001: the exponent form
    *o++ = '0';
    *o++ = mark;
    for (std::size_t i = point; i < last; ++i) *o++ = d[i];
  }
  return static_cast<std::size_t>(o - buf);
}

}  // namespace

std::size_t shift_digits(bool negative, const char* a, const char* w, const char* f, const char* e, int shift,
                         char mark, bool mark_on_whole, char* buf) noexcept {
  // Digit i of the number is a[i] for i < whole, then f[i - whole]: the
  // significant ones are [first, last).
  const auto whole = static_cast<int>(w - a);
  const char* s = a;
  while (s != w && *s == '0') ++s;
  const char* t = e;  // the fraction's end without its trailing zeros
  while (t != f && t[-1] == '0') --t;
  int first = static_cast<int>(s - a), last = whole + static_cast<int>(t - f);
  if (s == w) {
    const char* z = f;
    while (z != t && *z == '0') ++z;
    if (z == t) {  // zero
      buf[0] = '0';
      buf[1] = mark;
      return mark_on_whole ? 2 : 1;
    }
    first = whole + static_cast<int>(z - f);
  } else if (t == f) {
    const char* u = w;  // the whole digits' end without their trailing zeros
    while (u[-1] == '0') --u;
    last = static_cast<int>(u - a);
  }
  const int point = whole + shift;  // the result's point stands after this many digits
  const int exponent = point - first;
  if (last - first > 15 || exponent > 15 || exponent < -3) return 0;
  char* o = buf;
  if (negative) *o++ = '-';
  if (exponent <= 0) {
    *o++ = '0';
    *o++ = mark;
    for (int i = exponent; i < 0; ++i) *o++ = '0';
  }
  // The digits [first, last) of each part, the mark before digit `point`.
  int i = first;
  const auto put = [&](const char* part, int from, int to) {  // the part's digits [from, to)
    for (; from < to; ++from, ++i) {
      if (i == point && exponent > 0) *o++ = mark;
      *o++ = part[from];
    }
  };
  put(a, first, std::min(last, whole));
  put(f, std::max(first - whole, 0), last - whole);
  for (; i < point; ++i) *o++ = '0';  // a whole value's zeros
  if (mark_on_whole && last <= point) *o++ = mark;
  return static_cast<std::size_t>(o - buf);
}

bool is_plain_mark(char c) noexcept {
  return !(c == ' ' || c == '+' || c == '-' || c == 'e' || c == 'E' || (c >= '0' && c <= '9'));
}

std::size_t scale_number_text(std::string_view text, Direction direction, char mark, char* buf,
                              NumberStyle style) {
  if (!is_plain_mark(mark)) return scale_number_text_general(text, direction, mark, buf, style);
  const auto places = static_cast<std::size_t>(style.places);
  std::size_t len = direction == Direction::ToMillimetres ? whole_to_mm(text, mark, places, buf)
                                                          : mark_to_um(text, mark, places, buf);
  if (len == 0) len = scale_fast(text, direction, mark, style.places, buf);
  if (len == 0) return scale_number_text_general(text, direction, mark, buf, style);
  return styled(text, direction, mark, style, buf, len);
}

std::size_t scale_number_run(std::string_view run, Direction direction, char mark, char* buf,
                             NumberStyle style) {
  auto other_point = [mark](char c) { return (c == '.' || c == ',') && c != mark; };
  if (std::none_of(run.begin(), run.end(), other_point))
    return scale_number_text(run, direction, mark, buf, style);
  std::string read(run);
  std::replace_if(read.begin(), read.end(), other_point, mark);
  try {
    return scale_number_text(read, direction, mark, buf, style);
  } catch (const NumberTextError&) {
    throw NumberTextError(run);
  } catch (const ExponentFormError&) {
    // Named as the run stands in the line, as a rejected run is.
    char printed[kMaxPrintedNumber];
    const NumberStyle plain{style.places, false};
    throw ExponentFormError(run, std::string_view(printed, scale_number_text(read, direction, mark, printed, plain)));
  }
}

std::string scale_number_run(std::string_view run, Direction direction, char mark, NumberStyle style) {
  char buf[kMaxPrintedNumber];
  return std::string(buf, scale_number_run(run, direction, mark, buf, style));
}

std::string scale_number_text(std::string_view text, Direction direction, char mark, NumberStyle style) {
  char buf[kMaxPrintedNumber];
  return std::string(buf, scale_number_text(text, direction, mark, buf, style));
}

}  // namespace engine
