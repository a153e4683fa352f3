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
// the bytes go to a temporary file in the target's folder, which replaces
// the target only on commit. The temporary file has no name in the folder
// where the file system allows (O_TMPFILE): nothing of it shows, and the
// system removes it when the process ends however it ends; elsewhere it is
// a hidden ".NAME.XXXXXX" beside the target. A target that is missing is
// then linked straight to its name; an existing one is replaced by a rename,
// the file named beside it right before (the only moment a kill can leave a
// name, and that name then holds the whole new content). An existing target
// keeps its owner (where the process may give it) and every mode bit, set
// after the last write; one that may not be written is refused up front,
// never renamed over. A target that is not a regular file (a device, a pipe)
// is written in place, and so is a path that names an open descriptor
// (descriptor_of_path): the bytes go through that descriptor, at its offset,
// and whatever lies behind it is never replaced. Every call returns 0 or the
// error code; after a failure nothing of the target has changed and the
// temporary file is gone.
class AtomicFileWriter {
 public:
  // What a symbolic link at the path stands for.
  enum class Links {
    // The file it points to is the target: replaced, or created when
    // missing; the link stays. A name that is free when the file is opened
    // and taken before it is linked there is replaced.
    Follow,
    // The link is the target: the new file takes its place and what it
    // pointed to is left alone. A name that is free when the file is
    // opened must still be free when it is linked there (EEXIST otherwise):
    // a file made there meanwhile is never replaced.
    Replace,
  };

  AtomicFileWriter() = default;
  AtomicFileWriter(const AtomicFileWriter&) = delete;
  AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
  ~AtomicFileWriter();  // an uncommitted write is discarded

  int open(const std::string& path, Links links = Links::Follow);
  int write(std::string_view bytes);
  // sync(), replace() and a sync of the target's folder.
  int commit();
  void discard();

  // commit() in steps, for a caller that replaces many files: sync() gives
  // the file the target's owner and mode and waits until it is on the disk
  // (it may run on another thread than the other calls), replace() puts it
  // in the target's place. The folder is then for the caller to sync
  // (sync_folder).
  int sync();
  int replace();
  // Whether replace() renames (not for a target written in place).
  bool renames() const { return !in_place_; }
  // The temporary file while one is open and named, else empty.
  const std::string& temp_path() const { return temp_; }
  // After open failed: whether it was the temporary file that the target's
  // folder refused (a folder that may not be written, a read-only or full
  // file system), and that folder.
  bool folder_refused() const { return folder_refused_; }
  std::string folder() const;

 private:
  int open_descriptor(int fd);
  int open_temporary();
  int set_owner_and_mode();
  int link_beside();
  int put_at_free_name();
  int close_written();

  int fd_ = -1;
  Links links_ = Links::Follow;
  bool in_place_ = false;
  bool taken_ = false;    // something stood at the target's name when opened
  bool unnamed_ = false;  // fd_ is a temporary file not yet linked
  bool synced_ = false;   // fd_ is on the disk, kept open only to be linked
  bool folder_refused_ = false;
  // The owner to give the file, when it replaces one, and its mode.
  bool keeps_owner_ = false;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  mode_t mode_ = 0;
  std::string target_;
  std::string temp_;
};

// Makes the names given or changed in a folder durable; a failure loses
// nothing and is not told.
void sync_folder(const std::string& folder);

// Makes backup another name of path's file as it is now (a hard link,
// following a symbolic link at path; a copy where the file system has no
// hard links). An existing backup is never replaced: EEXIST, unless it is
// that very file already. Returns 0 or the error code; on failure nothing is
// left at backup.
int keep_backup(const std::string& path, const std::string& backup);

// Replaces path's content with bytes through an AtomicFileWriter.
int replace_file_atomically(const std::string& path, std::string_view bytes);

}  // namespace engine
