// Reading the settings file: names, blanks, quotes, line ends, the length
// cut, sections without keys, numbers and flags.
#include <gtest/gtest.h>

#include <climits>

#include "settings/settings_store.h"
#include "support/files.h"

namespace settings {
namespace {

using support::cp;
using support::TempDir;
using support::write_bytes;

// Each test gets a temporary folder of its own. Within a test every store_with call overwrites the
// same setting.ini, so the cases of a loop share a path but not their contents, and a store must
// be read before the next call replaces its file.
class SettingsRead : public ::testing::Test {
 protected:
  // A store on a file holding exactly bytes.
  SettingsStore store_with(const std::string& bytes) {
    // The bytes are written exactly as given, with no line end added, so a case can end in the
    // middle of a line.
    write_bytes(path_, bytes);
    return SettingsStore(path_);
  }

  // Must stay declared before path_, whose initializer calls dir_.file: members are initialized in
  // the order of declaration.
  TempDir dir_;
  std::string path_ = dir_.file("setting.ini");
};

TEST_F(SettingsRead, TextFollowsTheProfileRules) {
  struct Case {
    const char* what;
    std::string file;
    std::string section;
    std::string key;
    std::string expected;
  };
  // No case stores this text, so getting it back means the key was not found. A key that is
  // present with an empty value must give "" and not the default.
  const std::string def = "DEF";
  // Blanks around the value go first, then one matching pair of quotes. So name=' a ' loses its
  // quotes but keeps the inner blanks, while a lone quote or a mismatched pair is left as text.
  // Only the first section of a name is searched: with [Font] size=1 followed by a second [Font]
  // name=b, name is absent.
  const Case cases[] = {
      {"plain CR LF", "[Font]\r\nname=Arial\r\n", "Font", "name", "Arial"},
      {"blanks around key and value, LF", "[Font]\nname = Courier New \n", "Font", "name",
       "Courier New"},
      {"tabs and indented lines", "  [Font]\n\tname\t=\tx\t\n", "Font", "name", "x"},
      {"CR line ends, no final break", "[Font]\rname=A\rsize=9", "Font", "size", "9"},
      {"LF CR is two line ends", "[Font]\n\rname=a\n\r", "Font", "name", "a"},
      {"Latin names in any case", "[fONT]\r\nNAME=x\r\n", "Font", "name", "x"},
      {"Cyrillic names in any case", cp("[ДЕЛИМЫЕ Директивы]\nDEL_DIRECT=XY\n"),
       names::kDivisible, names::kDelDirect, "XY"},
      {"double quotes removed", "[Font]\nname=\"Times New Roman\"\n", "Font", "name",
       "Times New Roman"},
      {"single quotes removed, inner blanks kept", "[Font]\nname=' a '\n", "Font", "name",
       " a "},
      {"unmatched quotes kept", "[Font]\nname=\"abc'\n", "Font", "name", "\"abc'"},
      {"a lone quote kept", "[Font]\nname=\"\n", "Font", "name", "\""},
      {"empty quotes give empty", "[Font]\nname=\"\"\n", "Font", "name", ""},
      {"quote only at one end kept", "[Font]\nname=\"abc\n", "Font", "name", "\"abc"},
      {"empty value is a value", "[Font]\nname=\n", "Font", "name", ""},
      {"value holding =", "[File]\npath=a=b\n", "File", "path", "a=b"},
      {"cp1251 value unchanged", cp("[Font]\nname=Шрифт\n"), "Font", "name", cp("Шрифт")},
      {"first of two keys wins", "[Font]\nname=a\nname=b\n", "Font", "name", "a"},
      {"text after the header's ]", "[Font] ; pane font\nname=a\n", "Font", "name", "a"},
      {"byte-order mark before the first header", "\xEF\xBB\xBF[Font]\nname=a\n", "Font",
       "name", "a"},
      {"absent key", "[Font]\nsize=9\n", "Font", "name", def},
      {"absent section", "[File]\nname=x\n", "Font", "name", def},
      {"key of another section", "[File]\nname=x\n[Font]\nsize=9\n", "Font", "name", def},
      {"key before any header", "name=x\n[Font]\n", "Font", "name", def},
      {"commented-out key (;)", "[Font]\n;name=x\n", "Font", "name", def},
      {"commented-out key (#)", "[Font]\n # name=x\n", "Font", "name", def},
      {"blanks inside the brackets are part of the name", "[ Font ]\nname=x\n", "Font", "name",
       def},
      {"only the first section of a name counts", "[Font]\nsize=1\n[Font]\nname=b\n", "Font",
       "name", def},
      {"empty file", "", "Font", "name", def},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(store_with(c.file).ReadText(c.section, c.key, def), c.expected);
  }
}

// Reading has no error path for a file that is absent: all three readers hand back the caller's
// default, and HasSection says no.
TEST_F(SettingsRead, AbsentFileOrFolderGivesDefaults) {
  const SettingsStore missing(dir_.file("none.ini"));
  EXPECT_EQ(missing.ReadText("Font", "name", "Arial"), "Arial");
  EXPECT_EQ(missing.ReadNumber("Font", "size", 10), 10);
  EXPECT_TRUE(missing.ReadFlag("after conw", "word", true));
  EXPECT_FALSE(missing.HasSection("Font"));
  // A path that names a folder exists but has no text to read, and it must end in the default just
  // as an absent file does.
  const SettingsStore folder(dir_.path());
  EXPECT_EQ(folder.ReadText("Font", "name", "Arial"), "Arial");
}

TEST_F(SettingsRead, LongTextIsCutTo2047Characters) {
  std::string value(3000, 'x');
  // A repeating alphabet makes a shifted or misplaced cut visible. The last character kept has
  // index 2046, and 2046 % 26 is 18, so it is an S; the T after it is dropped.
  for (std::size_t i = 0; i < value.size(); ++i) value[i] = static_cast<char>('A' + i % 26);
  const std::string got =
      store_with(cp("[делимые директивы]\r\ndel_direct=") + value + "\r\n")
          .ReadText(names::kDivisible, names::kDelDirect, "");
  EXPECT_EQ(got, value.substr(0, 2047));
  const std::string exact(2047, 'y');
  // The quotes make the stored value 2049 characters long, yet all 2047 inside come back: the
  // limit applies to the text after the quotes are removed.
  EXPECT_EQ(store_with("[File]\npath=\"" + exact + "\"\n").ReadText("File", "path", ""), exact);
}

// HasSection asks for at least one key under the header, not just for the header. A key with an
// empty value counts, as in "size="; comment lines, a line without "=" and a line with nothing
// before the "=" do not.
TEST_F(SettingsRead, SectionExistsOnlyWithAKey) {
  struct Case {
    std::string file;
    bool expected;
  };
  const Case cases[] = {
      {"[Font]\nsize=12\n", true},
      {"[FONT]\r\nsize=\r\n", true},
      {"[Font]\n", false},
      {"[Font]", false},
      {"[Font]\n\n; size=12\n# name=x\n[File]\npath=x\n", false},
      {"[Font]\nno key here\n=12\n", false},
      {"size=12\n[Font]\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(store_with(c.file).HasSection("Font"), c.expected);
  }
  // The same rule for a Cyrillic section name: an empty buk_direct makes the section exist, a bare
  // header does not.
  EXPECT_TRUE(store_with(cp("[не делимые директивы]\nbuk_direct=\n")).HasSection(names::kNonDivisible));
  EXPECT_FALSE(store_with(cp("[не делимые директивы]\n")).HasSection(names::kNonDivisible));
}

// A number is an optional sign, an optional hex prefix ($, x or 0x in either case) and digits up
// to the end of the value. Anything else, including trailing text or a value out of range, gives
// the default and never a partial number.
TEST_F(SettingsRead, NumbersFollowTheNumberRules) {
  struct Case {
    std::string stored;
    std::int32_t expected;
  };
  // Differs from every number the valid cases expect, so a value wrongly refused cannot pass for
  // one that was read.
  constexpr std::int32_t def = 77;
  // Decimal values must fit a signed 32-bit integer, but hex ones may fill all 32 bits and are
  // taken as the bit pattern: $FFFFFFFF is -1, so -$FFFFFFFF is 1, and -$80000000 wraps back to
  // INT_MIN. Leading zeros do not count towards the size, while $100000000 needs a 33rd bit and
  // gives the default.
  const Case cases[] = {
      {"12", 12},
      {"0", 0},
      {"010", 10},
      {"+5", 5},
      {"-16", -16},
      {"0x10", 16},
      {"0X10", 16},
      {"$10", 16},
      {"x10", 16},
      {"X1f", 31},
      {"$aF", 175},
      {"-0x10", -16},
      {"-$10", -16},
      {"+x10", 16},
      {"2147483647", INT_MAX},
      {"-2147483648", INT_MIN},
      {"00000000002147483647", INT_MAX},
      {"$FFFFFFFF", -1},
      {"0xffffffff", -1},
      {"$80000000", INT_MIN},
      {"$7FFFFFFF", INT_MAX},
      {"$000000001", 1},
      {"-$FFFFFFFF", 1},
      {"-$80000000", INT_MIN},
      {"\" 12\"", 12},  // leading spaces inside quotes are skipped
      {"2147483648", def},
      {"-2147483649", def},
      {"$100000000", def},
      {"FFFFFFFF", def},
      {"12 pt", def},
      {"\"12 \"", def},
      {"1x", def},
      {"1.5", def},
      {"", def},
      {"-", def},
      {"+-1", def},
      {"--1", def},
      {"- 1", def},
      {"$", def},
      {"x", def},
      {"0x", def},
      {"-0x", def},
      {"0x-1", def},
      {"$$1", def},
      {"0x0x1", def},
      {"$1G", def},
      {"true", def},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stored: " + c.stored);
    // The value is stored without quotes, so blanks at its ends are gone before the number rules
    // see it. That is why the cases about blanks carry quotes of their own: " 12" is read as 12,
    // but "12 " is refused.
    EXPECT_EQ(store_with("[Font]\r\nsize=" + c.stored + "\r\n").ReadNumber("Font", "size", def),
              c.expected);
  }
  // An absent key takes the same way out as a value that is no number.
  EXPECT_EQ(store_with("[Font]\r\nname=x\r\n").ReadNumber("Font", "size", def), def);
}

// A flag goes through the number rules first. Any number but zero is true, -1 included; text that
// is no number, even the word true, leaves the caller's default standing.
TEST_F(SettingsRead, FlagsAreNumbersNotZero) {
  struct Case {
    std::string stored;
    bool with_default_no;
    bool with_default_yes;
  };
  // Each value is read with both defaults, because one alone could not tell a stored 0 from an
  // unreadable value: "0" gives false twice, while "yes" gives false and then true.
  const Case cases[] = {
      {"1", true, true},       {"2", true, true},       {"-1", true, true},
      {"$1", true, true},      {"0x1", true, true},     {"0", false, false},
      {"$0", false, false},    {"true", false, true},   {"yes", false, true},
      {"1x", false, true},     {"", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("stored: " + c.stored);
    const SettingsStore store = store_with("[after conw]\r\nword=" + c.stored + "\r\n");
    EXPECT_EQ(store.ReadFlag(names::kAfterConw, names::kWord, false), c.with_default_no);
    EXPECT_EQ(store.ReadFlag(names::kAfterConw, names::kWord, true), c.with_default_yes);
  }
}

TEST_F(SettingsRead, HandEditsShowAtTheNextRead) {
  SettingsStore store = store_with("[Font]\r\nsize=9\r\n");
  EXPECT_EQ(store.ReadNumber("Font", "size", 0), 9);
  // The store object stays the same and only the file changes under it, so a store that kept the
  // text from its first read would still answer 9.
  write_bytes(path_, "[Font]\nsize=14\n");
  EXPECT_EQ(store.ReadNumber("Font", "size", 0), 14);
}

// Both directive lists from one walk over the text give what the two reads
// of ReadText give, whatever the order and shape of the sections.
TEST_F(SettingsRead, BothDirectiveListsInOneWalk) {
  const std::string del = "[" + names::kDivisible + "]\r\n", buk = "[" + names::kNonDivisible + "]\r\n";
  struct Case {
    const char* what;
    std::string file, divisible, non_divisible;
  };
  // The walk has to remember which section names it has already met: when a second divisible
  // section holds the del_direct that the first one lacks, the list stays empty. A key also counts
  // only in its own section, so two swapped keys give two empty lists.
  const Case cases[] = {
      {"both, in the window's order", del + "del_direct=XYZ\r\n" + buk + "buk_direct=NG\r\n", "XYZ", "NG"},
      {"both, the other way round", buk + "buk_direct=NG\n" + del + "del_direct=XYZ\n", "XYZ", "NG"},
      {"one absent", del + "del_direct=X\r\n", "X", ""},
      {"keys in each other's sections", del + "buk_direct=N\r\n" + buk + "del_direct=X\r\n", "", ""},
      {"only the first section of a name", del + "other=1\r\n" + del + "del_direct=X\r\n" + buk + "buk_direct=N", "", "N"},
      {"first of two keys, quotes and blanks", del + " del_direct = \"X Y\" \r\ndel_direct=Z\r\n", "X Y", ""},
      {"byte-order mark and Cyrillic letters", "\xEF\xBB\xBF" + buk + "buk_direct=" + cp("ЖЗ") + "\r\n", "", cp("ЖЗ")},
      {"cut to 2047", del + "del_direct=" + std::string(3000, 'X') + "\r\n", std::string(2047, 'X'), ""},
      {"empty file", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SettingsStore store = store_with(c.file);
    // Takes the text of the file, not its path, so the store beside it is needed only for the
    // comparison below.
    const DirectiveLists lists = read_directive_lists(c.file);
    EXPECT_EQ(lists.divisible, c.divisible);
    EXPECT_EQ(lists.non_divisible, c.non_divisible);
    // The default is "" because the walk reports an absent key as an empty list. Together with the
    // fixed expectations above, this keeps the two readers from drifting apart: a change to the
    // rules for quotes, blanks or length has to reach both.
    EXPECT_EQ(lists.divisible, store.ReadText(names::kDivisible, names::kDelDirect, ""));
    EXPECT_EQ(lists.non_divisible, store.ReadText(names::kNonDivisible, names::kBukDirect, ""));
  }
}

}  // namespace
}  // namespace settings
