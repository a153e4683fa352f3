// Messages on standard error: each one line that starts with "umconv: ", or,
// with --report=json, one JSON object on a line of its own, so that a script
// reads the findings and umconv's own errors and warnings in one format.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace umconv {

// From here on, messages are JSON objects (--report=json).
void use_json(bool on);
bool using_json();

enum class Severity { Error, Warning };

// text with its control characters written as escapes (\n, \t, \r, \xHH), so
// that a file name cannot break a message's line or steer the terminal.
std::string shown(std::string_view text);

// A message of the run: "umconv: TEXT", or {"kind":"error" or "warning",
// "message":TEXT}.
void say(std::string_view text, Severity severity = Severity::Error);

// A message about a file: "umconv: FILE: TEXT" (standard input, for "-"), or
// about one of its lines when line > 0: "umconv: FILE:LINE: TEXT". As JSON:
// {"file":FILE,"line":LINE,"kind":"error" or "warning","message":TEXT}.
void say_about(std::string_view file, long long line, std::string_view text, Severity severity = Severity::Error);

// A wrong use of umconv, found before any file is written: main says it
// with how to get help (say_usage_error) and ends with kUsageErrorStatus.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
constexpr int kUsageErrorStatus = 2;

// Throws UsageError with message.
[[noreturn]] void usage_error(const std::string& message);

// Says a usage error's message and how to get help.
void say_usage_error(std::string_view message);

}  // namespace umconv
