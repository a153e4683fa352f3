// Helpers of the fault tests: running umconv as a process with its time and
// peak memory (from tests/support), folder listings. Temporary folders, private tmpfs mounts,
// whole-file helpers and the child-process runner come from tests/support.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "engine/line_text.h"
#include "support/child.h"
#include "support/files.h"
#include "support/umconv_process.h"

namespace faults {

using support::mount_private_tmpfs;
using support::read_bytes;
using support::remount_read_only;
using support::run_in_child;
using support::set_immutable;
using support::TempDir;
using support::write_bytes;

using Outcome = support::UmconvOutcome;

// Runs umconv with args; standard input from stdin_path, standard output
// and error into files in scratch (a folder of the test's own).
inline Outcome run_umconv(const std::vector<std::string>& args, const std::string& scratch,
                          const std::string& stdin_path = "/dev/null",
                          const std::vector<std::pair<std::string, std::string>>& env = {}) {
  return support::run_umconv(args, scratch, {stdin_path, std::nullopt}, env);
}

// Names in a folder, sorted, without the umconv runner's own files.
inline std::vector<std::string> listing(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != ".." && name != ".stdout" && name != ".stderr") names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A named pipe, removed before its folder (whose clean-up would block
// opening it): declare it after the TempDir that holds it.
struct Fifo {
  explicit Fifo(std::string p) : path(std::move(p)) { made = ::mkfifo(path.c_str(), 0600) == 0; }
  ~Fifo() { ::unlink(path.c_str()); }
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;
  std::string path;
  bool made;
};

// A file's previous content with every kind of byte in it, so that any
// change shows.
inline std::string previous_content() {
  std::string bytes = "previous result\r\nX0,001 \r\n";
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes + "\r\n";
}

// What a folder held after a kill: the file looked at (empty when it is
// missing), and every other file in it with its bytes.
struct AfterKill {
  std::string content;
  std::map<std::string, std::string> others;
};

// Runs write_forever (which loops, writing path) in a child process and
// kills it with SIGKILL after each delay in turn, a fresh child each time.
// Returns what path and its folder held after each kill; the other files
// are removed after each.
inline std::vector<AfterKill> contents_after_kills(const std::string& path, const std::function<void()>& write_forever,
                                                   const std::vector<int>& delays_us) {
  std::vector<AfterKill> seen;
  const std::string folder = path.substr(0, path.rfind('/'));
  for (const int delay : delays_us) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      write_forever();
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    AfterKill after;
    for (const std::string& name : listing(folder)) {
      if (folder + "/" + name == path) after.content = read_bytes(path);
      else after.others[name] = read_bytes(folder + "/" + name);
    }
    // What one kill left is not counted again at the next.
    for (const auto& [name, bytes] : after.others) ::unlink((folder + "/" + name).c_str());
    seen.push_back(std::move(after));
  }
  return seen;
}

// The size of a file that process pid holds open in folder dir without a
// name (a temporary file made with O_TMPFILE), or -1 when it holds none.
inline long long unnamed_file_size(pid_t pid, const std::string& dir) {
  std::string folder = dir;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(fds, ec)) {
    const std::string to = std::filesystem::read_symlink(entry.path(), ec).string();
    if (ec || !to.starts_with(folder + "/#") || !to.ends_with(" (deleted)")) continue;
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0) return st.st_size;
  }
  return -1;
}

}  // namespace faults
