// Whole-file reads and atomic file replacement, reporting the system's error
// code so that each caller can word its own message.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// The system's text for an error code (strerror).
std::string system_reason(int error_code);

// Writes all of bytes to the descriptor, going on after interruptions.
// Returns 0 or the error code.
int write_all(int fd, std::string_view bytes);

// Reads the whole file into out. Returns 0 or the error code.
int read_whole_file(const std::string& path, std::string& out);

// Writes a file so that it is either fully replaced or left as it was:
// the bytes go to a temporary file beside the target, which replaces the
// target only on commit. An existing target keeps its permissions; one that
// may not be written is refused up front, never renamed over. A target that
// is not a regular file (a device, a pipe) is written in place. Symbolic
// links are followed. Every call returns 0 or the error code; after a
// failure nothing of the target has changed and the temporary file is gone.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();  // an uncommitted write is discarded

  int open(const std::string& path);
  int write(std::string_view bytes);
  int commit();
  void discard();

 private:
  int fd_ = -1;
  bool in_place_ = false;
  std::string target_;
  std::string temp_;
};

// Replaces path's content with bytes through an AtomicFileWriter.
int replace_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace engine
