#include "engine/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace engine {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/file_io_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override {
    std::system(("chattr -i " + dir + "/* >/dev/null 2>&1").c_str());
    fs::remove_all(dir);
  }
  std::string read(const std::string& path) {
    std::string out;
    EXPECT_EQ(read_whole_file(path, out), 0);
    return out;
  }
  std::string dir;
};

TEST_F(FileIoTest, ReplaceCreatesAndReplacesKeepingPermissions) {
  const std::string path = dir + "/out.txt";
  ASSERT_EQ(replace_file_atomically(path, "first"), 0);
  EXPECT_EQ(read(path), "first");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(replace_file_atomically(path, "second\r\n"), 0);
  EXPECT_EQ(read(path), "second\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, UncommittedWriteLeavesTheOldFile) {
  const std::string path = dir + "/out.txt";
  ASSERT_EQ(replace_file_atomically(path, "old"), 0);
  {
    AtomicFileWriter writer;
    ASSERT_EQ(writer.open(path), 0);
    ASSERT_EQ(writer.write("new and longer"), 0);
  }
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, FollowsSymbolicLinks) {
  const std::string real = dir + "/real.txt", link = dir + "/link.txt";
  ASSERT_EQ(replace_file_atomically(real, "old"), 0);
  fs::create_symlink(real, link);
  ASSERT_EQ(replace_file_atomically(link, "new"), 0);
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
}

TEST_F(FileIoTest, FailuresLeaveEverythingAsItWas) {
  EXPECT_EQ(replace_file_atomically(dir + "/missing/out.txt", "x"), ENOENT);
  EXPECT_EQ(replace_file_atomically("/dev/full", "x"), ENOSPC);
  // A device is written in place, never renamed over.
  EXPECT_EQ(replace_file_atomically("/dev/null", "x"), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const std::string path = dir + "/locked.txt";
  ASSERT_EQ(replace_file_atomically(path, "old"), 0);
  if (std::system(("chattr +i " + path + " >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "chattr +i is not available here";
  EXPECT_NE(replace_file_atomically(path, "new"), 0);
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, ReadReportsTheSystemError) {
  std::string out;
  EXPECT_EQ(read_whole_file(dir + "/none", out), ENOENT);
  EXPECT_EQ(read_whole_file(dir, out), EISDIR);
  EXPECT_EQ(system_reason(ENOENT), "No such file or directory");
}

}  // namespace
}  // namespace engine
