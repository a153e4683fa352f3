// Where a run's results go, FILE by FILE in order: all into one output, or
// each FILE into a file of its own. Each call returns false once it has
// said why it failed; the run then stops.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "file_identity.h"
#include "output.h"

namespace umconv {

class ResultFiles {
 public:
  virtual ~ResultFiles() = default;
  // Before the first bytes of FILE number file, or before its end when it
  // has none.
  virtual bool begin(std::size_t file) = 0;
  // Bytes of the file begun last.
  virtual bool write(std::string_view bytes) = 0;
  // After its last bytes and its report. read: the regular file as it was
  // when opened and still was when read to its end; none for a pipe or
  // standard input.
  virtual bool end(std::size_t file, const std::optional<FileIdentity>& read) = 0;
};

// All FILEs into one output.
class OneResult : public ResultFiles {
 public:
  explicit OneResult(Output& out) : out_(out) {}
  bool begin(std::size_t) override { return true; }
  bool write(std::string_view bytes) override { return out_.write(bytes); }
  bool end(std::size_t, const std::optional<FileIdentity>&) override { return true; }

 private:
  Output& out_;
};

}  // namespace umconv
