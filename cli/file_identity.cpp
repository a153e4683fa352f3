/*
 * Takes a snapshot of a file's stat data, by descriptor or by path, and compares two snapshots to
 * tell whether they show the same file, unchanged; a failed stat call gives no value.
 */
#include "file_identity.h"

namespace umconv {
namespace {

FileIdentity from(const struct stat& st) {
  return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, S_ISREG(st.st_mode), S_ISLNK(st.st_mode)};
}

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

std::optional<FileIdentity> identity_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return from(st);
}

std::optional<FileIdentity> identity_at(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return from(st);
}

// lstat does not follow a symbolic link, so this describes the link itself where identity_at
// describes its target.
std::optional<FileIdentity> link_identity_at(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return from(st);
}

bool same_file(const FileIdentity& a, const FileIdentity& b) { return a.device == b.device && a.inode == b.inode; }

bool unchanged(const FileIdentity& then, const FileIdentity& now) {
  return same_file(then, now) && then.size == now.size && same_time(then.modified, now.modified);
}

}  // namespace umconv
