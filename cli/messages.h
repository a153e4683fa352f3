// Messages on standard error, each one line that starts with "umconv: ".
#pragma once

#include <string>
#include <string_view>

namespace umconv {

// text with its control characters written as escapes (\n, \t, \r, \xHH), so
// that a file name cannot break a message's line or steer the terminal.
std::string shown(std::string_view text);

// Writes "umconv: " + shown(text) and a line end to standard error.
void say(std::string_view text);

// Says message and how to get help, and ends the process with status 2.
[[noreturn]] void usage_error(const std::string& message);

}  // namespace umconv
