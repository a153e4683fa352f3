// Running part of a test in a child process.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>

namespace support {

// Runs fn in a child process, so that it may drop privileges or mount file
// systems without touching the test process. fn returns "" when all went
// well, "skip: why" when the environment cannot run it, otherwise what went
// wrong; that text comes back.
inline std::string run_in_child(const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "pipe failed";
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    std::string result;
    try {
      result = fn();
    } catch (const std::exception& e) {
      result = std::string("exception: ") + e.what();
    }
    std::size_t off = 0;
    while (off < result.size()) {
      const ssize_t put = ::write(fds[1], result.data() + off, result.size() - off);
      if (put <= 0) break;
      off += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buf[256];
  ssize_t got;
  while ((got = ::read(fds[0], buf, sizeof buf)) > 0) result.append(buf, static_cast<std::size_t>(got));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child process died";
  return result;
}

// In the calling process (a child of the test): a mount namespace of its
// own with a tmpfs of the given options on dir. False when not allowed.
inline bool mount_private_tmpfs(const std::string& dir, const std::string& options) {
  return ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// Makes the tmpfs mount_private_tmpfs put on dir read-only.
inline bool remount_read_only(const std::string& dir) {
  return ::mount("tmpfs", dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace support
