#include "engine/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <vector>

#include "support/files.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so tmp is never shared between tests.
class FileIoTest : public ::testing::Test {
 protected:
  // Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
  // returns a string.
  std::string read(const std::string& path) {
    std::string out;
    EXPECT_EQ(read_whole_file(path, out), 0);
    return out;
  }
  support::TempDir tmp;
};

TEST_F(FileIoTest, ReplaceCreatesAndReplacesKeepingPermissions) {
  const std::string path = tmp.file("out.txt");
  ASSERT_EQ(replace_file_atomically(path, "first"), 0);
  EXPECT_EQ(read(path), "first");
  // 0640 differs from the 0644 a new file commonly gets, so a mode taken from a fresh file would
  // show.
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(replace_file_atomically(path, "second\r\n"), 0);
  EXPECT_EQ(read(path), "second\r\n");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // No temporary file is left behind.
  EXPECT_EQ(support::listing(tmp.path()).size(), 1u);
}

TEST_F(FileIoTest, UncommittedWriteLeavesTheOldFile) {
  const std::string path = tmp.file("out.txt");
  ASSERT_EQ(replace_file_atomically(path, "old"), 0);
  {
    // The inner scope destroys the writer before the checks, with no call to replace.
    AtomicFileWriter writer;
    ASSERT_EQ(writer.open(path), 0);
    ASSERT_EQ(writer.write("new and longer"), 0);
  }
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(support::listing(tmp.path()).size(), 1u);
}

TEST_F(FileIoTest, FollowsSymbolicLinks) {
  const std::string real = tmp.file("real.txt"), link = tmp.file("link.txt");
  ASSERT_EQ(replace_file_atomically(real, "old"), 0);
  fs::create_symlink(real, link);
  ASSERT_EQ(replace_file_atomically(link, "new"), 0);
  // A rename onto the link's own path would have left a regular file here and the old text in
  // real.txt.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(read(real), "new");
}

// Links::Replace takes the path's own name as the target: a symbolic link
// there gives way to the new file, and what it pointed to (a file, nothing,
// a folder) is left alone; a new file gets the mode new files get.
TEST_F(FileIoTest, ReplacingLinksLeavesWhatTheyPointTo) {
  const mode_t mask = ::umask(022);
  ASSERT_EQ(replace_file_atomically(tmp.file("real.txt"), "old"), 0);
  ASSERT_EQ(::chmod(tmp.file("real.txt").c_str(), 0600), 0);
  fs::create_directory(tmp.file("folder"));
  for (const char* to : {"real.txt", "missing.txt", "folder"}) {
    SCOPED_TRACE(to);
    const std::string link = tmp.file("link.txt");
    fs::create_symlink(to, link);
    AtomicFileWriter writer;
    ASSERT_EQ(writer.open(link, AtomicFileWriter::Links::Replace), 0);
    ASSERT_EQ(writer.write("new"), 0);
    ASSERT_EQ(writer.commit(), 0);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read(link), "new");
    struct stat st {};
    ASSERT_EQ(::stat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ::unlink(link.c_str());
  }
  ::umask(mask);
  EXPECT_EQ(read(tmp.file("real.txt")), "old");
  EXPECT_FALSE(fs::exists(tmp.file("missing.txt")));
  EXPECT_TRUE(fs::is_empty(tmp.file("folder")));
}

// A target missing when the writer opens gets the file under its name with
// no name in between. When a file takes that name meanwhile, Links::Follow
// replaces it as it would have replaced one there from the start, and
// Links::Replace leaves it and fails with EEXIST; either way no temporary
// file stays.
TEST_F(FileIoTest, FreeNameTakenWhileWriting) {
  for (const auto links : {AtomicFileWriter::Links::Follow, AtomicFileWriter::Links::Replace}) {
    const bool follow = links == AtomicFileWriter::Links::Follow;
    SCOPED_TRACE(follow ? "following links" : "replacing links");
    const std::string path = tmp.file("out.nc");
    AtomicFileWriter writer;
    ASSERT_EQ(writer.open(path, links), 0);
    ASSERT_EQ(writer.write("new"), 0);
    ASSERT_EQ(writer.sync(), 0);
    support::write_bytes(path, "made meanwhile");
    EXPECT_EQ(writer.replace(), follow ? 0 : EEXIST);
    EXPECT_EQ(read(path), follow ? "new" : "made meanwhile");
    EXPECT_EQ(support::listing(tmp.path()), std::vector<std::string>{"out.nc"});
    ::unlink(path.c_str());
  }
}

// A backup is another name of the file as it is; one that is there already
// is never replaced, unless it is a hard link to the file itself.
TEST_F(FileIoTest, BackupsAreNeverReplaced) {
  const std::string path = tmp.file("a.nc"), backup = tmp.file("a.nc.bak");
  ASSERT_EQ(replace_file_atomically(path, "original"), 0);
  ASSERT_EQ(keep_backup(path, backup), 0);
  ASSERT_EQ(replace_file_atomically(path, "converted"), 0);
  EXPECT_EQ(keep_backup(path, backup), EEXIST);
  EXPECT_EQ(read(backup), "original");
  fs::remove(backup);
  fs::create_symlink("a.nc", backup);  // would follow the file when it is replaced
  EXPECT_EQ(keep_backup(path, backup), EEXIST);
  EXPECT_TRUE(fs::is_symlink(backup));
  fs::remove(backup);
  ASSERT_EQ(::link(path.c_str(), backup.c_str()), 0);
  EXPECT_EQ(keep_backup(path, backup), 0);
  EXPECT_EQ(support::listing(tmp.path()), (std::vector<std::string>{"a.nc", "a.nc.bak"}));
}

TEST_F(FileIoTest, FailuresLeaveEverythingAsItWas) {
  EXPECT_EQ(replace_file_atomically(tmp.file("missing/out.txt"), "x"), ENOENT);
  // /dev/full opens normally and fails on writing, so this covers an error that comes after a
  // successful open.
  EXPECT_EQ(replace_file_atomically("/dev/full", "x"), ENOSPC);
  // A device is written in place, never renamed over.
  EXPECT_EQ(replace_file_atomically("/dev/null", "x"), 0);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  const std::string path = tmp.file("locked.txt");
  ASSERT_EQ(replace_file_atomically(path, "old"), 0);
  // Permission bits would not do here: a rename needs rights on the folder, not on the file it
  // replaces, and root passes both. The immutable attribute stops even root.
  if (!support::set_immutable(path, true)) GTEST_SKIP() << "the immutable attribute is not available here";
  EXPECT_NE(replace_file_atomically(path, "new"), 0);
  EXPECT_EQ(read(path), "old");
  EXPECT_EQ(support::listing(tmp.path()).size(), 1u);
}

// A failed open tells whether the target's folder refused the temporary
// file, and which folder that is, so that a message can name it.
TEST_F(FileIoTest, FailedOpenTellsWhetherTheFolderRefused) {
  AtomicFileWriter writer;
  EXPECT_EQ(writer.open(tmp.file("missing/out.txt")), ENOENT);
  EXPECT_TRUE(writer.folder_refused());
  EXPECT_EQ(writer.folder(), tmp.file("missing"));
  const std::string path = tmp.file("locked.txt");
  ASSERT_EQ(replace_file_atomically(path, "old"), 0);
  // The same writer is opened again, so the refusal recorded by the first open has to be cleared.
  EXPECT_EQ(writer.open(path + "/out.txt"), ENOTDIR);  // refused before any folder is asked
  EXPECT_FALSE(writer.folder_refused());
  // Drops the closing slash, since folder() is expected without one.
  const std::string folder = tmp.path().substr(0, tmp.path().size() - 1);
  if (!support::set_immutable(tmp.path(), true)) GTEST_SKIP() << "the immutable attribute is not available here";
  const int err = writer.open(path);
  // Unlocked before the next open, which has to fail because of the file alone and not the folder.
  support::set_immutable(tmp.path(), false);
  EXPECT_EQ(err, EPERM);
  EXPECT_TRUE(writer.folder_refused());
  EXPECT_EQ(writer.folder(), folder);
  support::set_immutable(path, true);
  EXPECT_EQ(writer.open(path), EPERM);  // the file itself may not be written
  support::set_immutable(path, false);
  EXPECT_FALSE(writer.folder_refused());
}

// A temporary file without a name: nothing shows in the folder until the
// result replaces its target, with the target's mode or a new file's; one
// not replaced leaves no trace, and a folder that refuses it is named.
TEST_F(FileIoTest, UnnamedTemporaryFileShowsOnlyAsTheResult) {
  const mode_t mask = ::umask(022);
  struct Case {
    const char* what;
    bool exists, replaced;
    mode_t mode;  // of the result
  };
  const Case cases[] = {
      {"new, replaced", false, true, 0644},
      {"existing, replaced", true, true, 0640},
      {"new, dropped", false, false, 0},
      {"existing, dropped", true, false, 0640},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = tmp.file("out.nc");
    if (c.exists) {
      ASSERT_EQ(replace_file_atomically(path, "old"), 0);
      ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    }
    const std::vector<std::string> before = support::listing(tmp.path());
    {
      AtomicFileWriter writer;
      ASSERT_EQ(writer.open(path), 0);
      ASSERT_EQ(writer.write("new"), 0);
      ASSERT_EQ(writer.sync(), 0);
      EXPECT_EQ(writer.temp_path(), "");
      EXPECT_EQ(support::listing(tmp.path()), before);
      if (c.replaced) {
        ASSERT_EQ(writer.replace(), 0);
      }
    }
    EXPECT_EQ(support::listing(tmp.path()), c.exists || c.replaced ? std::vector<std::string>{"out.nc"}
                                                                    : std::vector<std::string>{});
    if (c.exists || c.replaced) {
      EXPECT_EQ(read(path), c.replaced ? "new" : "old");
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.mode);
    }
    ::unlink(path.c_str());
  }
  ::umask(mask);
  AtomicFileWriter writer;
  if (!support::set_immutable(tmp.path(), true)) GTEST_SKIP() << "the immutable attribute is not available here";
  const int err = writer.open(tmp.file("out.nc"));
  support::set_immutable(tmp.path(), false);
  EXPECT_EQ(err, EPERM);
  EXPECT_TRUE(writer.folder_refused());
}

TEST_F(FileIoTest, ReadReportsTheSystemError) {
  std::string out;
  EXPECT_EQ(read_whole_file(tmp.file("none"), out), ENOENT);
  // On Linux a folder can be opened for reading and only the read itself fails, so errors from
  // that later step must be reported too.
  EXPECT_EQ(read_whole_file(tmp.path(), out), EISDIR);
  EXPECT_EQ(system_reason(ENOENT), "No such file or directory");
}

// The text between a tape leader and trailer, neither of them counted as
// text against the limit; a NUL inside ends the text and is told by its line.
TEST_F(FileIoTest, LineTextReadSkipsTapeEndsAndEndsAtANulInside) {
  const std::string nul(1, '\0');
  const std::string run(70000, '\0');  // longer than a read
  const std::string big(std::size_t(1) << 20, 'X'), tape(std::size_t(3) << 20, '\0');
  const struct {
    const char* name;
    std::string file;
    std::size_t most;
    std::string text;
    std::size_t nul_line;
  } cases[] = {
      {"NUL inside", "N10X1\r\nN20" + nul + "X2", 100, "N10X1\r\nN20", 2},
      {"NUL inside, at the limit", "N10X1\r\nN20" + nul + "X2", 10, "N10X1\r\nN20", 2},
      {"the limit before the NUL", "N10X1\r\nN20" + nul + "X2", 9, "N10X1\r\nN2", 0},
      {"no room", "N10X1\r\nN20" + nul + "X2", 0, "", 0},
      {"leader and trailer", run + "N10\r\n" + run, 5, "N10\r\n", 0},
      {"over the limit, with a trailer", "123456" + run, 5, "12345", 0},
      {"a run inside, longer than a read", big.substr(0, 70000) + run + "Y", 100000, big.substr(0, 70000), 1},
      {"NULs only", run, 10, "", 0},
      {"large, long leader and trailer, the limit one byte above", tape + big + tape, big.size() + 1, big, 0},
  };
  const std::string path = tmp.file("text.nc");
  for (const auto& c : cases) {
    ASSERT_EQ(replace_file_atomically(path, c.file), 0);
    std::string out = "left over";
    std::size_t nul_line = 99;
    EXPECT_EQ(read_line_text_file(path, c.most, out, &nul_line), 0) << c.name;
    EXPECT_TRUE(out == c.text) << c.name << ": " << out.size() << " bytes";
    EXPECT_EQ(nul_line, c.nul_line) << c.name;
  }
  std::string out;
  EXPECT_EQ(read_line_text_file(tmp.file("none"), 10, out), ENOENT);
  EXPECT_EQ(read_line_text_file(tmp.path(), 10, out), EISDIR);
}

}  // namespace
}  // namespace engine
