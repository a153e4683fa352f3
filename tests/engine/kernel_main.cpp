// The main of the suites CTest runs once per build of the short-line kernel:
// "--kernel=NAME" runs the whole suite with that build, in this process and,
// through UMCONV_KERNEL, in every umconv the suite starts; a build this CPU
// cannot run skips every test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "engine/convert.h"

namespace {

class SkipAll : public ::testing::Environment {
 public:
  explicit SkipAll(std::string why) : why_(std::move(why)) {}
  void SetUp() override { GTEST_SKIP() << why_; }

 private:
  std::string why_;
};

}  // namespace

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
      ::setenv("UMCONV_KERNEL", std::string(name).c_str(), 1);
    } catch (const engine::EngineError& e) {
      ::testing::AddGlobalTestEnvironment(new SkipAll(e.what()));
    }
  }
  return RUN_ALL_TESTS();
}
