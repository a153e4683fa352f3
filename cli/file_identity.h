// Which file a name or descriptor stands for, and whether it is still as it
// was: what umconv checks so that a file is never converted twice, written
// over while it is read, or replaced after someone else has replaced it.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace umconv {

struct FileIdentity {
  dev_t device;
  ino_t inode;
  off_t size;
  timespec modified;  // st_mtim
  bool regular;
  bool link;  // a symbolic link itself (from lstat)
};

// Of an open descriptor; of a path, its symbolic links followed (stat) or
// not (lstat). None when the system cannot tell.
std::optional<FileIdentity> identity_of(int fd);
std::optional<FileIdentity> identity_at(const std::string& path);
std::optional<FileIdentity> link_identity_at(const std::string& path);

// The same file: the same device and inode.
bool same_file(const FileIdentity& a, const FileIdentity& b);
// The same file, and not written to since: the same size and modification
// time too. (Not the change time: a file renamed away or unlinked while it
// is read keeps its bytes, and is told apart by its name.)
bool unchanged(const FileIdentity& then, const FileIdentity& now);

}  // namespace umconv
