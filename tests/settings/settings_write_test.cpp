// Writing the settings file: round trips, keeping the rest of a hand-edited
// file, where new lines go, and writes the file system refuses.
#include <sys/stat.h>
#include <grp.h>

#include <gtest/gtest.h>

#include <climits>

#include "settings/settings_store.h"
#include "support/child.h"
#include "support/files.h"
#include "support/gtest_extra.h"

namespace settings {
namespace {

using support::cp;
using support::listing;
using support::message_of;
using support::mount_private_tmpfs;
using support::read_bytes;
using support::remount_read_only;
using support::run_in_child;
using support::TempDir;
using support::write_bytes;

// Each test gets a fresh folder and a store bound to a setting.ini in it that does not exist until
// something writes it. Most tests compare the raw bytes of the file and not only what the store
// reads back, because line ends, key order and untouched lines would not show in a read.
class SettingsWrite : public ::testing::Test {
 protected:
  // The declaration order matters: path_ is built from dir_ and store_ from path_, and members are
  // initialised in the order they are declared.
  TempDir dir_;
  std::string path_ = dir_.file("setting.ini");
  SettingsStore store_{path_};
};

TEST_F(SettingsWrite, EveryTypeReadsBackAsWritten) {
  // Values that could be mistaken for file syntax: an equals sign, a comment mark, a section
  // header, a lone quote, and the empty text. The default "DEF" is not among them, so a read that
  // fell back to it would fail.
  const std::string texts[] = {"XYZIJK", cp("ЖX"), "a=b", ";x", "[x]", std::string(2047, 'q'),
                               "\"", ""};
  for (const std::string& t : texts) {
    SCOPED_TRACE(t);
    store_.WriteText(names::kDivisible, names::kDelDirect, t);
    EXPECT_EQ(store_.ReadText(names::kDivisible, names::kDelDirect, "DEF"), t);
  }
  // Both ends of the 32-bit range are here, and 77 is not in the table, so a missed read cannot
  // pass. The second check reads the same key as text and pins the plain decimal form.
  const std::pair<std::int32_t, const char*> numbers[] = {
      {0, "0"}, {1, "1"}, {-1, "-1"}, {16, "16"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
  for (const auto& [n, text] : numbers) {
    SCOPED_TRACE(text);
    store_.WriteNumber(names::kFont, names::kFontSize, n);
    EXPECT_EQ(store_.ReadNumber(names::kFont, names::kFontSize, 77), n);
    EXPECT_EQ(store_.ReadText(names::kFont, names::kFontSize, ""), text);
  }
  // The default handed to ReadFlag is the opposite of what was written, so only a value really
  // taken from the file passes. The last round leaves konv=1, which the byte check below relies
  // on, just as it relies on the empty text and INT_MIN ending the loops above.
  for (const bool flag : {true, false, true}) {
    store_.WriteFlag(names::kAfterConw, names::kKonv, flag);
    EXPECT_EQ(store_.ReadFlag(names::kAfterConw, names::kKonv, !flag), flag);
    EXPECT_EQ(store_.ReadText(names::kAfterConw, names::kKonv, ""), flag ? "1" : "0");
  }
  // Each key was replaced in place, never added twice.
  EXPECT_EQ(read_bytes(path_), cp("[делимые директивы]\r\ndel_direct=\r\n") +
                                   "[Font]\r\nsize=-2147483648\r\n[after conw]\r\nkonv=1\r\n");
}

TEST_F(SettingsWrite, EmptyTextKeepsTheKey) {
  store_.WriteText(names::kFile, names::kPath, "/home/u/");
  // An empty value is not a deletion: the key stays as "path=", so the read below gives "" and not
  // the default "DEF".
  store_.WriteText(names::kFile, names::kPath, "");
  EXPECT_EQ(read_bytes(path_), "[File]\r\npath=\r\n");
  EXPECT_EQ(store_.ReadText(names::kFile, names::kPath, "DEF"), "");
  EXPECT_TRUE(store_.HasSection(names::kFile));
}

TEST_F(SettingsWrite, BlanksAroundATextAreNotReadBack) {
  // The profile rules drop them: a blank typed after a list never becomes a
  // directive.
  store_.WriteText(names::kNonDivisible, names::kBukDirect, " NG ");
  // The blanks do reach the file; it is the read that drops them.
  EXPECT_EQ(read_bytes(path_), cp("[не делимые директивы]\r\nbuk_direct= NG \r\n"));
  EXPECT_EQ(store_.ReadText(names::kNonDivisible, names::kBukDirect, ""), "NG");
}

TEST_F(SettingsWrite, HandEditedFileKeepsAllOtherLines) {
  // LF line ends, comments, odd spacing, mixed case, an unknown line, blank
  // lines, a section before the ones written, no final line break.
  write_bytes(path_, cp("; settings of the converter\n"
                        "[Hemly]\n"
                        "chek = 1\n"
                        "  Число Запусков=5   \n"
                        "\n"
                        "# lists\n"
                        "[ДЕЛИМЫЕ директивы]\n"
                        "Del_Direct = \"XYZ\"\n"
                        "garbage line\n"
                        "\n"
                        "[After Conw]\n"
                        "word=0"));
  // The key is found despite its indentation and capitals. Only the value changes: the two leading
  // blanks stay, while the blanks that followed the 5 go with it.
  store_.WriteNumber(names::kHemly, names::kRunCount, 6);
  // A new key goes after the last line with content in its section, so "new=v" lands before the
  // blank line and "# lists", which keep introducing the next section.
  store_.WriteText(names::kHemly, "new", "v");
  // The old quotes are part of the replaced value, while the spelling of the key and the blanks
  // around the equals sign stay.
  store_.WriteText(names::kDivisible, names::kDelDirect, "XY");
  // The unknown line counts as content, so "extra=1" goes after "garbage line" and not straight
  // after Del_Direct.
  store_.WriteText(names::kDivisible, "extra", "1");
  // The last line, "word=0", has no line break, so one has to be added before the new key or the
  // two would run together.
  store_.WriteFlag(names::kAfterConw, names::kAvto, true);
  store_.WriteText(names::kFont, names::kFontName, "Arial");
  // Every line now ends in CR LF, also those that no write touched.
  EXPECT_EQ(read_bytes(path_), cp("; settings of the converter\r\n"
                                  "[Hemly]\r\n"
                                  "chek = 1\r\n"
                                  "  Число Запусков=6\r\n"
                                  "new=v\r\n"
                                  "\r\n"
                                  "# lists\r\n"
                                  "[ДЕЛИМЫЕ директивы]\r\n"
                                  "Del_Direct = XY\r\n"
                                  "garbage line\r\n"
                                  "extra=1\r\n"
                                  "\r\n"
                                  "[After Conw]\r\n"
                                  "word=0\r\n"
                                  "avto=1\r\n"
                                  "[Font]\r\n"
                                  "name=Arial\r\n"));
  EXPECT_EQ(store_.ReadNumber(names::kHemly, names::kChek, 0), 1);
  // The default is true, so false can only come from "word=0" in the file.
  EXPECT_FALSE(store_.ReadFlag(names::kAfterConw, names::kWord, true));
}

TEST_F(SettingsWrite, NewKeysAndSectionsGoWhereExpected) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;  // after WriteText("Font", "size", "9")
  };
  // Besides the position of the new line, the rows cover input line ends of CR LF, lone CR and LF,
  // all written back as CR LF. In the last row the whole value "12 pt" is replaced by 9, while the
  // tab in front of it stays.
  const Case cases[] = {
      {"empty file", "", "[Font]\r\nsize=9\r\n"},
      {"header without keys", "[Font]\r\n[File]\r\npath=x\r\n",
       "[Font]\r\nsize=9\r\n[File]\r\npath=x\r\n"},
      {"after the last key, before trailing blank and comment lines",
       "[Font]\r\nname=A\r\n\r\n; next\r\n[File]\r\n",
       "[Font]\r\nname=A\r\nsize=9\r\n\r\n; next\r\n[File]\r\n"},
      {"first of two sections of that name", "[Font]\rname=A\r[Font]\rsize=1\r",
       "[Font]\r\nname=A\r\nsize=9\r\n[Font]\r\nsize=1\r\n"},
      {"new section after a last line without line break", "[File]\npath=x",
       "[File]\r\npath=x\r\n[Font]\r\nsize=9\r\n"},
      {"existing key keeps its place and spelling", "[font]\n SIZE =\t12 pt\nname=A\n",
       "[font]\r\n SIZE =\t9\r\nname=A\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file is replaced behind the back of one and the same store, so the cases pass only if
    // each write starts from what is on disk now and not from remembered content.
    write_bytes(path_, c.before);
    store_.WriteText(names::kFont, names::kFontSize, "9");
    EXPECT_EQ(read_bytes(path_), c.after);
  }
}

// Several keys of a section in one write: each goes where WriteText puts it,
// in order, and a refused write writes none of them.
TEST_F(SettingsWrite, SeveralKeysInOneWrite) {
  write_bytes(path_, "[window]\nwidth=1\n[Font]\nsize=8\n");
  // width exists and is replaced where it stands; left and top are new and follow the last key in
  // the order given. The value for top is cut at its line break, so no "x=1" line appears.
  store_.WriteTexts(names::kWindow, {{names::kLeft, "5"}, {names::kWidth, "900"}, {names::kTop, "-7\r\nx=1"}});
  EXPECT_EQ(read_bytes(path_), "[window]\r\nwidth=900\r\nleft=5\r\ntop=-7\r\n[Font]\r\nsize=8\r\n");
  const std::string before = read_bytes(path_);
  // An immutable file refuses writes even from root, which permission bits alone would not do.
  if (!support::set_immutable(path_, true)) GTEST_SKIP() << "chattr +i not supported here";
  EXPECT_THROW_MSG(store_.WriteTexts(names::kWindow, {{names::kLeft, "6"}, {names::kHeight, "2"}}),
                   SettingsWriteError, "Unable to write to " + path_);
  // The flag has to go before the fixture removes its folder, since an immutable file cannot be
  // deleted.
  support::set_immutable(path_, false);
  EXPECT_EQ(read_bytes(path_), before);
}

TEST_F(SettingsWrite, LineBreakInAValueCannotAddLines) {
  write_bytes(path_, "[Hemly]\r\nchek=1\r\n");
  // The value ends at its first line break, here a bare LF, so "/a" is all that is stored and the
  // second [Hemly] section never gets in to change chek.
  store_.WriteText(names::kFile, names::kPath, "/a\nb/\r\n[Hemly]\r\nchek=5");
  EXPECT_EQ(read_bytes(path_), "[Hemly]\r\nchek=1\r\n[File]\r\npath=/a\r\n");
  // The length 4 is given because a plain literal would already end at the NUL and the test would
  // not pass one in.
  store_.WriteText(names::kFile, names::kPath, std::string("/c\0d", 4));
  EXPECT_EQ(store_.ReadText(names::kFile, names::kPath, ""), "/c");
}

TEST_F(SettingsWrite, PermissionsAreKept) {
  write_bytes(path_, "[Hemly]\r\nchek=0\r\n");
  ASSERT_EQ(::chmod(path_.c_str(), 0640), 0);
  store_.WriteNumber(names::kHemly, names::kChek, 1);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask drops the file type bits from st_mode and keeps the permission bits together with
  // set-user-ID, set-group-ID and sticky.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // Nothing else may be left in the folder, such as a temporary file used for the replacement.
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"setting.ini"});
}

TEST_F(SettingsWrite, MissingFolderGivesTheWriteError) {
  const std::string path = dir_.file("no such folder/setting.ini");
  SettingsStore store(path);
  EXPECT_THROW_MSG(store.WriteFlag(names::kAfterConw, names::kWord, true), SettingsWriteError,
            "Unable to write to " + path);
  // Reading is more lenient than writing: with no file there, it gives the default and does not
  // throw.
  EXPECT_FALSE(store.ReadFlag(names::kAfterConw, names::kWord, false));
}

TEST_F(SettingsWrite, ReadOnlyFileIsLeftUnchanged) {
  const std::string original = "[Hemly]\nchek=0\n";
  write_bytes(path_, original);
  if (!support::set_immutable(path_, true)) GTEST_SKIP() << "chattr +i not supported here";
  EXPECT_THROW_MSG(store_.WriteNumber(names::kHemly, names::kChek, 1), SettingsWriteError,
            "Unable to write to " + path_);
  // The first write replaces an existing key, this one needs a new section; both must fail with
  // the same message.
  EXPECT_THROW_MSG(store_.WriteText(names::kFont, names::kFontName, "Arial"), SettingsWriteError,
            "Unable to write to " + path_);
  // The default 7 shows that the 0 comes from the file, which stays readable after two refused
  // writes.
  EXPECT_EQ(store_.ReadNumber(names::kHemly, names::kChek, 7), 0);
  support::set_immutable(path_, false);
  EXPECT_EQ(read_bytes(path_), original);
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"setting.ini"});
}

// Without privileges (as user and group "nobody"): the folder or the file
// may not be used as a write needs.
TEST_F(SettingsWrite, WithoutAccessTheFileIsLeftUnchanged) {
  struct Case {
    const char* what;
    mode_t dir_mode;
    mode_t file_mode;
  };
  const Case cases[] = {
      // The file itself could be written in place, but a replacement cannot
      // be created beside it.
      {"folder without write access", 0755, 0666},
      // Replacing a file that cannot be read would lose everything else in it.
      {"file that may be written but not read", 0777, 0222},
  };
  const std::string original = "[Hemly]\r\nchek=0\r\n; keep me\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_bytes(path_, original);
    ASSERT_EQ(::chmod(path_.c_str(), c.file_mode), 0);
    ASSERT_EQ(::chmod(dir_.path().c_str(), c.dir_mode), 0);
    // A process cannot take its privileges back after dropping them, so this part runs in a child,
    // and its outcome comes back as text: empty for success, "skip:" for a missing precondition,
    // otherwise the unexpected message.
    const std::string result = run_in_child([&]() -> std::string {
      // The order is needed: setgroups and setgid require the privileges that setuid gives up, so
      // setuid comes last.
      if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
        return "skip: cannot drop privileges";
      SettingsStore store(path_);
      const std::string error =
          message_of<SettingsWriteError>([&] { store.WriteNumber(names::kHemly, names::kChek, 1); });
      return error == "Unable to write to " + path_ ? "" : error;
    });
    // The modes are restored before anything below can leave the loop, so that the file can be
    // read and written again and the folder removed.
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    if (result.starts_with("skip:")) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
    EXPECT_EQ(read_bytes(path_), original);
    EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"setting.ini"});
  }
}

// On a file system of its own (a private mount, in a child process): full or
// read-only.
TEST_F(SettingsWrite, FullOrReadOnlyFileSystemLeavesTheFileUnchanged) {
  struct Case {
    const char* what;
    bool read_only;
    std::size_t value_size;
  };
  // The first value is four times the size of the 64k file system. The second is a single byte, so
  // lack of space cannot be why that write fails.
  const Case cases[] = {
      {"full disk", false, 256 * 1024},
      {"read-only mount", true, 1},
  };
  const std::string original = "[Hemly]\r\nchek=0\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string result = run_in_child([&]() -> std::string {
      if (!mount_private_tmpfs(dir_.path(), "size=64k")) return "skip: cannot mount a tmpfs";
      // The mount covers the folder with an empty one, so the file is created after it, and before
      // the remount that would refuse it.
      write_bytes(path_, original);
      if (c.read_only && !remount_read_only(dir_.path())) return "skip: cannot remount read-only";
      SettingsStore store(path_);
      const std::string error = message_of<SettingsWriteError>(
          [&] { store.WriteText(names::kFile, names::kPath, std::string(c.value_size, 'p')); });
      if (error != "Unable to write to " + path_) return error;
      // The checks run in the child because the private mount is not seen from the parent process.
      if (read_bytes(path_) != original) return "file changed: " + read_bytes(path_);
      if (listing(dir_.path()) != std::vector<std::string>{"setting.ini"})
        return "a temporary file stayed behind";
      return "";
    });
    if (result.starts_with("skip:")) GTEST_SKIP() << result;
    EXPECT_EQ(result, "");
  }
}

}  // namespace
}  // namespace settings
