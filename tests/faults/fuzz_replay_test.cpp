// Runs a fuzz target's checks on every input of its corpus in fuzz/corpus, so
// that the ordinary and the sanitizer test builds (gcc, no libFuzzer) keep
// the properties the fuzzers check on the inputs they were seeded with.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "engine/file_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

TEST(FuzzReplay, EveryCorpusInputKeepsTheProperties) {
  if (LLVMFuzzerInitialize != nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(FUZZ_CORPUS)) {
    std::string bytes;
    ASSERT_EQ(engine::read_whole_file(entry.path().string(), bytes), 0) << entry.path();
    SCOPED_TRACE(entry.path().string());
    // A broken property aborts the process: the test fails with the input's
    // details on standard error.
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++count;
  }
  EXPECT_GT(count, 0u) << "empty corpus " << FUZZ_CORPUS;
}

}  // namespace
