/*
 * Lets a test stop the run at a chosen point: the file's name goes out on one pipe, then a
 * blocking read on the other holds this thread.
 */
#include "test_pause.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/file_io.h"

namespace umconv {
namespace {

struct Pipes {
  int to_test = -1, from_test = -1;
};

bool is_pipe(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

Pipes pipes_from_environment() {
  Pipes p;
  const char* value = std::getenv("UMCONV_TEST_PAUSE_FDS");
  if (value == nullptr || std::sscanf(value, "%d,%d", &p.to_test, &p.from_test) != 2 || !is_pipe(p.to_test) ||
      !is_pipe(p.from_test))
    return {};
  // Only a fully checked pair gets here; a value of "7" alone would already have set to_test,
  // hence the fresh Pipes returned above.
  return p;
}

const Pipes& pipes() {
  // Initialised on the first call only, so later changes to the environment have no effect.
  static const Pipes from_environment = pipes_from_environment();
  return from_environment;
}

}  // namespace

bool test_pausing() { return pipes().to_test >= 0; }

void test_pause(std::string_view file) {
  const Pipes& p = pipes();
  if (p.to_test < 0) return;
  engine::write_all(p.to_test, std::string(file) + "\n");
  char answer;
  engine::read_some(p.from_test, &answer, 1);
}

}  // namespace umconv
