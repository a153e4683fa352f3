#include "messages.h"

#include <cstdio>
#include <cstdlib>

namespace umconv {

std::string shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // U+0080 to U+009F in UTF-8: the C1 controls, which terminals obey too.
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7F || c1) {
      for (std::size_t k = 0; k < (c1 ? 2u : 1u); ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        out += "\\x";
        out += kHex[b >> 4];
        out += kHex[b & 15];
      }
      if (c1) ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void say(std::string_view text) {
  const std::string line = "umconv: " + shown(text) + "\n";
  std::fputs(line.c_str(), stderr);
}

[[noreturn]] void usage_error(const std::string& message) {
  say(message);
  std::fputs("Try 'umconv --help' for more information.\n", stderr);
  std::exit(2);
}

}  // namespace umconv
