/*
 * The constructor joins the names once into a single text, so that write need only point at two
 * ranges of it and hand them, between fixed pieces, to one writev call.
 */
#include "converted_list.h"

#include <sys/uio.h>

#include "engine/json_text.h"
#include "messages.h"

namespace umconv {

ConvertedList::ConvertedList(const std::vector<std::string>& files, bool json) : json_(json) {
  for (const std::string& name : files) {
    if (!joined_.empty()) joined_ += json ? "," : ", ";
    // The separator goes in before the start is noted, so no range begins with one.
    begin_.push_back(joined_.size());
    joined_ += json ? engine::json_string(name) : shown(name);
    end_.push_back(joined_.size());
  }
}

void ConvertedList::write(int fd, std::size_t converted) const noexcept {
  const std::size_t n = begin_.size();
  // A larger count would make names read past the ends of begin_ and end_.
  if (converted > n) converted = n;
  const char* const none = json_ ? "" : "none";
  auto piece = [](const char* text) {
    std::size_t length = 0;
    while (text[length] != '\0') ++length;
    return iovec{const_cast<char*>(text), length};
  };
  // With "a.nc, b.nc, c.nc" the starts are 0, 6, 12 and the ends 4, 10, 16: names(1, 3) is the 10
  // bytes from 6, "b.nc, c.nc".
  auto names = [&](std::size_t from, std::size_t to) {
    if (from == to) return piece(none);
    return iovec{const_cast<char*>(joined_.data() + begin_[from]), end_[to - 1] - begin_[from]};
  };
  const iovec pieces[] = {
      piece(json_ ? "{\"kind\":\"error\",\"message\":\"not every file was converted\",\"converted\":["
                  : "umconv: converted: "),
      names(0, converted),
      piece(json_ ? "],\"not converted\":[" : "; not converted: "),
      names(converted, n),
      piece(json_ ? "]}\n" : "\n"),
  };
  // One write for the whole line, so that it is not torn by others.
  [[maybe_unused]] const ssize_t put = ::writev(fd, pieces, sizeof pieces / sizeof pieces[0]);
}

}  // namespace umconv
