#include "engine/file_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "engine/line_text.h"

namespace engine {

std::string system_reason(int error_code) { return std::strerror(error_code); }

// Retries only when a signal interrupts the call; for other errors it returns -1 and leaves errno
// for the caller.
ssize_t read_some(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd, buffer, size);
    if (got >= 0 || errno != EINTR) return got;
  }
}

ssize_t read_some_at(int fd, void* buffer, std::size_t size, off_t offset) {
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, size, offset);
    if (got >= 0 || errno != EINTR) return got;
  }
}

namespace {

// Closes the descriptor when a read ends, however it ends.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Room for what a regular file holds, up to most bytes beyond out's.
void reserve_for(int fd, std::size_t most, std::string& out) {
  // The size is only a hint for one allocation. The callers still read until end of file, so a
  // file that grows or reports size 0 is read correctly.
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    out.reserve(out.size() + std::min(static_cast<std::size_t>(st.st_size), most));
}

}  // namespace

int read_all(int fd, std::string& out) {
  // The limit is what size_t has left above out.size(), so the sum inside reserve_for cannot wrap.
  reserve_for(fd, static_cast<std::size_t>(-1) - out.size(), out);
  char buf[1 << 16];
  for (;;) {
    const ssize_t got = read_some(fd, buf, sizeof buf);
    if (got < 0) return errno;
    if (got == 0) return 0;
    out.append(buf, static_cast<std::size_t>(got));
  }
}

int read_line_text_file(const std::string& path, std::size_t most, std::string& out, std::size_t* nul_line) {
  out.clear();
  if (nul_line != nullptr) *nul_line = 0;
  // Opened without waiting, so that a named pipe nobody writes to reads as
  // empty; reads then wait as usual.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)};
  if (file.fd < 0) return errno;
  if (const int flags = ::fcntl(file.fd, F_GETFL); flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
  reserve_for(file.fd, most, out);
  // Once a NUL has ended the text the rest is only looked at: NUL bytes to
  // the end are the trailer, another byte makes that NUL one inside.
  TapeEnds tape;
  char buffer[1 << 16];
  bool whole = true;  // no text was left out for the limit
  while (whole && out.size() < most && !tape.nul_inside()) {
    const ssize_t got = read_some(file.fd, buffer, sizeof buffer);
    if (got < 0) return errno;
    if (got == 0) break;
    const std::string_view text = tape.text_in(std::string_view(buffer, static_cast<std::size_t>(got)));
    whole = text.size() <= most - out.size();
    out.append(text.substr(0, most - out.size()));
  }
  if (nul_line != nullptr && whole && tape.nul_inside()) *nul_line = engine::nul_line(out);
  return 0;
}

int read_whole_file(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int err = read_all(fd, out);
  ::close(fd);
  return err;
}

// Returns the descriptor number a path names, or -1 for an ordinary path: "/dev/fd/12" gives 12,
// while "/dev/fd/" and "/dev/fd/1x" give -1.
int descriptor_of_path(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  std::string_view digits;
  for (const std::string_view prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.starts_with(prefix)) digits = std::string_view(path).substr(prefix.size());
  }
  // Nine digits reach at most 999999999, which fits an int, so the sum below cannot overflow.
  if (digits.empty() || digits.size() > 9) return -1;
  int fd = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return -1;
    fd = fd * 10 + (c - '0');
  }
  return fd;
}

// One write may take only part of the bytes, so the loop drops what was accepted and sends the
// rest.
int write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return 0;
}

namespace {

// The umask can only be read by setting it, hence the second call to put it back. A umask of 022
// gives 0644.
mode_t default_file_mode() {
  // The mode a newly created file gets: 0666 less the process's umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// The file a chain of symbolic links ends at, for a path whose final file
// does not exist: what a shell's ">" would create.
std::string end_of_links(std::string path) {
  // The hop limit ends a circular chain; readlink failing on something that is not a link is the
  // normal way out.
  for (int hops = 0; hops < 40; ++hops) {
    char link[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), link, sizeof link);
    if (n <= 0) return path;
    std::string next(link, static_cast<std::size_t>(n));
    const std::size_t slash = path.rfind('/');
    // A relative link counts from the folder holding the link: "a/b" pointing to "c" becomes
    // "a/c".
    if (next.front() != '/' && slash != std::string::npos) next.insert(0, path, 0, slash + 1);
    path = std::move(next);
  }
  return path;
}

// "DIR/.NAME.XXXXXX", with NAME shortened when the whole would pass the
// longest file name a folder takes.
std::string temporary_name_for(const std::string& target) {
  // The name is cut to 247 bytes, since 1 + 247 + 7 is 255. Staying in the target's folder keeps
  // the later rename within one directory.
  constexpr std::size_t kNameMax = 255, kAdded = 8;  // "." and ".XXXXXX"
  const std::size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.size() > kNameMax - kAdded) name.resize(kNameMax - kAdded);
  return dir + "." + name + ".XXXXXX";
}

// Whether a descriptor's file can be given a name through /proc, which
// linkat needs for it without privileges.
bool descriptors_can_be_linked() {
  static const bool can = ::access("/proc/self/fd", X_OK) == 0;
  return can;
}

// An unnamed temporary file cannot be made in that folder's file system,
// or by this kernel.
bool no_unnamed_files(int error_code) { return error_code == EOPNOTSUPP || error_code == EISDIR || error_code == EINVAL; }

}  // namespace

AtomicFileWriter::~AtomicFileWriter() { discard(); }

void AtomicFileWriter::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  unnamed_ = synced_ = false;
  if (!temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
}

int AtomicFileWriter::open_descriptor(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return EBADF;
  in_place_ = true;
  // A duplicate lets the writer close fd_ while the caller's descriptor stays open; starting at 3
  // keeps it off the standard streams.
  fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  return fd_ < 0 ? errno : 0;
}

int AtomicFileWriter::open(const std::string& path, Links links) {
  discard();
  target_ = path;
  links_ = links;
  in_place_ = taken_ = keeps_owner_ = folder_refused_ = false;
  mode_ = default_file_mode();
  if (const int fd = descriptor_of_path(path); fd >= 0) return open_descriptor(fd);
  const bool follow = links == Links::Follow;
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
    if (errno != ENOENT) return errno;
    if (follow) target_ = end_of_links(path);
    return open_temporary();
  }
  taken_ = true;
  // Not followed: the link gives way to a new file.
  if (S_ISLNK(st.st_mode)) return open_temporary();
  if (follow) {
    char real[PATH_MAX];
    if (::realpath(path.c_str(), real) != nullptr) target_ = real;
  }
  // Probe that the existing file may be written: never rename over a file
  // the user could not have written in place.
  const int probe = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (probe < 0) return errno;
  ::close(probe);
  if (!S_ISREG(st.st_mode)) {
    in_place_ = true;
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    return fd_ < 0 ? errno : 0;
  }
  keeps_owner_ = true;
  owner_ = st.st_uid;
  group_ = st.st_gid;
  mode_ = st.st_mode & 07777;
  return open_temporary();
}

// An unnamed file for a new target is made with the mode new files get
// (the umask, or the folder's default access list, applied by the system);
// every other is made private and given its mode once written.
int AtomicFileWriter::open_temporary() {
  if (descriptors_can_be_linked()) {
    fd_ = ::open(folder().c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, keeps_owner_ ? 0600 : 0666);
    if (fd_ >= 0) {
      unnamed_ = true;
      return 0;
    }
    const int err = errno;
    if (!no_unnamed_files(err)) {
      folder_refused_ = true;
      return err;
    }
  }
  std::string temp = temporary_name_for(target_);
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    folder_refused_ = true;
    return errno;
  }
  fd_ = fd;
  temp_ = temp;
  return 0;
}

// After the last write: a write by a process without the privilege clears
// the set-user-ID and set-group-ID bits, and so does a change of owner.
int AtomicFileWriter::set_owner_and_mode() {
  if (keeps_owner_ && ::fchown(fd_, owner_, group_) != 0) {
    // Only a privileged process may give the file away; the mode still holds.
  }
  if ((keeps_owner_ || !unnamed_) && ::fchmod(fd_, mode_) != 0) return errno;
  return 0;
}

// Names the unnamed file beside the target, under a name no file has.
int AtomicFileWriter::link_beside() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string from = "/proc/self/fd/" + std::to_string(fd_);
  std::string temp = temporary_name_for(target_);
  for (int tries = 0; tries < 100; ++tries) {
    unsigned char random[6];
    ::arc4random_buf(random, sizeof random);
    for (std::size_t i = 0; i < sizeof random; ++i) temp[temp.size() - 6 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = std::move(temp);
      unnamed_ = false;
      return 0;
    }
    if (errno != EEXIST) return errno;
  }
  return EEXIST;
}

// Gives the file the target's name, which was free when it was opened,
// without a name in between; EEXIST when a file has taken it since.
int AtomicFileWriter::put_at_free_name() {
  if (unnamed_) {
    const std::string from = "/proc/self/fd/" + std::to_string(fd_);
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
    unnamed_ = false;
    return close_written();
  }
  if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    if (err != EINVAL && err != ENOSYS) return err;
    // A file system that cannot rename on that condition: looked at first.
    struct stat st {};
    if (::lstat(target_.c_str(), &st) == 0) return EEXIST;
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return errno;
  }
  temp_.clear();
  return 0;
}

// "a.txt" gives ".", "/a" gives "/", and "/x/a" gives "/x".
std::string AtomicFileWriter::folder() const {
  const std::size_t slash = target_.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : target_.substr(0, slash);
}

// An error discards the output, so later writes return EBADF.
int AtomicFileWriter::write(std::string_view bytes) {
  if (fd_ < 0) return EBADF;
  const int err = write_all(fd_, bytes);
  if (err != 0) discard();
  return err;
}

int AtomicFileWriter::sync() {
  if (fd_ < 0) return EBADF;
  if (!in_place_) {
    if (const int err = set_owner_and_mode()) {
      discard();
      return err;
    }
  }
  if (::fsync(fd_) != 0 && errno != EINVAL && !in_place_) {
    const int err = errno;
    discard();
    return err;
  }
  // An unnamed file stays open until it is linked.
  if (unnamed_) {
    synced_ = true;
    return 0;
  }
  return close_written();
}

int AtomicFileWriter::close_written() {
  const int closed = ::close(fd_);
  const int close_err = errno;
  fd_ = -1;
  synced_ = false;
  if (closed != 0) {
    discard();
    return close_err;
  }
  return 0;
}

int AtomicFileWriter::replace() {
  if (in_place_) return 0;
  if (fd_ < 0 && temp_.empty()) return EBADF;
  if (!taken_) {
    const int err = put_at_free_name();
    if (err == 0) return 0;
    if (err != EEXIST || links_ == Links::Replace) {
      discard();
      return err;
    }
    // Followed links: a file made at the name meanwhile is replaced, as
    // one there from the start would have been.
  }
  if (unnamed_ && fd_ >= 0) {
    if (const int err = link_beside()) {
      discard();
      return err;
    }
  }
  if (fd_ >= 0) {
    if (const int err = close_written()) return err;
  }
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    const int err = errno;
    discard();
    return err;
  }
  temp_.clear();
  return 0;
}

int AtomicFileWriter::commit() {
  // Contents reach the disk before the rename, so a crash cannot leave the target name on
  // unfinished data.
  if (const int err = sync()) return err;
  const bool renames = !in_place_;
  if (const int err = replace()) return err;
  // Make the rename itself durable; a failure here loses nothing.
  if (renames) sync_folder(folder());
  return 0;
}

void sync_folder(const std::string& folder) {
  const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}

int keep_backup(const std::string& path, const std::string& backup) {
  if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, backup.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int err = errno;
  struct stat file {}, there {};
  if (err == EEXIST) {
    // Only a hard link to the file itself is its backup already.
    const bool same = ::stat(path.c_str(), &file) == 0 && ::lstat(backup.c_str(), &there) == 0 &&
                      file.st_dev == there.st_dev && file.st_ino == there.st_ino;
    return same ? 0 : EEXIST;
  }
  if (err != EPERM && err != EXDEV && err != EMLINK && err != ENOTSUP) return err;
  // No hard links here: a copy instead, under the name only while it is free.
  std::string bytes;
  if (const int read_err = read_whole_file(path, bytes)) return read_err;
  if (::lstat(backup.c_str(), &there) == 0) return EEXIST;
  AtomicFileWriter copy;
  int copy_err = copy.open(backup, AtomicFileWriter::Links::Replace);
  if (copy_err == 0) copy_err = copy.write(bytes);
  if (copy_err == 0) copy_err = copy.commit();
  return copy_err;
}

// On any error the writer's destructor removes whatever temporary remains.
int replace_file_atomically(const std::string& path, std::string_view bytes) {
  AtomicFileWriter writer;
  int err = writer.open(path);
  if (err == 0) err = writer.write(bytes);
  if (err == 0) err = writer.commit();
  return err;
}

}  // namespace engine
