#include "text/classes.h"

#include "engine/codepage.h"
#include "engine/number_text.h"
#include "engine/scan_rules.h"

namespace engine::text {

bool build_classes(Direction d, const DirectiveSet& set, char mark, ByteClasses& classes) {
  const bool to_um = d == Direction::ToMicrometres;
  static constexpr std::uint8_t kind_class[] = {0, kDiv, kNonDiv, kSep};
  bool ok = is_plain_mark(mark) && !scan::is_line_end(mark) && !scan::is_comment_start(mark);
  // The printed mark must come through the upper-casing unchanged.
  if (to_um) ok = ok && cp1251_upper(static_cast<unsigned char>(mark)) == static_cast<unsigned char>(mark);
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<unsigned char>(b);
    const char ch = static_cast<char>(c);
    const std::uint8_t directive = kind_class[static_cast<int>(set.kind(c))];
    std::uint8_t scanned = 0;
    if (scan::is_digit(ch)) scanned = kDigit;
    else if (scan::is_sign(ch)) scanned = kMinus;
    else if (scan::is_blank(ch)) scanned = kBlank;
    else if (scan::is_point(mark, ch)) scanned = kPoint;
    // A scanned run must hold no directive: the walk steps over it, and
    // over the spaces and tabs before a number.
    ok = ok && !((scanned != 0 || scan::is_gap(ch)) && directive != 0);
    // The first NUL ends the text: it ends a line, and the walk stops there.
    // A comment is taken out before the line is read, so a directive that
    // starts one is no directive; the walk stops there too.
    const bool stop = scan::is_line_end(ch) || scan::is_comment_start(ch);
    classes.of[c] = stop ? std::uint8_t{kLineEnd} : scanned != 0 ? scanned : directive;
    classes.shown[c] = static_cast<char>(to_um ? cp1251_upper(c) : c);
  }
  return ok;
}

}  // namespace engine::text
