// kernel_gate KERNEL PROGRAM [ARG]...: runs PROGRAM with UMCONV_KERNEL=KERNEL,
// so that every conversion in it, and in every umconv it starts, runs that
// build of the short-line kernel. On a CPU that cannot run the build it ends
// with status 77, which CTest takes as a skip.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/convert.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: kernel_gate KERNEL PROGRAM [ARG]...\n", stderr);
    return 2;
  }
  const std::optional<engine::Kernel> k = engine::kernel_named(argv[1]);
  if (!k) {
    std::fprintf(stderr, "kernel_gate: no kernel named %s\n", argv[1]);
    return 2;
  }
  const std::vector<engine::Kernel> runnable = engine::runnable_kernels();
  if (std::find(runnable.begin(), runnable.end(), *k) == runnable.end()) {
    std::fprintf(stderr, "kernel_gate: this CPU cannot run the kernel %s: skipped\n", argv[1]);
    return 77;
  }
  ::setenv("UMCONV_KERNEL", argv[1], 1);
  ::execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}
