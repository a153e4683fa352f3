#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "engine/file_io.h"
#include "messages.h"
#include "options.h"
#include "settings/conversion_options.h"
#include "settings/settings_store.h"

namespace umconv {
namespace {

// The settings file's text, read once, or nullopt when it cannot be read
// (said on standard error). Only a regular file or a pipe is read: a device
// such as /dev/zero would never end.
std::optional<std::string> read_settings_text(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  auto fail = [&](const std::string& reason) {
    say_about(path, 0, reason);
    if (fd >= 0) ::close(fd);
    return std::nullopt;
  };
  if (fd < 0) return fail(engine::system_reason(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(engine::system_reason(errno));
  if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) return fail("not a regular file");
  std::string text;
  if (const int err = engine::read_all(fd, text)) return fail(engine::system_reason(err));
  ::close(fd);
  return text;
}

// The file's conversion options, as the window's runs read them, where the
// command line gives none. A flag cannot be turned off from the command line:
// set in either place, it is on.
void take_settings_options(Options& o, const settings::ConversionOptions& file) {
  o.keep_other = o.keep_other || file.keep_other;
  o.point = o.point || file.point;
  if (!o.factor_given) o.places = file.places;
  // "system" leaves the locale's mark, as the window takes it.
  if (!o.mark_given) o.mark = settings::mark_of(file, o.mark);
}

}  // namespace

bool take_settings_letters(Options& o) {
  if (!o.settings_file) return true;
  const std::optional<std::string> text = read_settings_text(*o.settings_file);
  if (!text) return false;
  // Letters given on the command line win over the file's.
  settings::DirectiveLists lists = settings::read_directive_lists(*text);
  if (!o.divisible_given) o.divisible = std::move(lists.divisible);
  if (!o.non_divisible_given) o.non_divisible = std::move(lists.non_divisible);
  take_settings_options(o, settings::read_conversion_options(*text));
  check_some_letters(o);
  return true;
}

}  // namespace umconv
