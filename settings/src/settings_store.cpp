/*
 * Reads and writes the settings file through the functions of ini_text, and turns stored text into
 * numbers and flags. The store keeps only the path: each read loads the file afresh, and each
 * write loads it, changes the text in memory and replaces the file. Reads never report a failure
 * but give the caller's default, while writes throw SettingsWriteError. Numbers and flags are
 * stored as text, so their methods rest on ReadText and WriteText. The free functions do the same
 * work on a text already loaded, for callers that want several values from one read.
 */
#include "settings/settings_store.h"

#include <cerrno>
#include <limits>

#include "engine/codepage.h"
#include "engine/file_io.h"
#include "ini_text.h"

namespace settings {

namespace names {
// The Cyrillic names as their Windows-1251 bytes.
const std::string kHemly = "Hemly";
// open_settings_store() writes 1 under this key each time it opens the store.
const std::string kChek = "chek";
// "число запусков"
const std::string kRunCount = "\xF7\xE8\xF1\xEB\xEE \xE7\xE0\xEF\xF3\xF1\xEA\xEE\xE2";
// "делимые директивы"
const std::string kDivisible = "\xE4\xE5\xEB\xE8\xEC\xFB\xE5 \xE4\xE8\xF0\xE5\xEA\xF2\xE8\xE2\xFB";
const std::string kDelDirect = "del_direct";
// "не делимые директивы"
const std::string kNonDivisible =
    "\xED\xE5 \xE4\xE5\xEB\xE8\xEC\xFB\xE5 \xE4\xE8\xF0\xE5\xEA\xF2\xE8\xE2\xFB";
const std::string kBukDirect = "buk_direct";
const std::string kAfterConw = "after conw";
const std::string kWord = "word";
const std::string kAvto = "avto";
const std::string kKonv = "konv";
const std::string kFont = "Font";
const std::string kFontName = "name";
const std::string kFontSize = "size";
const std::string kFile = "File";
const std::string kPath = "path";
const std::string kConversion = "conversion";
const std::string kKeepOther = "keep_other";
const std::string kPoint = "point";
const std::string kFactor = "factor";
const std::string kDecimalMark = "decimal_mark";
const std::string kWindow = "window";
const std::string kLeft = "left";
const std::string kTop = "top";
const std::string kWidth = "width";
const std::string kHeight = "height";
const std::string kMaximized = "maximized";
const std::string kSplitter = "splitter";
}  // namespace names

// Thrown both when the existing file cannot be read before a change and when replacing it fails;
// the message is the same.
SettingsWriteError::SettingsWriteError(const std::string& path)
    : engine::EngineError("Unable to write to " + engine::path_for_message(path)) {}

// Several codes share one message; a code without a text of its own keeps its number, so ENOSPC on
// Linux gives "I/O error 28".
std::string FileCreateError::message_for(int error_code) {
  switch (error_code) {
    case ENOENT:
      return "File not found";
    case ENOTDIR:
    case ENAMETOOLONG:
    case EINVAL:
    case ELOOP:
      return "Invalid filename";
    case EMFILE:
    case ENFILE:
      return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return "File access denied";
    default:
      return "I/O error " + std::to_string(error_code);
  }
}

FileCreateError::FileCreateError(int error_code)
    : engine::EngineError(message_for(error_code)), error_code_(error_code) {}

// where follows the message after a full stop and a space, and should therefore be a sentence of
// its own.
FileCreateError::FileCreateError(int error_code, std::string_view where)
    : engine::EngineError(message_for(error_code) + ". " + std::string(where)), error_code_(error_code) {}

// Takes leading spaces, one sign, then decimal digits or hexadecimal ones after "$", "x" or "0x".
// Anything else, a trailing blank included, gives nothing rather than the part read so far: "12a"
// is no number.
std::optional<std::int32_t> parse_profile_number(std::string_view t) {
  std::string text(t);
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.replace(0, 2, "$");
  // s points into text, so text must not change from here on.
  std::string_view s = text;
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  bool hex = false;
  if (!s.empty() && (s.front() == '$' || s.front() == 'x' || s.front() == 'X')) {
    hex = true;
    s.remove_prefix(1);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    hex = true;
    s.remove_prefix(2);
  }
  // A sign or a prefix without digits, such as "-" or "0x", is no number.
  if (s.empty()) return std::nullopt;

  // Accumulate in 64 bits and stop as soon as the value leaves the range.
  const std::uint64_t limit =
      hex ? 0xFFFFFFFFull
          : (negative ? 2147483648ull : static_cast<std::uint64_t>(
                                            std::numeric_limits<std::int32_t>::max()));
  std::uint64_t value = 0;
  for (const char c : s) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // The check after each digit keeps value at or below 0xFFFFFFFF, so the next step stays below
    // 2^36 and cannot overflow 64 bits. "2147483648" is refused at its last digit, but passes with
    // "-" before it.
    value = value * (hex ? 16 : 10) + digit;
    if (value > limit) return std::nullopt;
  }
  // A hexadecimal value is a 32-bit pattern; "-" negates it in 32 bits too.
  std::uint32_t bits = static_cast<std::uint32_t>(value);
  // For "-2147483648" this gives 0x80000000, the lowest 32-bit number; "$FFFFFFFF" without a sign
  // becomes -1, and "-$FFFFFFFF" becomes 1.
  if (negative) bits = 0u - bits;
  return static_cast<std::int32_t>(bits);
}

namespace {

// The file's text, or nothing when it cannot be read (absent, a folder, no
// permission): every read then gives its default.
std::optional<std::string> read_file(const std::string& path) {
  std::string text;
  if (engine::read_whole_file(path, text) != 0) return std::nullopt;
  return text;
}

// A stored value ends at the first line break (or zero byte): a value must
// not split its line and turn the rest into lines of their own.
std::string_view one_line(std::string_view value) {
  // The explicit length 3 keeps the zero byte in the set; a view made from the bare literal would
  // end before it.
  const std::size_t end = value.find_first_of(std::string_view("\r\n\0", 3));
  return end == std::string_view::npos ? value : value.substr(0, end);
}

// A stored text as a read gives it back: at most kMaxTextRead characters.
std::string read_text(std::optional<std::string> value, std::string_view def) {
  // The default stands in only for an absent key and is not cut; a key stored with an empty value
  // gives an empty text.
  if (!value) return std::string(def);
  if (value->size() > kMaxTextRead) value->resize(kMaxTextRead);
  return std::move(*value);
}

}  // namespace

// Gives one text per key in the order of keys, whatever their order in the file; callers pick the
// results by index.
std::vector<std::string> text_values_in(std::string_view ini_text, const std::vector<KeyName>& keys,
                                        std::string_view def) {
  std::vector<ini::SectionKey> wanted;
  wanted.reserve(keys.size());
  for (const KeyName& k : keys) wanted.push_back({k.section, k.key});
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  for (auto& value : ini::find_values(ini_text, wanted)) texts.push_back(read_text(std::move(value), def));
  return texts;
}

DirectiveLists read_directive_lists(std::string_view ini_text) {
  auto values = text_values_in(ini_text, {{names::kDivisible, names::kDelDirect},
                                          {names::kNonDivisible, names::kBukDirect}}, "");
  return {std::move(values[0]), std::move(values[1])};
}

std::string text_value_in(std::string_view ini_text, std::string_view section, std::string_view key,
                          std::string_view def) {
  return read_text(ini::find_value(ini_text, section, key), def);
}

bool has_section_in(std::string_view ini_text, std::string_view section) {
  return ini::has_section(ini_text, section);
}

std::string text_after_write(std::string_view ini_text, std::string_view section, std::string_view key,
                             std::string_view value) {
  // The cut comes before set_value(), which copies the value as it stands: "a\r\nb=c" is stored as
  // "a", and no line "b=c" appears.
  return ini::set_value(ini_text, section, key, one_line(value));
}

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {}

std::string SettingsStore::ReadText(std::string_view section, std::string_view key,
                                    std::string_view def) const {
  const auto text = read_file(path_);
  if (!text) return std::string(def);
  return text_value_in(*text, section, key, def);
}

void SettingsStore::WriteText(std::string_view section, std::string_view key,
                              std::string_view value) {
  WriteTexts(section, {{key, std::string(value)}});
}

// All values go into one text and the file is replaced once, so a failure leaves none of them
// written alone. They are applied in order: when a key comes twice, the last value stays.
void SettingsStore::WriteTexts(std::string_view section, const std::vector<KeyValue>& values) {
  std::string text;
  const int read_error = engine::read_whole_file(path_, text);
  // A file that exists but cannot be read is never replaced: its content
  // would be lost.
  if (read_error != 0 && read_error != ENOENT) throw SettingsWriteError(path_);
  for (const KeyValue& kv : values) text = text_after_write(text, section, kv.key, kv.value);
  if (engine::replace_file_atomically(path_, text) != 0) throw SettingsWriteError(path_);
}

std::int32_t SettingsStore::ReadNumber(std::string_view section, std::string_view key,
                                       std::int32_t def) const {
  // The empty default is no number either, so an absent key, an unreadable file, a malformed text
  // and a number out of range all end in def.
  return parse_profile_number(ReadText(section, key, "")).value_or(def);
}

void SettingsStore::WriteNumber(std::string_view section, std::string_view key,
                                std::int32_t value) {
  WriteText(section, key, std::to_string(value));
}

bool SettingsStore::ReadFlag(std::string_view section, std::string_view key, bool def) const {
  // Any number but 0 counts as true; a text such as "yes" is no number and gives def.
  return ReadNumber(section, key, def ? 1 : 0) != 0;
}

void SettingsStore::WriteFlag(std::string_view section, std::string_view key, bool value) {
  WriteText(section, key, value ? "1" : "0");
}

bool SettingsStore::HasSection(std::string_view section) const {
  const auto text = read_file(path_);
  // False also for an unreadable file and for a section that has a header but no key line.
  return text && has_section_in(*text, section);
}

}  // namespace settings
