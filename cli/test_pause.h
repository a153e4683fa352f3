// A hook for the tests of files that change while umconv works on them.
// With UMCONV_TEST_PAUSE_FDS=W,R in the environment, W and R being pipes
// the test holds the other ends of, umconv writes a file's name and a line
// end to W once the first block of that file's result is written (and, with
// -i, "synced NAME" once its result is on the disk, right before the file is
// looked at a last time and replaced), and waits for a byte (or the end) on
// R before going on. Without it, nothing happens.
#pragma once

#include <string_view>

namespace umconv {

void test_pause(std::string_view file);
// Whether the hook is on.
bool test_pausing();

}  // namespace umconv
