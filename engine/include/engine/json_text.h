// Text written into JSON lines (the report's and umconv's own messages).
#pragma once

#include <string>
#include <string_view>

namespace engine {

// bytes as a JSON string, quotes included. Well-formed UTF-8 stands as it is;
// '"', '\' and the control characters are escaped. A byte that is not part of
// well-formed UTF-8 (a file name in another encoding) is written as \udcXX, XX
// being its value: the lone low surrogate that Python's "surrogateescape"
// reading of names uses, so that os.fsencode() gives the bytes back. The
// result is well-formed UTF-8 and a JSON string whatever the bytes were.
std::string json_string(std::string_view bytes);

}  // namespace engine
