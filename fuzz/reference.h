// Plain, slow transcriptions of the tool's rules, which the fuzz targets
// compare the tuned engine and settings store against. Each follows its rule
// step by step and favours clarity over speed. The rules walked here:
// - reading a number text (blanks, sign, digits with one decimal mark,
//   exponent; the overflow and rejection ranges) and printing a number with
//   15 significant digits: split_number, read_number, print_number;
// - the directive set (first match without regard to case among divisible,
//   non-divisible and "_"): Directives;
// - the two line converters, each on the line with its comments taken out
//   ("(" to ")" or the line's end, ";" to the line's end) and with a point
//   between two digits carried in a copied run: to_millimetres (a divisible
//   directive takes the next number divided by 1000, a number and a copied
//   run each closed with a blank) and to_micrometres (numbers, in which "."
//   and "," both stand for the mark, multiplied by 1000, blanks dropped, the
//   S rule, the line upper-cased);
// - line texts (CR LF, CR and LF, the first NUL ends the text, the line read
//   limit) and their conversion line by line: split_lines, convert_text;
// - the settings file's text values and stored numbers: read_back,
//   profile_number.
// The code page's case tables and the scaling of one number (its general
// path, which the number fuzz target checks against read_number and
// print_number) come from the engine; nothing else does.
#pragma once

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/codepage.h"
#include "engine/number_text.h"

namespace reference {

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// ---------------------------------------------------------------------------
// Number texts

// A number text taken apart by the reading rules, or nothing when rejected.
struct NumberParts {
  bool negative = false;
  std::string int_digits, frac_digits;
  bool exp_negative = false;
  int exponent = 0;
};

inline std::optional<NumberParts> split_number(std::string_view t, char mark) {
  NumberParts parts;
  std::size_t i = 0;
  while (i < t.size() && t[i] == ' ') ++i;  // code 32 only
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) parts.negative = t[i++] == '-';
  while (i < t.size() && is_digit(t[i])) parts.int_digits += t[i++];
  bool took_mark = false;
  if (i < t.size() && t[i] == mark) {
    took_mark = true;
    ++i;
    while (i < t.size() && is_digit(t[i])) parts.frac_digits += t[i++];
  }
  if (parts.int_digits.empty() && !took_mark) return std::nullopt;
  if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) parts.exp_negative = t[i++] == '-';
    // A digit is taken only while the exponent read so far is below 500.
    while (i < t.size() && is_digit(t[i]) && parts.exponent < 500)
      parts.exponent = parts.exponent * 10 + (t[i++] - '0');
  }
  while (i < t.size() && t[i] == ' ') ++i;
  if (i != t.size()) return std::nullopt;
  return parts;
}

// Significant digits of the mantissa (no leading or trailing zeros).
inline std::string significant_digits(const NumberParts& p) {
  std::string all = p.int_digits + p.frac_digits;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return "";
  const std::size_t last = all.find_last_not_of('0');
  return all.substr(first, last - first + 1);
}

// Decimal exponent E of the value, |v| = 0.d1d2... * 10^E; unset for zero.
inline std::optional<long> decimal_exponent(const NumberParts& p) {
  const std::string all = p.int_digits + p.frac_digits;
  const std::size_t first = all.find_first_not_of('0');
  if (first == std::string::npos) return std::nullopt;
  const long point = static_cast<long>(p.int_digits.size());
  return point - static_cast<long>(first) + (p.exp_negative ? -p.exponent : p.exponent);
}

// What reading a number text gives.
struct Read {
  enum Kind { Value, Rejected, Overflow, EitherError, Tiny } kind;
  double value = 0;
};

// The correctly rounded value (std::from_chars) with the range rules: past
// the double range "Floating point overflow", past the extended range
// (about 1.19E4932) a rejection; right at either border both are allowed.
// Below the double range the value is 0 or a denormal of the right sign.
inline Read read_number(std::string_view t, char mark) {
  const auto parts = split_number(t, mark);
  if (!parts) return {Read::Rejected};
  std::string c_text = parts->negative ? "-" : "";
  c_text += parts->int_digits.empty() ? "0" : parts->int_digits;
  if (!parts->frac_digits.empty()) c_text += "." + parts->frac_digits;
  c_text += (parts->exp_negative ? "e-" : "e") + std::to_string(parts->exponent);
  double v = 0;
  const auto res = std::from_chars(c_text.data(), c_text.data() + c_text.size(), v);
  const auto e10 = decimal_exponent(*parts);
  if (res.ec == std::errc::result_out_of_range) {
    if (e10 && *e10 < 0) return {Read::Tiny, parts->negative ? -0.0 : 0.0};
    if (*e10 <= 4932) return {Read::Overflow};
    if (*e10 >= 4934) return {Read::Rejected};
    return {Read::EitherError};
  }
  if (std::isinf(v)) return {Read::Overflow};
  return {Read::Value, v};
}

// print_number by its rules, with the leading 18 digits from printf.
inline std::string print_number(double v, char mark) {
  if (v == 0) return "0";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17e", std::fabs(v));
  std::string d18 = std::string(1, buf[0]) + std::string(buf + 2, 17);
  int e = std::atoi(std::strchr(buf, 'e') + 1) + 1;
  std::string d = d18.substr(0, 15);
  if (d18[15] >= '5') {
    int i = 14;
    while (i >= 0 && d[i] == '9') d[i--] = '0';
    if (i >= 0) {
      ++d[i];
    } else {
      d = "1" + std::string(14, '0');
      ++e;
    }
  }
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  std::string out = std::signbit(v) ? "-" : "";
  if (e >= -3 && e <= 15) {
    if (e >= 1) {
      for (int i = 0; i < e; ++i) out += i < static_cast<int>(d.size()) ? d[i] : '0';
      if (static_cast<int>(d.size()) > e) out += mark + d.substr(e);
    } else {
      out += "0";
      out += mark;
      out += std::string(-e, '0') + d;
    }
  } else {
    out += d[0];
    if (d.size() > 1) out += mark + d.substr(1);
    out += "E" + std::to_string(e - 1);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Line converters

enum class Kind { None, Divisible, NonDivisible, Separator };

// The directive set as its rules give it: the first character of
// divisible + non-divisible + "_" that matches without regard to case.
struct Directives {
  std::string all;
  std::size_t del = 0, buk = 0;
  Directives(std::string_view divisible, std::string_view non_divisible)
      : all(std::string(divisible) + std::string(non_divisible) + "_"),
        del(divisible.size()),
        buk(non_divisible.size()) {}
  Kind kind(char c) const {
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (engine::cp1251_lower(static_cast<unsigned char>(all[i])) ==
          engine::cp1251_lower(static_cast<unsigned char>(c))) {
        if (i < del) return Kind::Divisible;
        if (i < del + buk) return Kind::NonDivisible;
        return Kind::Separator;
      }
    }
    return Kind::None;
  }
};

// What a converter does with one line: appends a line, appends nothing, or
// fails with a message.
struct LineResult {
  bool appended = false;
  std::string line;
  std::string error;
  bool operator==(const LineResult&) const = default;
};

inline std::string scale(std::string_view text, engine::Direction d, char mark) {
  char buf[engine::kMaxPrintedNumber];
  return std::string(buf, engine::scale_number_text_general(text, d, mark, buf));
}

// A micrometre number: read with "." and "," as the mark, rejected as written.
inline std::string scale_mm_value(std::string_view text, char mark) {
  std::string read(text);
  for (char& c : read) {
    if (c == '.' || c == ',') c = mark;
  }
  try {
    return scale(read, engine::Direction::ToMicrometres, mark);
  } catch (const engine::NumberTextError&) {
    throw engine::NumberTextError(text);
  }
}

// The line with its comments left out.
inline std::string without_comments(std::string_view s) {
  std::string code;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == ';') break;
    if (s[i] == '(') {
      while (i < s.size() && s[i] != ')') ++i;
      continue;
    }
    code += s[i];
  }
  return code;
}

// Whether the copy scan takes the character at q: a blank, "-", a digit, or
// a point (".", "," or the mark) with a digit on either side.
inline bool copies(std::string_view s, std::size_t q, char mark) {
  const char c = s[q];
  if (c == ' ' || c == '-' || is_digit(c)) return true;
  const bool point = c == '.' || c == ',' || c == mark;
  return point && q > 0 && q + 1 < s.size() && is_digit(s[q - 1]) && is_digit(s[q + 1]);
}

// Micrometres to millimetres, walked exactly as described, character by
// character, rescanning for every directive.
inline LineResult to_millimetres(const Directives& set, char mark, std::string_view line) {
  if (line.empty()) return {};
  const std::string code = without_comments(line);
  const std::string_view s = code;
  auto number_char = [](char c) { return c == '-' || is_digit(c); };
  std::string out, token;
  try {
    for (std::size_t p = 0; p < s.size(); ++p) {
      const Kind k = set.kind(s[p]);
      if (k == Kind::None) continue;
      out += token;
      token = s[p];
      if (k == Kind::Divisible) {
        std::string number;
        for (std::size_t q = p; q < s.size(); ++q) {
          if (!number_char(s[q])) continue;
          number += s[q];
          if (q + 1 == s.size() || !is_digit(s[q + 1])) {
            token += scale(number, engine::Direction::ToMillimetres, mark) + " ";
            break;
          }
        }
      } else if (k == Kind::NonDivisible) {
        for (std::size_t q = p; q < s.size(); ++q) {
          if (copies(s, q, mark)) token += s[q];
          if (q + 1 == s.size() || !copies(s, q + 1, mark)) {
            token += ' ';
            break;
          }
        }
      }
    }
  } catch (const engine::EngineError& e) {
    return {false, "", e.what()};
  }
  return {true, out + token, ""};
}

// Millimetres to micrometres, with the S rule and the upper-casing.
inline LineResult to_micrometres(const Directives& set, char mark, std::string_view line) {
  if (line.empty()) return {};
  const std::string code = without_comments(line);
  const std::string_view s = code;
  auto number_char = [mark](char c) { return c == ',' || c == '.' || c == '-' || c == mark || is_digit(c); };
  std::string out, token;
  bool s_space = false;
  try {
    for (std::size_t p = 0; p < s.size(); ++p) {
      const Kind k = set.kind(s[p]);
      if (k == Kind::None) continue;
      out += token;
      token = s[p];
      if (k == Kind::Divisible) {
        std::string number;
        for (std::size_t q = p; q < s.size(); ++q) {
          if (!number_char(s[q])) continue;
          number += s[q];
          if (q + 1 == s.size() || !number_char(s[q + 1])) {
            token += scale_mm_value(number, mark);
            break;
          }
        }
      } else if (k == Kind::NonDivisible) {
        for (std::size_t q = p; q < s.size(); ++q) {
          if (s[q] != ' ' && copies(s, q, mark)) {
            token += s[q];
            if (engine::cp1251_lower(static_cast<unsigned char>(token[0])) == 's') {
              if (!s_space) token += ' ';
              s_space = true;
            }
          }
          if (q + 1 == s.size() || !copies(s, q + 1, mark)) break;
        }
      }
    }
  } catch (const engine::EngineError& e) {
    return {false, "", e.what()};
  }
  out += token;
  for (char& c : out) c = static_cast<char>(engine::cp1251_upper(static_cast<unsigned char>(c)));
  if (out.empty()) return {};
  return {true, out, ""};
}

// ---------------------------------------------------------------------------
// Line text files

// The lines of a line text: CR LF, CR and LF each end a line, a final empty
// piece is no line, the first NUL ends the text; each line cut to max_line
// bytes when max_line is not 0.
inline std::vector<std::string> split_lines(std::string_view bytes, std::size_t max_line) {
  const std::size_t nul = bytes.find('\0');
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  std::vector<std::string> lines;
  std::string line;
  bool open = false;
  auto end_line = [&] {
    if (max_line != 0 && line.size() > max_line) line.resize(max_line);
    lines.push_back(line);
    line.clear();
    open = false;
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      end_line();
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      end_line();
    } else {
      line += c;
      open = true;
    }
  }
  if (open) end_line();
  return lines;
}

// A whole line text converted line by line: each result line and CR LF, up
// to the first failing line.
struct TextResult {
  std::string out;
  std::size_t lines = 0;
  std::string error;
};

inline TextResult convert_text(engine::Direction d, const Directives& set, char mark,
                               std::string_view text, std::size_t max_line) {
  TextResult r;
  for (const std::string& line : split_lines(text, max_line)) {
    const LineResult one = d == engine::Direction::ToMillimetres
                               ? to_millimetres(set, mark, line)
                               : to_micrometres(set, mark, line);
    if (!one.error.empty()) {
      r.error = one.error;
      break;
    }
    if (one.appended) {
      r.out += one.line + "\r\n";
      ++r.lines;
    }
  }
  return r;
}

// ---------------------------------------------------------------------------
// Settings file

// A text value as a read gives it back after it was written: the value is
// stored up to its first CR, LF or NUL; a read drops the blanks at both ends
// and one pair of matching enclosing quotes, and gives at most 2047 bytes.
inline std::string read_back(std::string_view written) {
  const std::size_t stop = written.find_first_of(std::string_view("\r\n\0", 3));
  std::string_view v = written.substr(0, stop);
  constexpr std::string_view blanks = " \t\v\f";
  const std::size_t first = v.find_first_not_of(blanks);
  v = first == std::string_view::npos ? std::string_view() : v.substr(first);
  const std::size_t last = v.find_last_not_of(blanks);
  v = last == std::string_view::npos ? std::string_view() : v.substr(0, last + 1);
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    v = v.substr(1, v.size() - 2);
  if (v.size() > 2047) v = v.substr(0, 2047);
  return std::string(v);
}

// A stored number as ReadNumber takes it: "0x"/"0X" at the very start reads
// as "$"; leading blanks, one sign, then "$", "x", "X", "0x" or "0X" and hex
// digits up to FFFFFFFF (a 32-bit pattern), or decimal digits within the
// signed 32-bit range; nothing after the digits.
inline std::optional<std::int32_t> profile_number(std::string_view t) {
  std::string s(t);
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s = "$" + s.substr(2);
  std::size_t i = s.find_first_not_of(' ');
  if (i == std::string::npos) return std::nullopt;
  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  int base = 10;
  if (i < s.size() && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  const std::string_view digits = std::string_view(s).substr(i);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    const bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) : is_digit(c);
    if (!ok) return std::nullopt;
  }
  // Leading zeros do not count towards the range.
  const std::size_t nz = digits.find_first_not_of('0');
  const std::string_view body = nz == std::string_view::npos ? "0" : digits.substr(nz);
  if (body.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  std::from_chars(body.data(), body.data() + body.size(), value, base);
  if (base == 16) {
    if (value > 0xFFFFFFFFull) return std::nullopt;
    std::uint32_t bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
  }
  if (value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
  return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(value)
                                            : static_cast<std::int64_t>(value));
}

}  // namespace reference
