#include "path/words.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/scan_rules.h"

namespace engine::path {
namespace {

constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
                              1e15, 1e16, 1e17, 1e18};

// The number in text (blanks left out by the caller's run): an optional
// "-" or "+" first, digits with at most one point. False for anything else.
bool read_number(std::string_view text, Number& n) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::uint64_t mantissa = 0;
  int significant = 0, decimals = 0;
  bool point = false, digit = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (scan::is_digit(c)) {
      digit = true;
      if (point) ++decimals;
      if (mantissa == 0 && c == '0') continue;
      ++significant;
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    } else if (scan::is_point(',', c) && !point) {
      point = true;
    } else {
      return false;
    }
  }
  if (!digit) return false;
  n.point = point;
  if (significant > 18 || decimals > 18) {
    // Past what the fast form holds exactly: the C library reads it.
    std::string copy(text);
    for (char& k : copy)
      if (k == ',') k = '.';
    n.value = std::strtod(copy.c_str(), nullptr);
    return true;
  }
  const double v = static_cast<double>(mantissa) / kPowers[decimals];
  n.value = negative ? -v : v;
  return true;
}

// The common word's number, right behind its letter at `at`: an optional
// "-", digits and at most one point, with nothing of a number behind it.
// Its end, or 0 when the general reading must decide (blanks inside it, a
// "+", more digits than the fast form holds).
std::size_t quick_number(std::string_view line, std::size_t at, Number& n) {
  const std::size_t size = line.size();
  std::size_t i = at;
  const bool negative = i < size && line[i] == '-';
  if (negative) ++i;
  std::uint64_t mantissa = 0;
  int digits = 0, decimals = -1;
  for (; i < size; ++i) {
    const char c = line[i];
    if (scan::is_digit(c)) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      ++digits;
      if (decimals >= 0) ++decimals;
    } else if ((c == '.' || c == ',') && decimals < 0) {
      decimals = 0;
    } else {
      break;
    }
  }
  if (digits == 0 || digits > 18) return 0;
  if (i < size && (line[i] == '-' || line[i] == '.' || line[i] == ',' ||
                   (scan::is_gap(line[i]) && scan::number_goes_on(line.data() + i, line.data() + size, ','))))
    return 0;
  const double v = static_cast<double>(mantissa) / kPowers[decimals < 0 ? 0 : decimals];
  n.value = negative ? -v : v;
  n.point = decimals >= 0;
  return i;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

void refuse(Words& w, Unfollowed why, std::string_view line, std::size_t at) {
  w.ok = false;
  w.why = why;
  std::size_t end = at;
  // ASCII only, so that it reads the same in every encoding of the program.
  while (end < line.size() && end - at < 16 && !scan::is_gap(line[end]) && !scan::is_comment_start(line[end]) &&
         static_cast<unsigned char>(line[end]) > ' ' && static_cast<unsigned char>(line[end]) < 0x7F)
    ++end;
  w.text = end == at ? std::string_view("?") : line.substr(at, end - at);
}

// Why text from at cannot be read: a macro variable, an expression or a
// word, by what stands there.
Unfollowed what_stands(std::string_view line, std::size_t at) {
  for (std::size_t i = at; i < line.size() && !scan::is_comment_start(line[i]); ++i) {
    if (line[i] == '#') return Unfollowed::MacroVariable;
    if (line[i] == '[' || line[i] == '=') return Unfollowed::Expression;
  }
  return is_ascii_letter(line[at]) ? Unfollowed::Word : Unfollowed::Expression;
}

}  // namespace

void read_words(std::string_view line, Words& w) {
  // The flags say which values hold; the values are left as they were.
  w.axes = w.offsets = 0;
  w.has_radius = w.call = false;
  w.gs = 0;
  w.ok = true;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && scan::is_gap(line[i])) ++i;
  if (i < n && line[i] == '/') {  // a block skip, with its level
    ++i;
    while (i < n && scan::is_digit(line[i])) ++i;
  }
  std::string scratch;
  // The last word read, named when what stands right behind it cannot be read ("R1=5").
  std::size_t word = 0, word_end = std::string_view::npos;
  while (i < n) {
    const char c = line[i];
    if (scan::is_gap(c) || c == '%') {
      ++i;
      continue;
    }
    if (c == ';') return;
    if (c == '(') {
      const std::size_t close = line.find(')', i + 1);
      if (close == std::string_view::npos) return;
      i = close + 1;
      continue;
    }
    if (!is_ascii_letter(c)) {
      // A letter of the code page other than A-Z is no word a controller
      // reads; anything else stops the line.
      if (!scan::is_letter(static_cast<unsigned char>(c)))
        return refuse(w, what_stands(line, i), line, i == word_end ? word : i);
      ++i;
      continue;
    }
    Number num;
    std::size_t end = quick_number(line, i + 1, num);
    if (end == 0) {
      const scan::Run run = scan::kept_number(line, i, ',');
      if (run.begin == run.end || !read_number(scan::kept_number_text(line, run, scratch), num))
        return refuse(w, what_stands(line, i), line, i);
      end = run.end;
    }
    // Past 15 digits (the converters' own bound) no controller reads it, and
    // a drawing in floats could not hold it.
    if (std::fabs(num.value) >= 1e15) return refuse(w, Unfollowed::Number, line, i);
    const char letter = static_cast<char>(c & ~0x20);
    switch (letter) {
      case 'X': case 'Y': case 'Z': case 'A': case 'B': case 'C': {
        const int a = letter == 'X' ? X : letter == 'Y' ? Y : letter == 'Z' ? Z : letter == 'A' ? A : letter == 'B' ? B : C;
        w.axis[a] = num;
        w.axes |= static_cast<std::uint8_t>(1u << a);
        break;
      }
      case 'I': case 'J': case 'K': {
        const int k = letter - 'I';
        w.offset[k] = num;
        w.offsets |= static_cast<std::uint8_t>(1u << k);
        break;
      }
      case 'R':
        w.radius = num;
        w.has_radius = true;
        break;
      case 'G': {
        const double tenths = num.value * 10;
        if (num.value < 0 || tenths > 9999 || std::fabs(tenths - std::round(tenths)) > 1e-6)
          return refuse(w, Unfollowed::Code, line, i);
        if (w.gs < 8) w.g[w.gs++] = static_cast<std::uint16_t>(std::lround(tenths));
        break;
      }
      case 'M':
        if (num.value == 98 || num.value == 99 || num.value == 198 || num.value == 97) w.call = true;
        break;
      default:
        break;  // N, F, S, T and the other letters move nothing
    }
    word = i;
    i = word_end = end;
  }
}

}  // namespace engine::path
