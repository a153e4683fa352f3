// Helpers of the fault tests: running umconv as a process with its time and
// peak memory, folder listings. Temporary folders, private tmpfs mounts,
// whole-file helpers and the child-process runner come from tests/support.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <utility>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "engine/line_text.h"
#include "support/child.h"
#include "support/files.h"

// The name the umconv fault tests still use for the shared helper.
namespace settings::testing {
using support::exists;
}  // namespace settings::testing

namespace faults {

using support::mount_private_tmpfs;
using support::read_bytes;
using support::remount_read_only;
using support::run_in_child;
using support::set_immutable;
using support::TempDir;
using support::write_bytes;

struct Outcome {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out, err;
  long peak_rss_kb = 0;
  double seconds = 0;
};

// Runs umconv with args; standard input from stdin_path, standard output
// and error into files in scratch (a folder of the test's own).
inline Outcome run_umconv(const std::vector<std::string>& args, const std::string& scratch,
                          const std::string& stdin_path = "/dev/null",
                          const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const std::string out = scratch + "/.stdout", err = scratch + "/.stderr";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int in_fd = ::open(stdin_path.c_str(), O_RDONLY);
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    std::vector<char*> argv{const_cast<char*>(UMCONV_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::setenv("LC_ALL", "C", 1);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
    ::execv(UMCONV_PATH, argv.data());
    ::_exit(127);
  }
  Outcome r;
  int status = 0;
  struct rusage usage {};
  ::wait4(pid, &status, 0, &usage);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.peak_rss_kb = usage.ru_maxrss;
  engine::read_whole_file(out, r.out);
  engine::read_whole_file(err, r.err);
  ::unlink(out.c_str());
  ::unlink(err.c_str());
  return r;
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

// A file's previous content with every kind of byte in it, so that any
// change shows.
inline std::string previous_content() {
  std::string bytes = "previous result\r\nX0,001 \r\n";
  for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes + "\r\n";
}

// Runs write_forever (which loops, writing path) in a child process and
// kills it with SIGKILL after each delay in turn, a fresh child each time.
// Returns what path held after each kill.
inline std::vector<std::string> contents_after_kills(const std::string& path,
                                                     const std::function<void()>& write_forever,
                                                     const std::vector<int>& delays_us) {
  std::vector<std::string> seen;
  for (const int delay : delays_us) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      write_forever();
      ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(delay));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    seen.push_back(read_bytes(path));
  }
  return seen;
}

}  // namespace faults
