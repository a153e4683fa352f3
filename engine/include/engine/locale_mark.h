// The user's decimal mark, from the platform.
#pragma once

namespace engine {

// The decimal point of the user's LC_NUMERIC locale (from the environment),
// read without touching the process's global locale. "." when the locale
// cannot be had or its mark is longer than one byte.
char locale_decimal_mark();

}  // namespace engine
