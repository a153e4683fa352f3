/*
 * Converts text between Windows-1251 bytes and UTF-8 and changes the case of Windows-1251 bytes,
 * with tables built at compile time. Functions that read UTF-8 go through decode_utf8, where a
 * length of 0 means malformed input; those that make bytes then look the character up with
 * unicode_to_cp1251. They differ in what a failure does: utf8_to_cp1251 gives up the whole text,
 * utf8_to_cp1251_problem words the reason, path_for_message writes "?", and HeldOutUtf8 sets the
 * bytes aside. Only HeldOutUtf8 keeps state between calls: back() returns what the latest take()
 * held out, so take() must come first.
 */
#include "engine/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace engine {
namespace {

// Code points of the bytes 0x80..0xFF; 0x00..0x7F are ASCII.
constexpr std::array<char16_t, 128> kHigh = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  // C8
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  // D0
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  // D8
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  // E0
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  // E8
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  // F0
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  // F8
};

// Capital -> small pairs outside the two regular ranges (A-Z, 0xC0-0xDF).
constexpr std::pair<unsigned char, unsigned char> kIrregular[] = {
    {0x80, 0x90}, {0x81, 0x83}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8D, 0x9D},
    {0x8E, 0x9E}, {0x8F, 0x9F}, {0xA1, 0xA2}, {0xA3, 0xBC}, {0xA5, 0xB4},
    {0xA8, 0xB8}, {0xAA, 0xBA}, {0xAF, 0xBF}, {0xB2, 0xB3}, {0xBD, 0xBE},
};

// A byte is a letter here when its two entries differ, which is how scan_rules.h builds kLetters;
// a pair missing from the constructor would make both its bytes count as no letter.
struct CaseTables {
  std::array<unsigned char, 256> lower{};
  std::array<unsigned char, 256> upper{};
  constexpr CaseTables() {
    // Starting from identity leaves digits, signs and other caseless bytes unchanged, and lets
    // pair() set only the two entries that differ.
    for (int i = 0; i < 256; ++i) lower[i] = upper[i] = static_cast<unsigned char>(i);
    auto pair = [this](int cap, int small) {
      lower[cap] = static_cast<unsigned char>(small);
      upper[small] = static_cast<unsigned char>(cap);
    };
    for (int c = 'A'; c <= 'Z'; ++c) pair(c, c + 32);
    for (int c = 0xC0; c <= 0xDF; ++c) pair(c, c + 32);
    for (auto [cap, small] : kIrregular) pair(cap, small);
  }
};
constexpr CaseTables kCase;

}  // namespace

unsigned char cp1251_lower(unsigned char c) noexcept { return kCase.lower[c]; }
unsigned char cp1251_upper(unsigned char c) noexcept { return kCase.upper[c]; }

void cp1251_upper_in_place(char* text, std::size_t size) noexcept {
  // Text without bytes above 127 (the usual NC line) takes a branch-free
  // ASCII loop the compiler vectorises; anything else the table.
  unsigned char high = 0;
  for (std::size_t i = 0; i < size; ++i) high |= static_cast<unsigned char>(text[i]) & 0x80;
  if (high == 0) {
    for (std::size_t i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // The cast back to unsigned char wraps bytes below 'a' to large values, so one comparison
      // tests both ends of the range: 'z' gives 25 and becomes 'Z', while 'A' gives 224 and stays.
      text[i] = static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 32 : 0));
    }
    return;
  }
  for (std::size_t i = 0; i < size; ++i)
    text[i] = static_cast<char>(kCase.upper[static_cast<unsigned char>(text[i])]);
}

char32_t cp1251_to_unicode(unsigned char c) noexcept {
  return c < 0x80 ? char32_t{c} : char32_t{kHigh[c - 0x80]};
}

// Searches the upper half of the table backwards, up to 128 comparisons for each character that is
// not ASCII; nullopt means the code page has no byte for it.
std::optional<unsigned char> unicode_to_cp1251(char32_t u) noexcept {
  if (u < 0x80) return static_cast<unsigned char>(u);
  for (int i = 0; i < 128; ++i)
    if (kHigh[i] == u) return static_cast<unsigned char>(0x80 + i);
  return std::nullopt;
}

std::string cp1251_to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    char32_t u = cp1251_to_unicode(static_cast<unsigned char>(ch));
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Three bytes are the longest form needed, as kHigh holds 16-bit values: byte 0x88 is U+20AC
      // and becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}

namespace {

// Decodes one UTF-8 character at utf8[i]; returns its length, or 0 when the
// bytes there are not UTF-8.
std::size_t decode_utf8(std::string_view utf8, std::size_t i, char32_t& u) {
  const auto b0 = static_cast<unsigned char>(utf8[i]);
  // A continuation byte (0x80 to 0xBF) or one from 0xF8 up cannot start a character and gets
  // length 0.
  const std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3
                          : (b0 & 0xF8) == 0xF0 ? 4 : 0;
  // Must come before the loop below, which reads up to utf8[i + len - 1]; a character cut off by
  // the end of the text counts as malformed.
  if (len == 0 || i + len > utf8.size()) return 0;
  u = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(utf8[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    u = (u << 6) | (b & 0x3F);
  }
  // The smallest value each length may carry, indexed by length. It refuses overlong forms: C0 AF
  // decodes to 0x2F, below 0x80, so it is not taken as "/".
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  if (u < kMin[len] || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// All or nothing: one malformed byte or one character outside the code page gives nullopt, while
// empty input gives an empty string.
std::optional<std::string> utf8_to_cp1251(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t u = 0;
    const std::size_t len = decode_utf8(utf8, i, u);
    if (len == 0) return std::nullopt;
    auto byte = unicode_to_cp1251(u);
    if (!byte) return std::nullopt;
    out += static_cast<char>(*byte);
    i += len;
  }
  return out;
}

// Fails on the same input as utf8_to_cp1251 and describes the first problem; an empty result means
// the text converts. Columns count characters from 1, not bytes.
std::string utf8_to_cp1251_problem(std::string_view utf8) {
  std::size_t column = 1;
  for (std::size_t i = 0; i < utf8.size(); ++column) {
    char32_t u = 0;
    const std::size_t len = decode_utf8(utf8, i, u);
    char what[64];
    if (len == 0) {
      std::snprintf(what, sizeof what, "column %zu: byte 0x%02X is not UTF-8", column,
                    static_cast<unsigned>(static_cast<unsigned char>(utf8[i])));
      return what;
    }
    if (!unicode_to_cp1251(u)) {
      std::snprintf(what, sizeof what, "column %zu: the character U+%04X is not in Windows-1251", column,
                    static_cast<unsigned>(u));
      return what;
    }
    i += len;
  }
  return {};
}

// Gives one byte per character, or per malformed byte, with kHeldOut in place of what has no byte.
// The view returned points into line_, which the next call overwrites.
std::string_view HeldOutUtf8::take(std::string_view utf8) {
  line_.clear();
  held_.clear();
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t u = 0;
    const std::size_t len = decode_utf8(utf8, i, u);
    // The table does map U+0098 to byte 0x98, but it is held out here, so that byte never stands
    // for a converted character in line_.
    const std::optional<unsigned char> byte = len != 0 && u != 0x98 ? unicode_to_cp1251(u) : std::nullopt;
    if (byte) {
      line_ += static_cast<char>(*byte);
    } else {
      line_ += kHeldOut;
      held_.push_back(utf8.substr(i, len != 0 ? len : 1));
    }
    i += len != 0 ? len : 1;
  }
  return line_;
}

// Appends to out without clearing it. Held pieces are matched to the kHeldOut bytes by order
// alone, so text that lost or moved one gets the later pieces in the wrong places; a marker beyond
// the last piece is dropped.
void HeldOutUtf8::back(std::string_view text, std::string& out) const {
  std::size_t next = 0;
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t at = std::min(text.find(kHeldOut, from), text.size());
    out += cp1251_to_utf8(text.substr(from, at - from));
    if (at == text.size()) break;
    if (next < held_.size()) out += held_[next++];
    from = at + 1;
  }
}

bool is_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t u = 0;
    const std::size_t len = decode_utf8(bytes, i, u);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// Gives 0 both at or past the end and for malformed bytes, so a caller stepping by the result must
// handle 0 or it will not move on.
std::size_t utf8_char_length(std::string_view bytes, std::size_t i) {
  char32_t u = 0;
  return i < bytes.size() ? decode_utf8(bytes, i, u) : 0;
}

// The result is Windows-1251, for display only: "?" replaces a whole character the code page
// lacks, but each malformed byte separately, so the path cannot be recovered from it.
std::string path_for_message(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (std::size_t i = 0; i < path.size();) {
    char32_t u = 0;
    const std::size_t len = decode_utf8(path, i, u);
    const auto byte = len != 0 ? unicode_to_cp1251(u) : std::nullopt;
    out += byte ? static_cast<char>(*byte) : '?';
    i += len != 0 ? len : 1;
  }
  return out;
}

}  // namespace engine
