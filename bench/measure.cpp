// Runs a command several times with its output thrown away and prints the
// best wall time in seconds and the largest peak memory in KiB:
//   measure [--runs N] [--stdin FILE] -- COMMAND ARGS...
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  int runs = 3;
  const char* input = nullptr;
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--stdin") == 0 && i + 1 < argc) input = argv[++i];
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "usage: measure [--runs N] [--stdin FILE] -- COMMAND ARGS...\n");
    return 2;
  }
  char** command = argv + i + 1;
  double best = -1;
  long peak_kb = 0;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open("/dev/null", O_WRONLY);
      dup2(out, 1);
      if (input != nullptr) dup2(open(input, O_RDONLY), 0);
      execvp(command[0], command);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 1)) {
      std::fprintf(stderr, "measure: %s failed\n", command[0]);
      return 1;
    }
    if (best < 0 || seconds < best) best = seconds;
    if (usage.ru_maxrss > peak_kb) peak_kb = usage.ru_maxrss;
  }
  std::printf("%.4f %ld\n", best, peak_kb);
  return 0;
}
