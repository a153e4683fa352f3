/*
 * Reads the decimal mark from the environment's numeric locale, leaving the process's global
 * locale untouched.
 */
#include "engine/locale_mark.h"

#include <langinfo.h>
#include <locale.h>

namespace engine {

std::string locale_radix() {
  locale_t loc = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (loc == static_cast<locale_t>(nullptr)) return "";
  const char* radix = nl_langinfo_l(RADIXCHAR, loc);
  // Copied before freelocale, since radix may point into loc.
  std::string mark = radix != nullptr ? radix : "";
  freelocale(loc);
  return mark;
}

char locale_decimal_mark() {
  const std::string radix = locale_radix();
  // An empty or multibyte radix gives '.'.
  return radix.size() == 1 ? radix[0] : '.';
}

}  // namespace engine
