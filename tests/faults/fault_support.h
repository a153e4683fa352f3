// Helpers of the fault tests: running umconv as a process with its time and
// peak memory (from tests/support), folder listings. Temporary folders, private tmpfs mounts,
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
