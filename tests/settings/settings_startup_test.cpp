// Start-up: the files created in the working directory, the program's
// folder, opening the store, the later fallback store, the directive lists
// and the usage counter.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>

#include "settings/settings_store.h"
#include "settings/startup.h"
#include "startup_fixture.h"
#include "support/files.h"
#include "support/gtest_extra.h"

namespace settings {
namespace {

using support::cp;
using support::exists;
using support::read_bytes;
using support::TempDir;
using support::write_bytes;

// Each test runs in a working directory of its own, with a program folder
// of its own, and restores both afterwards.
class SettingsStartup : public StartupTest {
 protected:
  // What open_settings_store throws, or "no error".
  std::string open_error() { return support::message_of<std::exception>([] { open_settings_store(); }); }
};

// Here the working directory is also the program's folder, so the setting.ini that start-up
// creates is the very file the store then opens and fills.
TEST_F(SettingsStartup, FirstStartInTheProgramFolder) {
  enter(prog_.path());
  ASSERT_TRUE(open_settings_store());
  EXPECT_EQ(ExeDir, prog_.path());
  EXPECT_EQ(IniPath, prog_.file("setting.ini"));
  EXPECT_EQ(WorkFile(), prog_.file("temp.txt"));
  ASSERT_NE(opened_settings_store(), nullptr);
  EXPECT_EQ(opened_settings_store()->path(), IniPath);
  EXPECT_EQ(read_bytes(IniPath), kFirstStartFile);
  EXPECT_EQ(read_bytes(prog_.file("temp.txt")), "");

  engine::DirectiveSet set;
  // The set is filled beforehand so that the "_" expected below proves that load_directives
  // replaces the old letters, even when both lists are empty.
  set.build_directives("X", "N");
  load_directives(*opened_settings_store(), set);
  EXPECT_EQ(set.Directives, "_");
  EXPECT_EQ(set.DelCount, 0);
  EXPECT_EQ(set.BukCount, 0);

  // A second start finds everything in place and changes nothing.
  reset_settings_store();
  // With the opened store dropped by the reset, this call goes through the whole of start-up
  // again, now on files that exist.
  ASSERT_TRUE(open_settings_store());
  EXPECT_EQ(read_bytes(IniPath), kFirstStartFile);
}

// Start-up sets chek to 1 whatever it was and adds a directive key only where it is absent.
// del_direct goes into its existing section, the empty buk_direct is not added twice, and the run
// counter and the word flag stay as they were.
TEST_F(SettingsStartup, MissingDirectiveKeysAreAddedAndExistingOnesKept) {
  enter(prog_.path());
  write_bytes(prog_.file("temp.txt"), "previous result\r\n");
  write_bytes(prog_.file("setting.ini"), cp("[Hemly]\r\nchek=0\r\nчисло запусков=3\r\n"
                                            "[делимые директивы]\r\n"
                                            "[не делимые директивы]\r\nbuk_direct=\r\n"
                                            "[after conw]\r\nword=1\r\n"));
  ASSERT_TRUE(open_settings_store());
  EXPECT_EQ(read_bytes(IniPath), cp("[Hemly]\r\nchek=1\r\nчисло запусков=3\r\n"
                                    "[делимые директивы]\r\ndel_direct=\r\n"
                                    "[не делимые директивы]\r\nbuk_direct=\r\n"
                                    "[after conw]\r\nword=1\r\n"));
  // An existing work file is not emptied by start-up: the result of the previous run is still
  // there.
  EXPECT_EQ(read_bytes(prog_.file("temp.txt")), "previous result\r\n");
}

// The files are created in the working directory, but the settings path points to the program's
// folder. With no file there, start-up reports false and opens no store, and it does not create
// that file either.
TEST_F(SettingsStartup, FromAnotherWorkingDirectoryWithoutASettingsFile) {
  enter(work_.path());
  EXPECT_FALSE(open_settings_store());
  EXPECT_EQ(opened_settings_store(), nullptr);
  EXPECT_EQ(IniPath, prog_.file("setting.ini"));
  EXPECT_EQ(read_bytes(work_.file("temp.txt")), "");
  EXPECT_EQ(read_bytes(work_.file("setting.ini")), "");
  EXPECT_FALSE(exists(prog_.file("setting.ini")));

  // A later command gets a store on the program folder's file all the same.
  SettingsStore& store = settings_store();
  // The first call to settings_store makes the missing store and creates its file, still empty.
  // From then on the same object is handed out, so the reference stays good for the write below.
  EXPECT_EQ(store.path(), prog_.file("setting.ini"));
  EXPECT_EQ(read_bytes(prog_.file("setting.ini")), "");
  EXPECT_EQ(opened_settings_store(), &store);
  store.WriteFlag(names::kAfterConw, names::kWord, true);
  EXPECT_EQ(&settings_store(), &store);
  EXPECT_EQ(read_bytes(prog_.file("setting.ini")), "[after conw]\r\nword=1\r\n");
  EXPECT_EQ(read_bytes(work_.file("setting.ini")), "");
}

TEST_F(SettingsStartup, FromAnotherWorkingDirectoryWithASettingsFile) {
  write_bytes(prog_.file("setting.ini"), cp("[делимые директивы]\r\ndel_direct=XYZ\r\n"));
  enter(work_.path());
  ASSERT_TRUE(open_settings_store());
  // Missing sections go to the end in the order start-up writes them: chek first, then the
  // directive keys. The divisible section already has its key and keeps both its place and its
  // letters.
  EXPECT_EQ(read_bytes(prog_.file("setting.ini")),
            cp("[делимые директивы]\r\ndel_direct=XYZ\r\n[Hemly]\r\nchek=1\r\n"
               "[не делимые директивы]\r\nbuk_direct=\r\n"));
  // The working directory's setting.ini is created but never filled, since the store works on the
  // one in the program's folder.
  EXPECT_EQ(read_bytes(work_.file("setting.ini")), "");
  EXPECT_EQ(read_bytes(work_.file("temp.txt")), "");
  EXPECT_FALSE(exists(prog_.file("temp.txt")));
}

TEST_F(SettingsStartup, CreateFailureEndsStartUpWithItsMessage) {
  // "temp.txt" is a folder: it cannot be created, and nothing after it runs.
  enter(work_.path());
  // A folder of that name makes creating the file fail whatever the user's rights, so the test
  // also works when run as root.
  ASSERT_EQ(::mkdir(work_.file("temp.txt").c_str(), 0755), 0);
  write_bytes(prog_.file("setting.ini"), "");
  EXPECT_EQ(open_error(), "File access denied");
  // Shows the order of start-up: the work file comes first, and its failure stops everything after
  // it, both the creation of setting.ini and the opening of the store.
  EXPECT_FALSE(exists(work_.file("setting.ini")));
  EXPECT_EQ(opened_settings_store(), nullptr);
  // Still empty, so the failure came before any key was written to the program's settings.
  EXPECT_EQ(read_bytes(prog_.file("setting.ini")), "");
  // Later commands still find the program folder's file.
  EXPECT_EQ(settings_store().path(), prog_.file("setting.ini"));
  EXPECT_EQ(WorkFile(), prog_.file("temp.txt"));
}

TEST_F(SettingsStartup, CreateFailureInARemovedWorkingDirectory) {
  const std::string gone = work_.file("gone");
  ASSERT_EQ(::mkdir(gone.c_str(), 0755), 0);
  enter(gone);
  // Removed only after it was entered: the process keeps a working directory that no longer has a
  // name, and creating a file in it fails with ENOENT, hence the message below.
  ASSERT_EQ(::rmdir(gone.c_str()), 0);
  EXPECT_EQ(open_error(), "File not found");
  EXPECT_EQ(opened_settings_store(), nullptr);
}

TEST_F(SettingsStartup, CreateErrorMessagesFollowTheErrorCode) {
  // Several codes share one text, and a code without a text of its own shows its number, as ENOSPC
  // does with 28. The numbers 28 and 5 are those of Linux.
  const std::pair<int, const char*> cases[] = {
      {ENOENT, "File not found"},      {ENOTDIR, "Invalid filename"},
      {ENAMETOOLONG, "Invalid filename"}, {EMFILE, "Too many open files"},
      {EACCES, "File access denied"},  {EROFS, "File access denied"},
      {ENOSPC, "I/O error 28"},        {EIO, "I/O error 5"},
  };
  for (const auto& [code, message] : cases) {
    const FileCreateError error(code);
    EXPECT_STREQ(error.what(), message) << code;
    EXPECT_EQ(error.error_code(), code);
  }
}

TEST_F(SettingsStartup, ReadOnlySettingsFileFailsEveryWriteButReads) {
  enter(prog_.path());
  write_bytes(prog_.file("setting.ini"), kFirstStartFile);
  // The immutable flag is used because permission bits do not stop root. Not every file system or
  // user can set it, so the test is skipped where that fails.
  if (!support::set_immutable(prog_.file("setting.ini"), true))
    GTEST_SKIP() << "chattr +i not supported here";
  const std::string message = "Unable to write to " + prog_.file("setting.ini");
  // The file already holds everything start-up would store, yet opening it throws: the write is
  // attempted even when it would change nothing.
  EXPECT_EQ(open_error(), message);
  // The store is kept although start-up threw, because it is opened before the first write. Later
  // commands can therefore still read the settings.
  ASSERT_NE(opened_settings_store(), nullptr);
  SettingsStore& store = settings_store();
  EXPECT_EQ(store.ReadNumber(names::kHemly, names::kChek, 0), 1);
  EXPECT_THROW_MSG(count_run(store), SettingsWriteError, message);
  // The flag has to come off before the test ends, since an immutable file cannot be deleted with
  // its temporary folder.
  support::set_immutable(prog_.file("setting.ini"), false);
  EXPECT_EQ(read_bytes(prog_.file("setting.ini")), kFirstStartFile);
}

// A store on a folder that does not exist can still be had without an error. Reads give their
// defaults, and only a write throws.
TEST_F(SettingsStartup, FallbackStoreThatCannotBeCreated) {
  const std::string prog = prog_.file("missing folder");
  set_exe_dir_source([prog] { return prog; });  // no trailing "/" given
  SettingsStore& store = settings_store();
  EXPECT_EQ(store.path(), prog + "/setting.ini");
  EXPECT_EQ(store.ReadText(names::kFont, names::kFontName, "Arial"), "Arial");
  EXPECT_THROW(store.WriteText(names::kFont, names::kFontName, "Arial"), SettingsWriteError);
}

TEST_F(SettingsStartup, ProgramFolderIsTheTestProgramsOwn) {
  // A null source takes away the folder set for the tests, so the real folder of the running
  // program is looked up.
  set_exe_dir_source(nullptr);
  const std::string dir = program_exe_dir();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.front(), '/');
  EXPECT_EQ(dir.back(), '/');
  EXPECT_TRUE(exists(dir + "settings_tests"));
}

// The letters are joined as divisible, then non-divisible, then "_", although the file has the
// sections the other way round. Each count covers its own list without the "_", and the Cyrillic
// letter is one byte in cp1251, so NGж counts as 3.
TEST_F(SettingsStartup, LoadDirectivesReadsBothLists) {
  write_bytes(prog_.file("setting.ini"),
              cp("[НЕ ДЕЛИМЫЕ ДИРЕКТИВЫ]\nBUK_DIRECT = 'NGж'\n[делимые директивы]\n"
                 "del_direct= XYZ \n"));
  engine::DirectiveSet set;
  load_directives(SettingsStore(prog_.file("setting.ini")), set);
  EXPECT_EQ(set.Directives, cp("XYZNGж_"));
  EXPECT_EQ(set.DelCount, 3);
  EXPECT_EQ(set.BukCount, 3);
}

TEST_F(SettingsStartup, UsageCounterAddsOneAndWraps) {
  struct Case {
    std::string stored;  // empty: no counter yet
    std::string written;
  };
  // The counter follows the number rules with 0 as its default, so an absent one and "abc" both
  // become 1. The sum is written back in decimal, $FF giving 256, and the largest value wraps to
  // the smallest and does not stop the count.
  const Case cases[] = {
      {"", "1"},          {"41", "42"},        {"-1", "0"},
      {"abc", "1"},       {"$FF", "256"},      {"2147483647", "-2147483648"},
      {"-2147483648", "-2147483647"},
  };
  const std::string path = prog_.file("setting.ini");
  // One store serves all the cases although its file is rewritten for each, which works because
  // the store reads the file anew every time.
  SettingsStore store(path);
  for (const Case& c : cases) {
    SCOPED_TRACE("stored: " + c.stored);
    std::string file = "[Hemly]\r\nchek=1\r\n";
    if (!c.stored.empty()) file += names::kRunCount + "=" + c.stored + "\r\n";
    write_bytes(path, file);
    count_run(store);
    // The whole file is compared: a new counter goes after the last key of its section, an
    // existing one is changed in place, and chek is left alone.
    EXPECT_EQ(read_bytes(path), "[Hemly]\r\nchek=1\r\n" + names::kRunCount + "=" + c.written + "\r\n");
  }
}

}  // namespace
}  // namespace settings
