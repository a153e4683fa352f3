// The main of the suites CTest runs once per build of the short-line kernel:
// "--kernel=NAME" runs the whole suite with that build, in this process and,
// through UMCONV_KERNEL, in every umconv the suite starts; a build this CPU
// cannot run runs no test, and the "[  SKIPPED ]" line makes CTest count the
// run as skipped (SKIP_REGULAR_EXPRESSION, tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/convert.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  constexpr std::string_view kOption = "--kernel=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (!arg.starts_with(kOption)) continue;
    const std::string_view name = arg.substr(kOption.size());
    const std::optional<engine::Kernel> k = engine::kernel_named(name);
    if (!k) {
      std::fprintf(stderr, "unknown kernel: %s\n", argv[i]);
      return 2;
    }
    try {
      engine::use_kernel(*k);
    } catch (const engine::EngineError& e) {
      std::printf("[  SKIPPED ] every test: %s\n", e.what());
      return 0;
    }
    ::setenv("UMCONV_KERNEL", std::string(name).c_str(), 1);
  }
  return RUN_ALL_TESTS();
}
