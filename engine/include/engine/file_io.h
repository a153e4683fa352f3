// Whole-file reads and atomic file replacement, reporting the system's error
// code so that each caller can word its own message.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

struct stat;

namespace engine {

// The system's text for an error code (strerror).
std::string system_reason(int error_code);

// Writes all of bytes to the descriptor, going on after interruptions.
// Returns 0 or the error code.
int write_all(int fd, std::string_view bytes);

// read(2) and pread(2), started again after an interruption: the bytes
// read, 0 at the end, or -1 with errno set.
ssize_t read_some(int fd, void* buffer, std::size_t size);
ssize_t read_some_at(int fd, void* buffer, std::size_t size, off_t offset);

// Reads the text of a line text file into out: its bytes between its tape
// leader and trailer (TapeEnds, line_text.h), which are read past and never
// kept, and no more than most bytes of text, whatever the file's size. A NUL
// inside the program ends the text; nul_line, when given, is set to its line
// (from 1), or to 0 when there is none. A named pipe nobody writes to reads
// as empty instead of waiting for a writer. Returns 0 or the error code.
int read_line_text_file(const std::string& path, std::size_t most, std::string& out, std::size_t* nul_line = nullptr);

// Reads the whole file into out. Returns 0 or the error code.
int read_whole_file(const std::string& path, std::string& out);
// Reads from the descriptor to its end, appending to out. Returns 0 or the
// error code.
int read_all(int fd, std::string& out);

// The descriptor a path stands for: "/dev/stdin", "/dev/stdout",
// "/dev/stderr", "/dev/fd/N" and "/proc/self/fd/N"; -1 for any other path.
int descriptor_of_path(const std::string& path);

// Writes a file so that it is either fully replaced or left as it was:
// the bytes go to a temporary file beside the target, which replaces the
// target only on commit. An existing target keeps its permissions; one that
// may not be written is refused up front, never renamed over. A target that
// is not a regular file (a device, a pipe) is written in place, and so is a
// path that names an open descriptor (descriptor_of_path): the bytes go
// through that descriptor, at its offset, and whatever lies behind it is
// never replaced. Symbolic links are followed; a link to a missing file gets
// its target created, the link kept. Every call returns 0 or the error code;
// after a failure nothing of the target has changed and the temporary file
// is gone.
class AtomicFileWriter {
 public:
  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();  // an uncommitted write is discarded

  // unnamed: the temporary file gets no name in the folder until replace()
  // links it there, beside the target, right before the rename; until then
  // nothing of it shows, and the system removes it when the process ends
  // however it ends. Where the folder's file system cannot make such a
  // file, it is named from the start.
  int open(const std::string& path, bool unnamed = false);
  int write(std::string_view bytes);
  // sync(), replace() and a sync of the target's folder.
  int commit();
  void discard();

  // commit() in steps, for a caller that replaces many files: sync() waits
  // until the written bytes are on the disk (it may run on another thread
  // than the other calls), replace() renames the temporary file over the
  // target. The folder is then for the caller to sync (sync_folder).
  int sync();
  int replace();
  // The temporary file while one is open and named, else empty.
  const std::string& temp_path() const { return temp_; }
  // After open failed: whether it was the temporary file that the target's
  // folder refused (a folder that may not be written, a read-only or full
  // file system), and that folder.
  bool folder_refused() const { return folder_refused_; }
  std::string folder() const;

 private:
  int open_descriptor(int fd);
  int open_temporary(bool exists, const struct stat& st, bool unnamed);
  int open_unnamed(bool exists);
  int take_owner_and_mode(bool exists, const struct stat& st);
  int link_beside();
  int close_written();

  int fd_ = -1;
  bool in_place_ = false;
  bool unnamed_ = false;  // fd_ is a temporary file not yet linked
  bool synced_ = false;   // fd_ is on the disk, kept open only to be linked
  bool folder_refused_ = false;
  std::string target_;
  std::string temp_;
};

// Makes the names given or changed in a folder durable; a failure loses
// nothing and is not told.
void sync_folder(const std::string& folder);

// Makes backup another name of path's file as it is now (a hard link,
// following a symbolic link at path; a copy where the file system has no
// hard links), replacing an existing backup atomically. Returns 0 or the
// error code; on failure an existing backup is left as it was.
int keep_backup(const std::string& path, const std::string& backup);

// Replaces path's content with bytes through an AtomicFileWriter.
int replace_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace engine
