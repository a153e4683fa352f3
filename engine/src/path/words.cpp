#include "path/words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/scan_rules.h"

namespace engine::path {
namespace {

constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14,
                              1e15, 1e16, 1e17, 1e18};

constexpr std::uint64_t kTens[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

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

// Eight bytes from p, where at least readable - p of them may be read;
// the ones past it are zero (no digit).
std::uint64_t load8(const char* p, const char* readable) {
  std::uint64_t word = 0;
  if (readable - p >= 8) std::memcpy(&word, p, 8);
  else std::memcpy(&word, p, static_cast<std::size_t>(readable - p));
  return word;  // little-endian: the byte at p is the lowest
}

// How many of the eight bytes of word, from its lowest, are digits.
int digit_run(std::uint64_t word) {
  constexpr std::uint64_t kHigh = 0xF0F0F0F0F0F0F0F0u, kLow = 0x0F0F0F0F0F0F0F0Fu, kSix = 0x0606060606060606u;
  constexpr std::uint64_t kThrees = 0x3030303030303030u, kSeven = 0x7F7F7F7F7F7F7F7Fu, kTop = 0x8080808080808080u;
  // A byte of bad is zero where the byte is a digit: its high nibble 3 and
  // its low one below 10 (which adding 6 leaves within the nibble).
  const std::uint64_t bad = ((word & kHigh) ^ kThrees) | (((word & kLow) + kSix) & kHigh);
  const std::uint64_t other = (((bad & kSeven) + kSeven) | bad) & kTop;
  return other == 0 ? 8 : std::countr_zero(other) / 8;
}

// The value of the first n (1 to 7) digits of word.
std::uint64_t digits_value(std::uint64_t word, int n) {
  word = (word - 0x3030303030303030u) << (8 * (8 - n));  // the digits at the top, zeros before them
  word = (word * 10 + (word >> 8)) & 0x00FF00FF00FF00FFu;
  word = (word * 100 + (word >> 16)) & 0x0000FFFF0000FFFFu;
  return (word * 10000 + (word >> 32)) & 0xFFFFFFFFu;
}

// What behind a number's digits sends it to the general reading: a sign or
// a point, or a blank (when more of the number follows it).
const std::array<bool, 256> kNumberTail = [] {
  std::array<bool, 256> tail{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    tail[b] = c == '-' || c == '.' || c == ',' || scan::is_gap(c);
  }
  return tail;
}();

// The digits of a number as the fast form reads them: its value is the
// mantissa over 10^decimals (decimals -1: no point), as read_number gives it.
struct Digits {
  std::uint64_t mantissa = 0;
  std::ptrdiff_t decimals = -1;
  bool negative = false;
  // The mantissa of a number without a point (-1 for any other), so that
  // a G code is told without a double.
  std::int64_t whole() const {
    return decimals >= 0 ? -1 : negative ? -static_cast<std::int64_t>(mantissa) : static_cast<std::int64_t>(mantissa);
  }
  Number number() const {
    // Below 10^18 the mantissa converts as a signed number, the cheaper way;
    // a whole number needs no division (by 1, which changes no bit).
    double v = static_cast<double>(static_cast<std::int64_t>(mantissa));
    if (decimals > 0) v /= kPowers[decimals];
    return {negative ? -v : v, decimals >= 0};
  }
};

// The common word's number, right behind its letter at p: an optional
// "-", digits and at most one point, with nothing of a number behind it.
// Its end, or nullptr when the general reading must decide (blanks inside
// it, a "+", more digits than the fast form holds). *large: it may be past
// 10^15. Bytes up to readable may be looked at.
const char* quick_number(const char* p, const char* end, const char* readable, Digits& d, bool* large) {
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  std::ptrdiff_t count = 0, decimals = -1;
  std::uint64_t word = load8(p, readable);
  int run = std::min<std::ptrdiff_t>(digit_run(word), end - p);
  if (run == 8) {
    // A long number: digit by digit.
    while (p != end && scan::is_digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0'), ++count;
  } else if (run > 0) {
    mantissa = digits_value(word, run), p += run, count = run;
  }
  if (p != end && (*p == '.' || *p == ',')) {
    const char* fraction = ++p;
    word = load8(p, readable);
    run = std::min<std::ptrdiff_t>(digit_run(word), end - p);
    if (run == 8) {
      while (p != end && scan::is_digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    } else if (run > 0) {
      mantissa = mantissa * kTens[run] + digits_value(word, run), p += run;
    }
    decimals = p - fraction;
    count += decimals;
  }
  if (count == 0 || count > 18) return nullptr;
  if (p != end && kNumberTail[static_cast<unsigned char>(*p)] &&
      (!scan::is_gap(*p) || scan::number_goes_on(p, end, ',')))
    return nullptr;
  d = {mantissa, decimals, negative};
  *large = count > 15;
  return p;
}

// What a byte is to the scan of a line's words.
enum Class : std::uint8_t { kOther, kSkipped, kCommentToEnd, kCommentOpen, kAsciiLetter, kCodePageLetter };
const std::array<std::uint8_t, 256> kClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (scan::is_gap(c) || c == '%') classes[b] = kSkipped;
    else if (c == ';') classes[b] = kCommentToEnd;
    else if (c == '(') classes[b] = kCommentOpen;
    else if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) classes[b] = kAsciiLetter;
    else if (scan::is_letter(static_cast<unsigned char>(b))) classes[b] = kCodePageLetter;
  }
  return classes;
}();

// The axis, offset or other role of a word's letter (upper case).
enum Role : std::uint8_t { kNone, kAxis, kOffset, kRadius, kG, kM };
struct LetterRole {
  std::uint8_t role, index;
};
const std::array<LetterRole, 32> kRoles = [] {
  std::array<LetterRole, 32> roles{};
  for (int a = 0; a < kAxes; ++a) roles[kAxisLetters[a] & 31] = {kAxis, static_cast<std::uint8_t>(a)};
  for (int k = 0; k < 3; ++k) roles[('I' + k) & 31] = {kOffset, static_cast<std::uint8_t>(k)};
  roles['R' & 31] = {kRadius, 0};
  roles['G' & 31] = {kG, 0};
  roles['M' & 31] = {kM, 0};
  return roles;
}();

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

void read_words(std::string_view line, Words& w, const char* readable) {
  // The flags say which values hold; the values are left as they were.
  w.axes = w.offsets = 0;
  w.has_radius = w.call = false;
  w.gs = 0;
  w.ok = true;
  const char* const begin = line.data();
  const char* const end = begin + line.size();
  if (readable < end) readable = end;
  const char* p = begin;
  while (p != end && scan::is_gap(*p)) ++p;
  if (p != end && *p == '/') {  // a block skip, with its level
    ++p;
    while (p != end && scan::is_digit(*p)) ++p;
  }
  // The last word read, named when what stands right behind it cannot be read ("R1=5").
  const char* word = begin;
  const char* word_end = nullptr;
  auto at = [begin](const char* q) { return static_cast<std::size_t>(q - begin); };
  while (p != end) {
    const char c = *p;
    switch (kClasses[static_cast<unsigned char>(c)]) {
      case kSkipped: ++p; continue;
      case kCommentToEnd: return;
      case kCommentOpen: {
        const void* close = std::memchr(p + 1, ')', static_cast<std::size_t>(end - p - 1));
        if (close == nullptr) return;
        p = static_cast<const char*>(close) + 1;
        continue;
      }
      // A letter of the code page other than A-Z is no word a controller
      // reads; anything else stops the line.
      case kCodePageLetter: ++p; continue;
      case kOther: return refuse(w, what_stands(line, at(p)), line, at(p == word_end ? word : p));
      default: break;
    }
    const LetterRole role = kRoles[c & 31];
    Number num;
    Digits digits;
    std::int64_t whole = -1;
    bool large;
    const char* next = quick_number(p + 1, end, readable, digits, &large);
    if (next == nullptr) {
      std::string scratch;
      const scan::Run run = scan::kept_number(line, at(p), ',');
      if (run.begin == run.end || !read_number(scan::kept_number_text(line, run, scratch), num))
        return refuse(w, what_stands(line, at(p)), line, at(p));
      next = begin + run.end;
      large = true;
    } else if (role.role == kNone && !large) {
      // N, F, S, T and the other letters move nothing: their value is not needed.
      word = p;
      p = word_end = next;
      continue;
    } else {
      num = digits.number();
      whole = digits.whole();
    }
    // "X-0" is X0, as a controller reads it; a negative zero would also turn
    // an arc's angle by half a turn where the whole text keeps it and a
    // piece, adding it to its start, does not.
    if (num.value == 0) num.value = 0;
    // Past 15 digits (the converters' own bound) no controller reads it, and
    // a drawing in floats could not hold it.
    if (large && std::fabs(num.value) >= 1e15) return refuse(w, Unfollowed::Number, line, at(p));
    switch (role.role) {
      case kAxis:
        w.axis[role.index] = num;
        w.axes |= static_cast<std::uint8_t>(1u << role.index);
        break;
      case kOffset:
        w.offset[role.index] = num;
        w.offsets |= static_cast<std::uint8_t>(1u << role.index);
        break;
      case kRadius:
        w.radius = num;
        w.has_radius = true;
        break;
      case kG: {
        std::uint16_t code;
        if (whole >= 0 && whole <= 999) {
          code = static_cast<std::uint16_t>(whole * 10);  // a whole G code, its tenths exact
        } else {
          const double tenths = num.value * 10;
          if (num.value < 0 || tenths > 9999 || std::fabs(tenths - std::round(tenths)) > 1e-6)
            return refuse(w, Unfollowed::Code, line, at(p));
          code = static_cast<std::uint16_t>(std::lround(tenths));
        }
        if (w.gs < 8) w.g[w.gs++] = code;
        break;
      }
      case kM:
        if (num.value == 98 || num.value == 99 || num.value == 198 || num.value == 97) w.call = true;
        break;
      default:
        break;  // N, F, S, T and the other letters move nothing
    }
    word = p;
    p = word_end = next;
  }
}

}  // namespace engine::path
