// The settings file "setting.ini" and the object that reads and writes it.
// Every read goes to the file and every write changes it at once; nothing is
// kept in memory but the file's path. Names and values are Windows-1251 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/basics.h"

namespace settings {

// A write the file system refused: "Unable to write to PATH".
class SettingsWriteError : public engine::EngineError {
 public:
  explicit SettingsWriteError(const std::string& path);
};

// Creating one of the start-up files failed; the message follows the error
// code: "File not found", "Invalid filename", "Too many open files",
// "File access denied", otherwise "I/O error N".
// error_code is the errno of the failed create. The messages keep the
// Windows groups: ENOENT is "File not found"; ENOTDIR, ENAMETOOLONG, EINVAL
// and ELOOP (a path that cannot name a file) are "Invalid filename"; EMFILE
// and ENFILE are "Too many open files"; EACCES, EPERM, EROFS and EISDIR are
// "File access denied"; any other code N gives "I/O error N".
class FileCreateError : public engine::EngineError {
 public:
  explicit FileCreateError(int error_code);
  // The same message, then a full stop, a blank and where (code-page bytes).
  FileCreateError(int error_code, std::string_view where);
  int error_code() const { return error_code_; }
  static std::string message_for(int error_code);

 private:
  int error_code_;
};

// Longest text ReadText gives back.
inline constexpr std::size_t kMaxTextRead = 2047;

// The number a stored text stands for, as ReadNumber reads it: a leading
// "0x"/"0X" becomes "$"; then leading spaces, at most one sign, and either a
// decimal number within the signed 32-bit range or a hexadecimal one ("$",
// "x", "X", "0x", "0X") up to FFFFFFFF taken as a 32-bit pattern; nothing
// may follow the digits. Nothing when the text is no such number.
std::optional<std::int32_t> parse_profile_number(std::string_view text);

// The two directive lists of a settings file's text, each as ReadText gives
// it with an empty default, read in one walk over the text.
struct DirectiveLists {
  std::string divisible, non_divisible;
};
DirectiveLists read_directive_lists(std::string_view ini_text);

// The store's reads and writes on a settings file's text held in memory:
// ReadText, HasSection and WriteText read the file once into its text and
// give what these give for it.
std::string text_value_in(std::string_view ini_text, std::string_view section, std::string_view key,
                          std::string_view def);
// text_value_in for several keys at once, in one walk over the text: one
// answer per key, in order.
struct KeyName {
  std::string_view section, key;
};
std::vector<std::string> text_values_in(std::string_view ini_text, const std::vector<KeyName>& keys,
                                        std::string_view def);
bool has_section_in(std::string_view ini_text, std::string_view section);
std::string text_after_write(std::string_view ini_text, std::string_view section, std::string_view key,
                             std::string_view value);

class SettingsStore {
 public:
  explicit SettingsStore(std::string path);
  const std::string& path() const { return path_; }

  // The value of key in section, or def when the file, section or key is
  // absent. At most 2047 characters come back.
  std::string ReadText(std::string_view section, std::string_view key, std::string_view def) const;
  // Creates section and key as needed; an empty text keeps the key with an
  // empty value. The value is stored up to its first line break or zero byte,
  // so that it stays on its own line. The rest of the file keeps its lines
  // (written with CR LF); the file is replaced atomically and keeps its
  // permissions. Throws SettingsWriteError, the file then unchanged.
  void WriteText(std::string_view section, std::string_view key, std::string_view value);
  // WriteText of several keys of one section, in order, the file replaced
  // once: all of them are written or none.
  struct KeyValue {
    std::string_view key;
    std::string value;
  };
  void WriteTexts(std::string_view section, const std::vector<KeyValue>& values);
  // A signed 32-bit number, decimal or hexadecimal ("$", "x", "0x"); def on
  // any failure.
  std::int32_t ReadNumber(std::string_view section, std::string_view key, std::int32_t def) const;
  void WriteNumber(std::string_view section, std::string_view key, std::int32_t value);
  // ReadNumber with default 1 or 0; yes when not 0.
  bool ReadFlag(std::string_view section, std::string_view key, bool def) const;
  // Writes "1" or "0".
  void WriteFlag(std::string_view section, std::string_view key, bool value);
  // Whether the section is present with at least one key.
  bool HasSection(std::string_view section) const;

 private:
  std::string path_;
};

// Section and key names, as Windows-1251 bytes.
namespace names {
extern const std::string kHemly;          // "Hemly"
extern const std::string kChek;           // "chek"
extern const std::string kRunCount;       // "число запусков"
extern const std::string kDivisible;      // "делимые директивы"
extern const std::string kDelDirect;      // "del_direct"
extern const std::string kNonDivisible;   // "не делимые директивы"
extern const std::string kBukDirect;      // "buk_direct"
extern const std::string kAfterConw;      // "after conw"
extern const std::string kWord;           // "word"
extern const std::string kAvto;           // "avto"
extern const std::string kKonv;           // "konv"
extern const std::string kFont;           // "Font"
extern const std::string kFontName;       // "name"
extern const std::string kFontSize;       // "size"
extern const std::string kFile;           // "File"
extern const std::string kPath;           // "path"
extern const std::string kConversion;     // "conversion"
extern const std::string kKeepOther;      // "keep_other"
extern const std::string kPoint;          // "point"
extern const std::string kFactor;         // "factor"
extern const std::string kDecimalMark;    // "decimal_mark"
extern const std::string kWindow;         // "window"
extern const std::string kLeft;           // "left"
extern const std::string kTop;            // "top"
extern const std::string kWidth;          // "width"
extern const std::string kHeight;         // "height"
extern const std::string kMaximized;      // "maximized"
extern const std::string kSplitter;       // "splitter"
}  // namespace names

}  // namespace settings
