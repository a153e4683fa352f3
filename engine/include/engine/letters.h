// What a directive letter can be: the one home of the rule for umconv's
// letter options and the window's letter fields.
#pragma once

#include "engine/scan_rules.h"

namespace engine {

// Whether the code-page byte c cannot start a directive: the byte rule of
// the directive lists (scan_rules.h), named for the letter fields.
inline bool refused_as_letter(char c, char mark) { return scan::refused_in_lists(mark, c); }

// The Latin capital that the Cyrillic code-page letter c (either case) looks
// like, and which a program's directives use: "Х" for "X" is a letter the
// program does not hold. 0 when c is no such letter.
inline char latin_look_alike(char c) {
  // "АВЕКМНОРСТУХ" and the Latin letters they pass for.
  static constexpr char kCyrillic[] = "\xC0\xC2\xC5\xCA\xCC\xCD\xCE\xD0\xD1\xD2\xD3\xD5";
  static constexpr char kLatin[] = "ABEKMHOPCTYX";
  auto u = static_cast<unsigned char>(c);
  if (u >= 0xE0) u = static_cast<unsigned char>(u - 0x20);  // small letters to capitals
  for (int i = 0; kCyrillic[i] != '\0'; ++i)
    if (static_cast<unsigned char>(kCyrillic[i]) == u) return kLatin[i];
  return 0;
}

}  // namespace engine
