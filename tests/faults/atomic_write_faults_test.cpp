// The atomic file writer when its process dies in the middle of a write.
#include <poll.h>

#include <gtest/gtest.h>

#include "engine/file_io.h"
#include "fault_support.h"

namespace faults {
namespace {

// The writer has written the whole new content and is killed before
// commit: the new bytes sit in a file without a name, so the folder shows
// nothing of them, and the target keeps its old bytes (or stays missing).
TEST(AtomicWriteFaults, KilledBetweenWritingAndRenamingLeavesTheOldFile) {
  for (const bool existing : {true, false}) {
    SCOPED_TRACE(existing ? "existing target" : "new target");
    TempDir dir;
    const std::string path = dir.file("result.txt");
    const std::string old_bytes = previous_content();
    if (existing) write_bytes(path, old_bytes);
    const std::vector<std::string> before = listing(dir.path());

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
    EXPECT_EQ(listing(dir.path()), before);
    EXPECT_EQ(unnamed_file_size(pid, dir.path()), 1 << 20);

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    EXPECT_EQ(listing(dir.path()), before);
    if (existing) {
      EXPECT_EQ(read_bytes(path), old_bytes);
    }
  }
}

// Killed at any moment of a stream of replacements: the file always holds
// one whole version, never a mix or a cut one. Nothing else stays in the
// folder, but for the instant between naming the new file beside the
// target and renaming it over it: a kill right there leaves that name,
// with a whole version in it.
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
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("after kill " + std::to_string(i));
    EXPECT_TRUE(seen[i].content == a || seen[i].content == b) << seen[i].content.size() << " bytes";
    EXPECT_LE(seen[i].others.size(), 1u);
    for (const auto& [name, bytes] : seen[i].others)
      EXPECT_TRUE(name.starts_with(".result.txt.") && (bytes == a || bytes == b))
          << name << ": " << bytes.size() << " bytes";
  }
}

// New files written one after the other: a kill at any moment leaves each
// either missing or whole, and never a name of a temporary file.
TEST(AtomicWriteFaults, KilledWhileMakingNewFilesLeavesOnlyWholeOnes) {
  TempDir dir;
  const std::string a(300 * 1024, 'a');
  std::vector<int> delays;
  for (int i = 0; i < 24; ++i) delays.push_back(200 + i * 700);
  const auto seen = contents_after_kills(
      dir.file("first.txt"),
      [&] {
        // Names of this child's own: none of them is there before.
        const std::string stem = dir.file("n" + std::to_string(::getpid()) + "_");
        for (int k = 0;; ++k) engine::replace_file_atomically(stem + std::to_string(k) + ".txt", a);
      },
      delays);
  for (std::size_t i = 0; i < seen.size(); ++i) {
    SCOPED_TRACE("after kill " + std::to_string(i));
    for (const auto& [name, bytes] : seen[i].others)
      EXPECT_TRUE(name.starts_with("n") && bytes == a) << name << ": " << bytes.size() << " bytes";
  }
}

}  // namespace
}  // namespace faults
