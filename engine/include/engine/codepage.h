// Windows-1251: the 8-bit code page of all text inside the engine and in the
// tool's own files. Case mapping and conversion to and from UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Lower-case form of one byte: Latin A-Z and every Cyrillic capital of the
// code page become small letters; every other byte is returned unchanged.
unsigned char cp1251_lower(unsigned char c) noexcept;
// The inverse mapping: small letters to capitals, everything else unchanged.
unsigned char cp1251_upper(unsigned char c) noexcept;
// Upper-cases every byte of text in place.
void cp1251_upper_in_place(char* text, std::size_t size) noexcept;

// Unicode code point of a byte. The one byte the code page leaves undefined
// (0x98) maps to U+0098 so that any byte string survives a round trip.
char32_t cp1251_to_unicode(unsigned char c) noexcept;
// Byte for a code point, or nothing when the code page cannot hold it.
std::optional<unsigned char> unicode_to_cp1251(char32_t u) noexcept;

// Whole-string conversions. UTF-8 to the code page fails (nothing returned)
// on malformed UTF-8 or a character the code page cannot hold.
std::string cp1251_to_utf8(std::string_view bytes);
std::optional<std::string> utf8_to_cp1251(std::string_view utf8);
// Why UTF-8 text cannot be taken into the code page, for a message (ASCII,
// so that it reads the same in any encoding): the first character it cannot
// hold, or the first byte that is not UTF-8, with its column (in
// characters, from 1): "column 31: the character U+00D8 is not in
// Windows-1251", "column 5: byte 0xFF is not UTF-8". Empty when
// utf8_to_cp1251 takes the whole text.
std::string utf8_to_cp1251_problem(std::string_view utf8);

// UTF-8 text in the code page for a conversion that rewrites only numbers
// and keeps every other byte: each character the code page holds becomes
// its byte; every other character, and each byte that is not UTF-8, becomes
// kHeldOut, its bytes kept aside in order. back() gives UTF-8 again, each
// kHeldOut replaced by the bytes it stood for, in order. kHeldOut (0x98)
// is the one byte the code page leaves undefined, so no character the
// code page holds stands for it here: U+0098 is held out too.
class HeldOutUtf8 {
 public:
  static constexpr char kHeldOut = '\x98';
  // The line in the code page; valid until the next call.
  std::string_view take(std::string_view utf8);
  // text, made from the line taken last with no kHeldOut added or dropped,
  // in UTF-8, appended to out.
  void back(std::string_view text, std::string& out) const;

 private:
  std::string line_;
  std::vector<std::string_view> held_;
};

// Whether bytes are well-formed UTF-8 (shortest forms, no surrogates, up to
// U+10FFFF).
bool is_utf8(std::string_view bytes);
// The length of the well-formed UTF-8 character that starts at bytes[i], or
// 0 when the bytes there are not one.
std::size_t utf8_char_length(std::string_view bytes, std::size_t i);

// The byte-order mark a UTF-8 text file may start with (Notepad writes it).
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
// Whether bytes start with a UTF-16 byte-order mark, of either byte order.
inline bool starts_with_utf16_mark(std::string_view bytes) {
  return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
}

// A file-system path (UTF-8 bytes) for a message in the code page: each
// character the code page cannot hold, and each byte that is not UTF-8,
// becomes "?".
std::string path_for_message(std::string_view path);

}  // namespace engine
