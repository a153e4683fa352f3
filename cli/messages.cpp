/*
 * Writes diagnostics to standard error as text or as JSON, chosen by one flag for the whole
 * process. say and say_about build a complete line first and pass it to put_line. Text goes
 * through shown, while JSON relies on engine::json_string for its escaping, so callers pass file
 * names raw.
 */
#include "messages.h"

#include <cstdio>

#include "engine/json_text.h"

namespace umconv {
namespace {

bool g_json = false;

void put_line(const std::string& line) { std::fputs(line.c_str(), stderr); }

std::string json_object(std::string_view file, long long line, std::string_view text, Severity severity) {
  std::string s = "{";
  if (!file.empty()) s += "\"file\":" + engine::json_string(file) + ",";
  if (line > 0) s += "\"line\":" + std::to_string(line) + ",";
  s += severity == Severity::Warning ? "\"kind\":\"warning\"" : "\"kind\":\"error\"";
  return s + ",\"message\":" + engine::json_string(text) + "}\n";
}

}  // namespace

void use_json(bool on) { g_json = on; }
bool using_json() { return g_json; }

std::string shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Where char is signed, bytes from 0x80 up would be negative, pass the c < 0x20 test and be
    // escaped, which would garble every UTF-8 name.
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
      // A C1 control takes two bytes: both are written, then the second is skipped. C2 85 gives
      // \xc2\x85.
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

void say(std::string_view text, Severity severity) {
  put_line(g_json ? json_object({}, 0, text, severity) : "umconv: " + shown(text) + "\n");
}

void say_about(std::string_view file, long long line, std::string_view text, Severity severity) {
  if (g_json) return put_line(json_object(file, line, text, severity));
  std::string where = line > 0 ? std::string(file) + ":" + std::to_string(line)
                               : file == "-" ? std::string("standard input") : std::string(file);
  // The newline is added after shown, which would turn it into a visible \n.
  put_line("umconv: " + shown(where + ": " + std::string(text)) + "\n");
}

[[noreturn]] void usage_error(const std::string& message) { throw UsageError(message); }

void say_usage_error(std::string_view message) {
  say(message);
  // Left out under JSON, where a plain line would not parse.
  if (!g_json) std::fputs("Try 'umconv --help' for more information.\n", stderr);
}

}  // namespace umconv
