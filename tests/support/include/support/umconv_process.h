// umconv run as a process, for the tests that drive the tool from outside.
// The including target defines UMCONV_PATH, the built tool.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/file_io.h"

namespace support {

// Starts umconv with args in the C locale; prepare runs in the child before
// the tool starts (descriptors, limits, more environment).
inline pid_t start_umconv(const std::vector<std::string>& args, const std::function<void()>& prepare) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("LC_ALL", "C", 1);
    prepare();
    std::vector<char*> argv{const_cast<char*>(UMCONV_PATH)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(UMCONV_PATH, argv.data());
    ::_exit(127);
  }
  return pid;
}

struct UmconvOutcome {
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string out, err;
  long peak_rss_kb = 0;
  double seconds = 0;
};

// Where a run's standard input comes from: a file, or the given bytes
// through a pipe.
struct UmconvInput {
  std::string path = "/dev/null";
  std::optional<std::string> piped;
};

// Runs umconv with args to its end; standard output and error go to files in
// scratch (a folder of the test's own), which are removed again.
inline UmconvOutcome run_umconv(const std::vector<std::string>& args, const std::string& scratch,
                                const UmconvInput& input = {},
                                const std::vector<std::pair<std::string, std::string>>& env = {}) {
  const std::string out = scratch + "/.stdout", err = scratch + "/.stderr";
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = start_umconv(args, [&] {
    int in_fd = -1;
    if (input.piped) {
      int p[2];
      if (::pipe(p) != 0) ::_exit(126);
      if (::fork() == 0) {
        ::close(p[0]);
        engine::write_all(p[1], *input.piped);
        ::_exit(0);
      }
      ::close(p[1]);
      in_fd = p[0];
    } else {
      in_fd = ::open(input.path.c_str(), O_RDONLY);
    }
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in_fd < 0 || out_fd < 0 || err_fd < 0) ::_exit(126);
    ::dup2(in_fd, 0);
    ::dup2(out_fd, 1);
    ::dup2(err_fd, 2);
    for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
  });
  UmconvOutcome r;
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

}  // namespace support
