// The atomic file writer when its process dies in the middle of a write.
#include <poll.h>

#include <gtest/gtest.h>

#include "engine/file_io.h"
#include "fault_support.h"

namespace faults {
namespace {

// The writer has written the whole new content to its temporary file and is
// killed before commit: the target keeps its old bytes.
TEST(AtomicWriteFaults, KilledBetweenWritingAndRenamingLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("result.txt");
  const std::string old_bytes = previous_content();
  write_bytes(path, old_bytes);

  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    engine::AtomicFileWriter writer;
    const bool ok = writer.open(path) == 0 && writer.write(std::string(1 << 20, 'n')) == 0;
    const char done = ok ? 'w' : 'e';
    (void)!::write(ready[1], &done, 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  pollfd wait_ready{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&wait_ready, 1, 10000), 1) << "the writer did not report";
  char done = 0;
  ASSERT_EQ(::read(ready[0], &done, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(done, 'w');
  // The new content sits in a temporary file beside the target.
  const std::vector<std::string> during = listing(dir.path());
  ASSERT_EQ(during.size(), 2u);
  const std::string temp = dir.file(during[0] == "result.txt" ? during[1] : during[0]);
  EXPECT_EQ(read_bytes(temp).size(), 1u << 20);

  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_EQ(read_bytes(path), old_bytes);
}

// Killed at any moment of a stream of replacements: the file always holds
// one whole version, never a mix or a cut one.
TEST(AtomicWriteFaults, KilledAtAnyMomentLeavesOneWholeVersion) {
  TempDir dir;
  const std::string path = dir.file("result.txt");
  const std::string a(300 * 1024, 'a'), b = "bbbbb\r\n";
  write_bytes(path, a);
  std::vector<int> delays;
  for (int i = 0; i < 24; ++i) delays.push_back(200 + i * 700);
  const auto seen = contents_after_kills(
      path,
      [&] {
        for (;;) {
          engine::replace_file_atomically(path, b);
          engine::replace_file_atomically(path, a);
        }
      },
      delays);
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_TRUE(seen[i] == a || seen[i] == b) << "after kill " << i << ": " << seen[i].size() << " bytes";
}

}  // namespace
}  // namespace faults
