// The user's decimal mark, from the platform.
#pragma once

#include <string>

namespace engine {

// The decimal point of the user's LC_NUMERIC locale (from the environment)
// as the locale writes it (in a UTF-8 locale, UTF-8 bytes), read without
// touching the process's global locale; "" when the locale cannot be had.
std::string locale_radix();

// The locale's decimal point as one byte: "." when the locale cannot be had
// or its mark is longer than one byte.
char locale_decimal_mark();

}  // namespace engine
