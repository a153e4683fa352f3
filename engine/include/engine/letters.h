// Letters a program's directives are not, though they look so: the
// window's letter fields warn of them. Which bytes a directive list refuses
// is scan::refused_in_lists.
#pragma once

#include "engine/scan_rules.h"

namespace engine {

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
