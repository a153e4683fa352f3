/*
 * Reads the decimal mark of the environment's numeric locale without changing the process's own
 * locale.
 */
#include "engine/locale_mark.h"

#include <langinfo.h>
#include <locale.h>

#include <cstring>

namespace engine {

char locale_decimal_mark() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return '.';
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // Copied out before freelocale, which may invalidate radix; an empty or multibyte radix becomes
  // '.'.
  const char mark = radix != nullptr && std::strlen(radix) == 1 ? radix[0] : '.';
  freelocale(loc);
  return mark;
}

}  // namespace engine
