// umconv's command line read in this process: each table row an argument
// list and the options it gives, or the message and status it ends with.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "option_table.h"
#include "options.h"

namespace {

using umconv::Options;

// Runs the parser on an argument list laid out as main would get it: a program name first, then
// the given words, then a null. The list is taken by value because the parser wants writable char
// pointers, and these point into this function's own strings.
umconv::Parsed parse(std::vector<std::string> args) {
  args.insert(args.begin(), "umconv");
  std::vector<char*> argv;
  // Pointers are taken only after the program name is in place: the insertion can move the strings
  // and would leave earlier pointers dangling.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null is in argv but not in the count, which comes from args: for {"-h"} the count
  // is 2 and argv holds 3 entries.
  argv.push_back(nullptr);
  return umconv::parse_options(static_cast<int>(args.size()), argv.data());
}

// Joins words with commas, so {"a.nc", "-", "b.nc"} gives "a.nc,-,b.nc". The separator depends on
// text already being there, so empty words at the front leave no trace.
std::string joined(const std::vector<std::string>& words) {
  std::string s;
  for (const std::string& w : words) s += (s.empty() ? "" : ",") + w;
  return s;
}

// The options that differ from a run's defaults, as "name=value" words.
std::string described(const Options& o) {
  // A fresh Options supplies most of the defaults to compare with. Words are added in the fixed
  // order below, not in command-line order, and expected strings must follow it: "--settings s.ini
  // --divisible" with an empty list reads "divisible= settings=s.ini".
  const Options d;
  std::string s;
  auto put = [&](const std::string& word) { s += (s.empty() ? "" : " ") + word; };
  if (o.direction != d.direction) put("to=um");
  // The given flags are tested, not the text, so a list given as empty shows as "divisible=" and
  // stays distinct from one never given.
  if (o.divisible_given) put("divisible=" + o.divisible);
  if (o.non_divisible_given) put("non-divisible=" + o.non_divisible);
  if (o.settings_file) put("settings=" + *o.settings_file);
  if (o.mark != d.mark) put(std::string("mark=") + o.mark);
  if (o.output) put("output=" + *o.output);
  if (o.output_dir) put("output-dir=" + *o.output_dir);
  // The suffix may be empty: -i.bak gives "in-place=.bak", a bare --in-place gives "in-place=".
  if (o.in_place) put("in-place=" + o.in_place_suffix);
  if (o.recursive) put("recursive");
  // hardware_concurrency() may return 0 when the count is unknown, so the default expected here is
  // at least 1.
  if (o.jobs != static_cast<int>(std::max(1u, std::thread::hardware_concurrency())))
    put("jobs=" + std::to_string(o.jobs));
  if (o.report != d.report) put(o.report == Options::Report::Json ? "report=json" : "report=text");
  if (o.check) put("check");
  if (o.strict) put("strict");
  if (o.keep_comments) put("keep-comments");
  if (o.keep_other) put("keep-other");
  if (o.point) put("point");
  // The factor is kept as its power of ten: --factor 10000 shows as "places=4", --factor 10 as
  // "places=1".
  if (o.places != d.places) put("places=" + std::to_string(o.places));
  if (o.encoding != d.encoding) put(o.encoding == Options::Encoding::Utf8 ? "encoding=utf-8" : "encoding=auto");
  // Written without a condition, so every expected string ends with its files; a row that names
  // none expects "-".
  put("files=" + joined(o.files));
  return s;
}

// The whole description is compared, so a row also fails when an option it does not mention has
// left its default.
struct RunCase {
  std::vector<std::string> args;
  std::string options;  // described()
};

TEST(UmconvOptions, CommandLinesGiveTheirOptions) {
  // Without --decimal-mark the mark is the locale's: these rows are read in
  // one whose mark is ".", whatever the test's own locale.
  ASSERT_EQ(setenv("LC_ALL", "C", 1), 0);
  const RunCase cases[] = {
      {{"--to", "mm", "--divisible", "XYZ"}, "divisible=XYZ files=-"},
      {{"--to", "um", "--non-divisible", "NG", "a.nc", "-", "b.nc"}, "to=um non-divisible=NG files=a.nc,-,b.nc"},
      // Letters arrive as UTF-8 and are kept as Windows-1251 bytes.
      {{"--to", "mm", "--divisible", "X\xd0\x96", "--decimal-mark", ","}, "divisible=X\xc6 mark=, files=-"},
      {{"--to", "mm", "--divisible", "X", "-j", "3", "--report=json", "--check", "--strict"},
       "divisible=X jobs=3 report=json check strict files=-"},
      {{"--to", "um", "--divisible", "X", "-j2", "--report", "--keep-comments"},
       "to=um divisible=X jobs=2 report=text keep-comments files=-"},
      {{"--to", "mm", "--divisible", "X", "--keep-other", "--point", "--factor", "10000", "--encoding", "auto"},
       "divisible=X keep-other point places=4 encoding=auto files=-"},
      {{"--to", "um", "--divisible", "X", "--factor", "10", "--encoding", "utf8"},
       "to=um divisible=X places=1 encoding=utf-8 files=-"},
      // -o - is standard output; "--" ends the options.
      {{"--to", "mm", "--divisible", "X", "-o", "-", "--", "-x.nc"}, "divisible=X files=-x.nc"},
      {{"--to", "mm", "--divisible", "X", "-o", "out.txt", "a.nc"}, "divisible=X output=out.txt files=a.nc"},
      {{"--to", "mm", "--divisible", "X", "-i.bak", "-r", "dir"}, "divisible=X in-place=.bak recursive files=dir"},
      {{"--to", "mm", "--divisible", "X", "--in-place", "a.nc"}, "divisible=X in-place= files=a.nc"},
      {{"--to", "mm", "--divisible", "X", "--output-dir", "out", "a.nc"}, "divisible=X output-dir=out files=a.nc"},
      // The settings file is read later: no letters are needed yet, and the
      // command line's lists, empty ones too, are kept apart from it.
      {{"--to", "mm", "--settings", "setting.ini"}, "settings=setting.ini files=-"},
      {{"--to", "mm", "--settings", "s.ini", "--divisible", ""}, "divisible= settings=s.ini files=-"},
      // The last of an option given twice wins.
      {{"--to", "um", "--to", "mm", "--divisible", "X", "--divisible", "Y"}, "divisible=Y files=-"},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const umconv::Parsed p = parse(c.args);
    // Stops the test before the options are dereferenced below, and prints the parser's message as
    // the reason.
    ASSERT_TRUE(p.options) << p.error;
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.error, "");
    EXPECT_EQ(described(*p.options), c.options);
  }
}

// A command line that ends without a run: status 2 with the exact message, or status 0 with an
// empty one for help and version.
struct EndCase {
  std::vector<std::string> args;
  int status;
  std::string error;  // for status 2
};

TEST(UmconvOptions, WrongUseEndsWithItsMessageAndStatus2) {
  // Expected after an unknown short option only: "-lx" is reported as "-l" with this hint,
  // "--bogus=1" as "--bogus" without it.
  const std::string hint = " (put -- before file names that start with \"-\")";
  // Several rows fix which message comes first. An empty command line lacks both a direction and
  // letters, yet the direction is what it is told; a trailing "--to" is told of its missing value,
  // not that --to is required.
  const EndCase cases[] = {
      {{}, 2, "--to mm or --to um is required"},
      {{"--divisible", "X"}, 2, "--to mm or --to um is required"},
      {{"--to", "cm"}, 2, "--to takes mm or um, not \"cm\""},
      {{"--to", "mm", "--factor", "1e3"}, 2, "--factor takes 10, 100, 1000 or 10000, not \"1e3\""},
      {{"--to", "mm", "--report=xml"}, 2, "--report takes text or json, not \"xml\""},
      {{"--to", "mm", "--encoding", "latin1"}, 2, "--encoding takes cp1251, utf-8 or auto, not \"latin1\""},
      {{"--to", "mm", "-j", "1025"}, 2, "-j takes a number of threads from 1 to 1024, not \"1025\""},
      {{"--to", "mm", "--decimal-mark", ";"}, 2, "--decimal-mark takes \".\" or \",\", not \";\""},
      {{"--to", "mm", "-lx"}, 2, "unknown option -l" + hint},
      {{"--to", "mm", "--bogus=1"}, 2, "unknown option --bogus"},
      {{"--to", "mm", "--divisible", "X", "-o"}, 2, "option -o needs a value"},
      {{"--divisible", "X", "--to"}, 2, "option --to needs a value"},
      {{"--to", "mm", "--divisible", "X1"}, 2,
       "--divisible takes letters, not digits, signs, blanks, points or comment marks: \"X1\""},
      {{"--to", "mm", "--divisible", "\xe6\x97\xa5"}, 2,
       "--divisible: \"\xe6\x97\xa5\" holds a character that Windows-1251 cannot hold"},
      {{"--to", "mm"}, 2, "no directive letters: give --divisible/--non-divisible or --settings"},
      {{"--to", "mm", "--keep-other", "--non-divisible", "N"}, 2, "no divisible letters: nothing would be converted"},
      {{"--to", "mm", "--divisible", "X", "--output-dir", "", "a"}, 2, "--output-dir needs a folder name"},
      {{"--to", "mm", "--divisible", "X", "--output-dir", "o", "-i", "a"}, 2,
       "--output-dir and --in-place exclude each other"},
      {{"--to", "mm", "--divisible", "X", "-o", "x", "-i", "a"}, 2, "-o cannot be combined with --output-dir or --in-place"},
      {{"--to", "mm", "--divisible", "X", "-i"}, 2, "--output-dir and --in-place need FILE names"},
      {{"--to", "mm", "--divisible", "X", "-i", "a", "-"}, 2,
       "standard input cannot be converted in place or into a folder"},
      // --help and --version end the reading where they stand: an error
      // before them is told, one after them is never read.
      {{"--to", "cm", "--help"}, 2, "--to takes mm or um, not \"cm\""},
      {{"--help", "--to", "cm"}, 0, ""},
      {{"-h"}, 0, ""},
      {{"--version", "--bogus"}, 0, ""},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(joined(c.args));
    const umconv::Parsed p = parse(c.args);
    // No options come back at status 0 either, so a caller cannot take the status alone as leave
    // to convert.
    EXPECT_FALSE(p.options);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.error, c.error);
    // Text to show and a failing status exclude each other: help and version fill shown, wrong use
    // leaves it empty and fills error.
    EXPECT_EQ(p.shown.empty(), c.status != 0);
  }
}

TEST(UmconvOptions, HelpAndVersionAreTheirTexts) {
  EXPECT_EQ(parse({"--help"}).shown, umconv::help_text());
  const std::string version = parse({"--version"}).shown;
  // UMCONV_VERSION is joined to its neighbours by the compiler, so the build must define it as a
  // quoted string literal.
  EXPECT_EQ(version, "umconv " UMCONV_VERSION "\n");
}

}  // namespace
