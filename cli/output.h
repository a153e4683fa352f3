// Where result bytes go: standard output, or OUT through a writer that
// replaces OUT only when the whole run has succeeded. The temporary file has
// no name where the file system allows; where it has one, a signal that
// ends the run removes it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/file_io.h"

namespace umconv {

// Says why writing path through file failed with err.
void say_write_error(const std::string& path, const engine::AtomicFileWriter& file, int err);

class Output {
 public:
  // slot: where a signal finds its temporary file (cleanup.h).
  explicit Output(const std::optional<std::string>& path, std::size_t slot = 0) : path_(path), slot_(slot) {}
  ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Each returns false once it has said why it failed.
  bool open();
  bool write(std::string_view bytes);
  bool commit();

 private:
  bool fail(int err);

  std::optional<std::string> path_;
  std::size_t slot_;
  engine::AtomicFileWriter file_;
};

}  // namespace umconv
