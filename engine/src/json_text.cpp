/*
 * Quotes a byte string for JSON in one pass, copying UTF-8 characters whole and escaping the bytes
 * that cannot stand as they are.
 */
#include "engine/json_text.h"

#include "engine/codepage.h"

namespace engine {

std::string json_string(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto escape = [](std::string& out, const char* prefix, unsigned char c) {
    out += prefix;
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  std::string out = "\"";
  out.reserve(bytes.size() + 2);
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      escape(out, "\\u00", c);
    } else if (c >= 0x80) {
      const std::size_t length = utf8_char_length(bytes, i);
      if (length == 0) {
        escape(out, "\\udc", c);
        ++i;
      } else {
        out.append(bytes.substr(i, length));
        i += length;
      }
      // Both branches have moved i already; the shared ++i would skip a byte.
      continue;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

}  // namespace engine
