// umconv run as a process on small fixtures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/codepage.h"
#include "engine/convert.h"
#include "engine/keep_other.h"
#include "engine/file_io.h"
#include "engine/json_text.h"
#include "engine/line_text.h"
#include "support/files.h"
#include "support/umconv_process.h"

namespace {

namespace fs = std::filesystem;

using Outcome = support::UmconvOutcome;

class UmconvTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, std::string_view bytes) {
    const std::string path = dir + "/" + name;
    support::write_bytes(path, std::string(bytes));
    return path;
  }
  std::string read(const std::string& path) { return support::read_bytes(path); }

  // Runs umconv with args, feeding input on standard input: a file, or a
  // pipe (read in turn, not by places).
  Outcome run(std::vector<std::string> args, std::string_view input = "", bool piped = false) {
    if (piped) return support::run_umconv(args, dir, {"", std::string(input)});
    return support::run_umconv(args, dir, {file(".stdin", input), std::nullopt});
  }

  support::TempDir scratch;
  const std::string dir = scratch.path().substr(0, scratch.path().size() - 1);  // no "/" at the end
};

const std::vector<std::string> kLetters = {"--divisible", "XYZIJK", "--non-divisible", "NGFS",
                                           "--decimal-mark", ","};

std::vector<std::string> args(std::vector<std::string> front, std::vector<std::string> back = {}) {
  front.insert(front.end(), kLetters.begin(), kLetters.end());
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

TEST_F(UmconvTest, BothDirectionsFromFilesAndStandardInput) {
  const std::string um = "N10G01X12345Y-500F2000S1200\r\nM03\r\n\r\nN20X1\r\n";
  const std::string mm = "N10 G01 X12,345 Y-0,5 F2000 S1200 \r\n\r\nN20 X0,001 \r\n";
  Outcome r = run(args({"--to", "mm"}, {file("a.nc", um)}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, mm);
  EXPECT_EQ(r.err, "");

  r = run(args({"--to", "um"}, {"-"}), mm);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N10G01X12345Y-500F2000S1 200\r\nN20X1\r\n");

  // Several files in order, standard input when none is named.
  r = run(args({"--to", "mm"}, {file("b.nc", "X1\n"), file("c.nc", "Y2")}));
  EXPECT_EQ(r.out, "X0,001 \r\nY0,002 \r\n");
  r = run(args({"--to", "mm"}), "Z3\r");
  EXPECT_EQ(r.out, "Z0,003 \r\n");
}

TEST_F(UmconvTest, LineEndsNulAndCyrillicLetters) {
  Outcome r = run(args({"--to", "mm"}), "X1\rY2\rZ3");
  EXPECT_EQ(r.out, "X0,001 \r\nY0,002 \r\nZ0,003 \r\n");
  // A NUL byte is not text: the lines before its line are converted, and
  // the run fails there.
  r = run(args({"--to", "mm"}), std::string("X1\nY2\0Z3\nX4\n", 12));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "X0,001 \r\n");
  EXPECT_EQ(r.err, "umconv: standard input: holds a NUL byte at line 2: not a text file, or UTF-16\n");
  // Letters arrive as UTF-8 and match the file's Windows-1251 bytes.
  r = run({"--to", "um", "--divisible", "Ж", "--decimal-mark", ","}, "\xe6" "1,5");
  EXPECT_EQ(r.out, "\xc6" "1500\r\n");
}

TEST_F(UmconvTest, ConversionErrorKeepsEarlierLinesAndNamesTheLine) {
  const std::string in = file("bad.nc", "X1\r\nY2\r\nX-\r\nY4\r\n");
  Outcome r = run(args({"--to", "um"}, {in}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "X1000\r\nY2000\r\n");
  EXPECT_EQ(r.err, "umconv: " + in + ":3: '-' is not a valid floating point value\n");
}

TEST_F(UmconvTest, FailedRunLeavesOutputFileAlone) {
  const std::string out = file("out.txt", "previous result\r\n");
  Outcome r = run(args({"--to", "mm", "-o", out}, {file("bad.nc", "X1\r\nX-\r\n")}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(read(out), "previous result\r\n");
  const std::string fresh = dir + "/fresh.txt";
  r = run(args({"--to", "mm", "-o", fresh}, {dir + "/missing.nc"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "umconv: " + dir + "/missing.nc: No such file or directory\n");
  EXPECT_FALSE(fs::exists(fresh));
  // Only the files of the test are left: no temporary file remains.
  EXPECT_EQ(support::listing(dir), (std::vector<std::string>{".stdin", "bad.nc", "out.txt"}));

  r = run(args({"--to", "mm", "-o", out}, {file("good.nc", "X7\r\n")}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(out), "X0,007 \r\n");
}

TEST_F(UmconvTest, OutputThatCannotBeWritten) {
  Outcome r = run(args({"--to", "mm", "-o", "/dev/full"}), "X1\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "umconv: /dev/full: No space left on device\n");
  r = run(args({"--to", "mm", "-o", dir + "/no/such/dir.txt"}), "X1\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
}

constexpr const char* kTryHelp = "Try 'umconv --help' for more information.\n";

// A usage error is one line naming the fault, then the hint; exit status 2
// and nothing on standard output.
struct UsageCase {
  std::vector<std::string> args;
  std::string message;  // the whole first line after "umconv: "; a prefix when it ends in "..."
};

void expect_usage_error(const Outcome& r, const UsageCase& c) {
  SCOPED_TRACE(c.message);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  const std::size_t line_end = r.err.find('\n');
  ASSERT_NE(line_end, std::string::npos) << r.err;
  const std::string first = r.err.substr(0, line_end);
  if (c.message.ends_with("...")) {
    EXPECT_EQ(first.rfind("umconv: " + c.message.substr(0, c.message.size() - 3), 0), 0u) << first;
  } else {
    EXPECT_EQ(first, "umconv: " + c.message);
  }
  EXPECT_EQ(r.err.substr(line_end + 1), kTryHelp);
}

TEST_F(UmconvTest, UsageErrorsAndHelp) {
  const UsageCase cases[] = {
      {{}, "--to mm or --to um is required"},
      {{"--to", "cm"}, "--to takes mm or um, not \"cm\""},
      {{"--to", "mm", "--divisible", "X日"}, "--divisible: \"X日\" holds a character that Windows-1251 cannot hold"},
      // Any other mark would be read back as something else: a comment, a
      // word, a macro variable, or not at all.
      {{"--to", "mm", "--decimal-mark", ",,"}, "--decimal-mark takes \".\" or \",\", not \",,\""},
      {{"--to", "mm", "--decimal-mark", "5"}, "--decimal-mark takes \".\" or \",\", not \"5\""},
      {{"--to", "mm", "--decimal-mark", ";"}, "--decimal-mark takes \".\" or \",\", not \";\""},
      {{"--to", "mm", "--decimal-mark", "("}, "--decimal-mark takes \".\" or \",\", not \"(\""},
      {{"--to", "um", "--decimal-mark", "#"}, "--decimal-mark takes \".\" or \",\", not \"#\""},
      {{"--to", "mm", "--decimal-mark", "\t"}, "--decimal-mark takes \".\" or \",\", not \"\\t\""},
      {{"--to", "mm", "--decimal-mark", "a"}, "--decimal-mark takes \".\" or \",\", not \"a\""},
      {{"--to", "mm", "--decimal-mark", "\xe2\x82\xac"}, "--decimal-mark takes \".\" or \",\", not \"\xe2\x82\xac\""},
      {{"--to", "mm", "--decimal-mark", ""}, "--decimal-mark takes \".\" or \",\", not \"\""},
      {{"--to", "mm", "-j", "0"}, "-j takes a number of threads from 1 to 1024, not \"0\""},
      {{"--to", "mm", "--jobs", "99999999999999999999"}, "-j takes a number of threads from 1 to 1024..."},
  };
  for (const auto& c : cases) expect_usage_error(run(c.args), c);
  for (const char* help : {"--help", "-h"}) {
    Outcome r = run({help});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: umconv --to mm|um [OPTION]... [FILE]...\n", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
  }
  Outcome r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("umconv ", 0), 0u);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
}

// UMCONV_KERNEL forces a build of the short-line kernel from outside; every
// build the CPU runs gives the same bytes, and a name of no build is refused
// before anything is read or written.
TEST_F(UmconvTest, KernelForcedFromOutside) {
  const std::string program = "N10G01X12345Y-500F2000\r\nX7\r\n";
  const std::string in = file("a.nc", program);
  const std::string out = file("out.txt", "previous\r\n");
  for (const engine::Kernel k : engine::runnable_kernels()) {
    const std::string name(engine::kernel_name(k));
    SCOPED_TRACE(name);
    const Outcome r = support::run_umconv(args({"--to", "mm"}, {in}), dir, {}, {{"UMCONV_KERNEL", name}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "N10 G01 X12,345 Y-0,5 F2000 \r\nX0,007 \r\n");
    EXPECT_EQ(r.err, "");
  }
  for (const char* name : {"avx512", "X86-64", "portable "}) {
    SCOPED_TRACE(name);
    const Outcome r = support::run_umconv(args({"--to", "mm", "-o", out}, {in}), dir, {}, {{"UMCONV_KERNEL", name}});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string("umconv: UMCONV_KERNEL=") + name + ": no such kernel (portable, x86-64, x86-64-v3)\n");
    EXPECT_EQ(read(out), "previous\r\n");
  }
}

// getopt reports a bad short option inside a word ("-lx") by its letter;
// the message names that letter, not the word before it.
TEST_F(UmconvTest, BadOptionsAreNamedAsTyped) {
  const std::string hint = " (put -- before file names that start with \"-\")";
  const UsageCase cases[] = {
      {{"--to", "mm", "-lx"}, "unknown option -l" + hint},
      {{"--to", "mm", "--divisible", "X", "-lead.nc"}, "unknown option -l" + hint},
      {{"--to", "mm", "-j2", "-q"}, "unknown option -q" + hint},
      {{"--to", "mm", "--bogus"}, "unknown option --bogus"},
      {{"--to", "mm", "--bogus=1"}, "unknown option --bogus"},
      {{"--to", "mm", "--divisible", "X", "-o"}, "option -o needs a value"},
      {{"--to", "mm", "--divisible", "X", "--jobs"}, "option --jobs needs a value"},
      {{"--divisible", "X", "--to"}, "option --to needs a value"},
  };
  for (const auto& c : cases) expect_usage_error(run(c.args), c);
}

// With no letter in either list every line would become empty: a program
// converted onto itself would be blanked. With --keep-other and no divisible
// letter nothing would be converted.
TEST_F(UmconvTest, NoDirectiveLettersIsAUsageError) {
  const std::string program = "N10G01X12345\r\n";
  const std::string prog = file("prog.nc", program);
  const std::string bare = file("bare.ini", "[Hemly]\r\nchek=1\r\n");
  const std::string empty = file("empty.ini", "[\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\ndel_direct=\r\n");
  const std::string message = "no directive letters: give --divisible/--non-divisible or --settings";
  const std::vector<std::string> cases[] = {
      {"--to", "mm", "-o", prog, prog},
      {"--to", "um", "--settings", bare, "-o", prog, prog},
      {"--to", "mm", "--settings", empty, "-o", prog, prog},
      {"--to", "mm", "--divisible", "", "--non-divisible", "", "-o", prog, prog},
  };
  for (const auto& c : cases) {
    expect_usage_error(run(c), {c, message});
    EXPECT_EQ(read(prog), program);
  }
  // --keep-other converts only divisible letters and keeps every other byte:
  // with none, each file would pass through unchanged under an exit status
  // of 0 (the window's new settings file has an empty del_direct=).
  const std::string no_divisible =
      file("no_divisible.ini", "[\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\ndel_direct=\r\n"
                               "[\xed\xe5 \xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\nbuk_direct=NGFS\r\n");
  const std::vector<std::string> keep_other_cases[] = {
      {"--to", "mm", "--keep-other", "--settings", no_divisible, "-i", prog},
      {"--to", "um", "--keep-other", "--settings", no_divisible, "-o", prog, prog},
      {"--to", "mm", "--keep-other", "--non-divisible", "NG", "-i.bak", prog},
      {"--to", "mm", "--keep-other", "--divisible", "", "--settings", no_divisible, "--output-dir", dir + "/od", prog},
      {"--to", "um", "--keep-other", "--divisible", "", "--non-divisible", "", prog},
  };
  for (const auto& c : keep_other_cases) {
    expect_usage_error(run(c), {c, "no divisible letters: nothing would be converted"});
    EXPECT_EQ(read(prog), program);
    EXPECT_FALSE(fs::exists(prog + ".bak"));
    EXPECT_FALSE(fs::exists(dir + "/od"));
  }
  // Without --keep-other the same lists still rewrite the program.
  const Outcome r = run({"--to", "mm", "--settings", no_divisible, prog});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N10 G01 \r\n");
}

// On the command line a digit, sign, blank or the decimal mark cannot be a
// letter; a settings file's lists are taken as the window takes them.
TEST_F(UmconvTest, LettersThatBelongToNumbersAreRefused) {
  const std::string what = " takes letters, not digits, signs, blanks, points or comment marks: ";
  const UsageCase cases[] = {
      {{"--to", "mm", "--divisible", "X0"}, "--divisible" + what + "\"X0\""},
      {{"--to", "mm", "--divisible", "X", "--non-divisible", "N-"}, "--non-divisible" + what + "\"N-\""},
      {{"--to", "um", "--divisible", "+X"}, "--divisible" + what + "\"+X\""},
      {{"--to", "mm", "--divisible", "X Y"}, "--divisible" + what + "\"X Y\""},
      {{"--to", "mm", "--divisible", "X\t"}, "--divisible" + what + "\"X\t\""},
      {{"--to", "mm", "--divisible", "X,", "--decimal-mark", ","}, "--divisible" + what + "\"X,\""},
      {{"--to", "mm", "--decimal-mark", ".", "--non-divisible", "N."}, "--non-divisible" + what + "\"N.\""},
      // Both points belong to numbers whatever the mark; comments are not read.
      {{"--to", "um", "--divisible", "X.", "--decimal-mark", ","}, "--divisible" + what + "\"X.\""},
      {{"--to", "mm", "--divisible", "X,", "--decimal-mark", "."}, "--divisible" + what + "\"X,\""},
      {{"--to", "mm", "--divisible", "X", "--non-divisible", "N(", "--decimal-mark", "."},
       "--non-divisible" + what + "\"N(\""},
      {{"--to", "mm", "--divisible", "X;"}, "--divisible" + what + "\"X;\""},
  };
  for (const auto& c : cases) {
    UsageCase shown = c;
    // The tab is shown escaped.
    if (const std::size_t tab = shown.message.find('\t'); tab != std::string::npos) shown.message.replace(tab, 1, "\\t");
    expect_usage_error(run(c.args), shown);
  }
  // Cyrillic letters are letters.
  Outcome r = run({"--to", "mm", "--divisible", "XЖ", "--decimal-mark", "."}, "X1,5\xc6" "2\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string ini = file("setting.ini", "[\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\ndel_direct=X0\r\n");
  const std::string line = "N10X12345 0\r\n";
  engine::DirectiveSet set;
  set.build_directives("X0", "");
  std::string want;
  engine::convert_text(engine::Direction::ToMillimetres, set, ',', line, want);
  r = run({"--to", "mm", "--decimal-mark", ",", "--settings", ini}, line);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, want);
}

// Lines are cut at 4096 characters as the rules say, and each cut line is
// named once on standard error.
TEST_F(UmconvTest, LongLinesAreCutWithAWarning) {
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  auto line_of = [](std::size_t len) {
    std::string l = "N1";
    while (l.size() < len) l += "X12345";
    l.resize(len);
    return l;
  };
  struct Case {
    std::string text;
    std::vector<int> cut_lines;
  };
  const Case cases[] = {
      {line_of(4096) + "\r\nX1\r\n", {}},
      {line_of(4097) + "\r\nX1\r\n", {1}},
      {"X1\r\n" + line_of(5000) + "\n" + line_of(4096) + "\r" + line_of(100000), {2, 4}},
  };
  for (const Case& c : cases) {
    std::string want;
    engine::convert_text(engine::Direction::ToMillimetres, set, ',', c.text, want);
    const std::string in = file("long.nc", c.text);
    for (const std::string& name : {in, std::string("-")}) {
      Outcome r = run(args({"--to", "mm", "-j", "2"}, {name}), c.text);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_TRUE(r.out == want);
      std::string warnings;
      for (const int line : c.cut_lines)
        warnings += "umconv: " + name + ":" + std::to_string(line) + ": line longer than 4096 characters, cut\n";
      EXPECT_EQ(r.err, warnings);
    }
  }
}

// A file name is shown with its control characters escaped: a name cannot
// break the message's line or send the terminal commands.
TEST_F(UmconvTest, ControlCharactersInNamesAreEscaped) {
  const std::pair<std::string, std::string> names[] = {
      {"a\nb.nc", "a\\nb.nc"},
      {"clear\x1b[2J.nc", "clear\\x1b[2J.nc"},
      {"tab\tcr\r.nc", "tab\\tcr\\r.nc"},
      {"bell\x07" "del\x7f.nc", "bell\\x07del\\x7f.nc"},
      {"csi\xc2\x9b" "2J.nc", "csi\\xc2\\x9b2J.nc"},
      {"Программа №1.nc", "Программа №1.nc"},
  };
  for (const auto& [name, shown] : names) {
    const std::string missing = dir + "/" + name;
    Outcome r = run(args({"--to", "mm"}, {"--", missing}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "umconv: " + dir + "/" + shown + ": No such file or directory\n");
    r = run(args({"--to", "mm", "-o", missing}), "X-\r\n");
    EXPECT_EQ(r.err, "umconv: -:1: '-' is not a valid floating point value\n");
    const std::string bad = file(name, "X-\r\n");
    r = run(args({"--to", "mm"}, {"--", bad}));
    EXPECT_EQ(r.err, "umconv: " + dir + "/" + shown + ":1: '-' is not a valid floating point value\n");
  }
}

// Input is read in blocks of 256 KiB and converted on several threads: line
// ends and long lines falling on block edges must give exactly what
// converting the whole text at once gives, whether the blocks are read by
// places (files) or in turn (a pipe).
TEST_F(UmconvTest, BlockEdgesAndThreadsChangeNothing) {
  constexpr std::size_t kBlock = 256 * 1024;
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  auto line_of = [](std::size_t len) {
    std::string l = "N1X";
    while (l.size() < len) l += "1234567 ";
    l.resize(len);
    return l;
  };
  std::vector<std::string> inputs;
  for (std::size_t shift : {0, 1, 2}) {
    // A CR LF whose CR ends a block, and a CR alone there.
    inputs.push_back(line_of(kBlock - shift - 1) + "\r\nX5\r\n");
    inputs.push_back(line_of(kBlock - shift - 1) + "\rX5\rY6");
    inputs.push_back(line_of(kBlock - shift - 1) + "\n\rX5\r");
  }
  // A line over several blocks, ending in a CR LF split at a block edge,
  // followed by many short lines.
  std::string short_lines;
  for (int i = 0; i < 100000; ++i) short_lines += "N" + std::to_string(i) + "X" + std::to_string(i * 7) + "\n";
  inputs.push_back(line_of(3 * kBlock - 1) + "\r\n" + short_lines);
  // Several blocks, then a line over several blocks (no line end before
  // a cut), then short lines again; and a NUL byte several blocks in, after
  // a CR that ends a line, and after a CR LF split at a block edge: the
  // lines before the NUL's line are converted, then the run fails there.
  inputs.push_back(short_lines + line_of(3 * kBlock) + "\n" + short_lines);
  inputs.push_back(short_lines + std::string("X1\0X2\n", 6) + short_lines);
  inputs.push_back(short_lines + std::string("X1\r\0X2\n", 7) + short_lines);
  inputs.push_back(line_of(kBlock - 1) + std::string("\r\nX2\0", 6) + short_lines);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::size_t nul = inputs[i].find('\0');
    const std::size_t line_start =
        nul == std::string::npos ? inputs[i].size() : inputs[i].find_last_of("\r\n", nul) + 1;
    const std::string_view text(inputs[i].data(), line_start);
    std::string want;
    engine::convert_text(engine::Direction::ToMillimetres, set, ',', text, want);
    long long lines = 0;
    engine::LineSplitter splitter;
    splitter.feed(text, [&](std::string_view) { ++lines; });
    splitter.finish([&](std::string_view) { ++lines; });
    const std::string in = file("in" + std::to_string(i) + ".nc", inputs[i]);
    for (const char* jobs : {"1", "4"}) {
      for (const bool piped : {false, true}) {
        SCOPED_TRACE("input " + std::to_string(i) + " with -j " + jobs + (piped ? " piped" : ""));
        Outcome r = piped ? run(args({"--to", "mm", "-j", jobs}), inputs[i], true) : run(args({"--to", "mm", "-j", jobs}, {in}));
        EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, want " << want.size();
        if (nul == std::string::npos) {
          EXPECT_EQ(r.status, 0) << r.err;
          continue;
        }
        EXPECT_EQ(r.status, 1);
        const std::string cut_warning = i + 1 == inputs.size() ? "umconv: " + (piped ? std::string("-") : in) +
                                                                     ":1: line longer than 4096 characters, cut\n"
                                                               : "";
        EXPECT_EQ(r.err, cut_warning + "umconv: " + (piped ? std::string("standard input") : in) +
                             ": holds a NUL byte at line " + std::to_string(lines + 1) +
                             ": not a text file, or UTF-16\n");
      }
    }
  }
  // A CR LF split by a block edge is one line end: the next line is line 2.
  for (std::size_t shift : {0, 1, 2}) {
    const std::string in = file("edge.nc", line_of(kBlock - shift - 1) + "\r\nX-\r\n");
    Outcome r = run(args({"--to", "mm", "-j", "2"}, {in}));
    EXPECT_EQ(r.err, "umconv: " + in + ":1: line longer than 4096 characters, cut\numconv: " + in +
                         ":2: '-' is not a valid floating point value\n")
        << shift;
  }
}

// A line longer than the line read limit, wherever it falls against the
// 256 KiB reads: the plain run cuts it at 4096 characters and names it,
// --keep-other keeps it whole. Read by places or in turn, on one thread or
// several, in Windows-1251 or UTF-8, the output is what the line-by-line
// conversion of the whole text gives.
TEST_F(UmconvTest, LongLinesOnReadBoundaries) {
  constexpr std::size_t kBlock = 256 * 1024;
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  const engine::KeptConversion kept(engine::Direction::ToMillimetres, set, ',');
  // Moves behind a Cyrillic comment ("(проход)"), whose letters are two
  // bytes each in UTF-8; the last move may be cut short.
  auto long_line = [](std::size_t length) {
    std::string l = "G1(\xef\xf0\xee\xf5\xee\xe4)";
    while (l.size() < length) l += "Y1000 ";
    l.resize(length);
    return l;
  };
  // Short lines up to exactly `at` bytes.
  auto lines_up_to = [](std::size_t at) {
    std::string t;
    for (int i = 0; t.size() + 40 < at; ++i) t += "N" + std::to_string(i) + "X1000Y-2000\r\n";
    return t + "X7" + std::string(at - t.size() - 4, ' ') + "\r\n";
  };
  const std::string after = lines_up_to(300 * 1024) + "X5";
  for (const std::size_t length : {std::size_t{4097}, std::size_t{255 * 1024}, kBlock, std::size_t{300 * 1024}, std::size_t{5} << 20}) {
    // The first read boundary with room for the line before it.
    const std::size_t b = (length + 64 + kBlock - 1) / kBlock * kBlock;
    // Its CR LF split by the boundary, across it, starting on it, after it.
    for (const std::size_t start : {b - length - 1, b - length / 2, b, b + 1}) {
      const std::string before = lines_up_to(start);
      const std::string text = before + long_line(length) + "\r\n" + after;
      const std::string line_number = std::to_string(std::count(before.begin(), before.end(), '\n') + 1);
      std::string plain;
      engine::convert_text(engine::Direction::ToMillimetres, set, ',', text, plain);
      engine::ByteBuffer whole;
      kept.text_general(text, whole);
      for (const bool utf8 : {false, true}) {
        const std::string in = file("long.nc", utf8 ? engine::cp1251_to_utf8(text) : text);
        for (const bool keep_other : {false, true}) {
          const std::string want(keep_other ? whole.view() : std::string_view(plain));
          for (const char* how : {"1", "4", "piped"}) {
            SCOPED_TRACE(std::to_string(length) + " bytes at " + std::to_string(start) + (utf8 ? " utf-8" : "") +
                         (keep_other ? " --keep-other" : "") + " -j " + how);
            const bool piped = std::string(how) == "piped";
            std::vector<std::string> more = {"--to", "mm", "-j", piped ? "4" : how};
            if (utf8) more.insert(more.end(), {"--encoding", "utf-8"});
            if (keep_other) more.push_back("--keep-other");
            const Outcome r = piped ? run(args(more), read(in), true) : run(args(more, {in}));
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == (utf8 ? engine::cp1251_to_utf8(want) : want))
                << r.out.size() << " bytes, want " << want.size();
            const std::string name = piped ? "-" : in;
            EXPECT_EQ(r.err, keep_other ? "" : "umconv: " + name + ":" + line_number +
                                                   ": line longer than 4096 characters, cut\n");
          }
        }
      }
    }
  }
}

// Runs of NUL bytes at a file's very start and end are the leader and
// trailer of a tape: skipped and told, and kept where every other byte is;
// a NUL anywhere else is the error it always was, at its line counted from
// the text's start. Read by places, in turn, or from a pipe, alike.
TEST_F(UmconvTest, TapeLeaderAndTrailer) {
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  const engine::KeptConversion kept(engine::Direction::ToMillimetres, set, ',');
  std::string program = "%\r\nO0001\r\n";
  for (int i = 0; i < 60000; ++i) program += "N" + std::to_string(i) + "X" + std::to_string(i * 7) + "\r\n";
  program += "%";
  const std::string nuls(300 * 1024, '\0');
  struct Case {
    const char* what;
    std::size_t leader;
    std::string text;
    std::size_t trailer;
    int nul_line;  // the line of a NUL inside the text, or 0
  };
  const Case cases[] = {
      {"a leader", 120, program, 0, 0},
      {"a trailer", 0, program, 500, 0},
      {"both, longer than a read", nuls.size(), program, nuls.size(), 0},
      {"a leader and a trailer of one NUL each", 1, "X1\r\nX2", 1, 0},
      {"nothing but NUL", 3000, "", 0, 0},
      {"a NUL inside as well", 120, "X1\r\nX2\r\nX3" + std::string(1, '\0') + "X4\r\n", 10, 3},
      {"a line end behind the NULs", 0, "X1\r\nX2" + std::string(7, '\0') + "\r\n", 0, 2},
  };
  for (const Case& c : cases) {
    const std::string bytes = std::string(c.leader, '\0') + c.text + std::string(c.trailer, '\0');
    const std::string in = file("tape.nc", bytes);
    std::string text = c.text;
    if (c.nul_line > 0) text.resize(text.rfind('\n', text.find('\0')) + 1);
    std::string plain;
    engine::convert_text(engine::Direction::ToMillimetres, set, ',', text, plain);
    engine::ByteBuffer whole;
    kept.text_general(text, whole);
    for (const bool keep_other : {false, true}) {
      for (const char* how : {"1", "4", "auto", "piped"}) {
        SCOPED_TRACE(std::string(c.what) + (keep_other ? " --keep-other" : "") + " " + how);
        const bool piped = std::string(how) == "piped";
        std::vector<std::string> more = {"--to", "mm", "-j", std::string(how) == "1" ? "1" : "4"};
        if (std::string(how) == "auto") more.insert(more.end(), {"--encoding", "auto"});
        if (keep_other) more.push_back("--keep-other");
        const Outcome r = piped ? run(args(more), bytes, true) : run(args(more, {in}));
        const std::string name = piped ? "standard input" : in;
        std::string err;
        const char* done = keep_other ? " NUL bytes kept as it is\n" : " NUL bytes skipped\n";
        if (c.leader > 0) err += "umconv: " + name + ": a tape leader of " + std::to_string(c.leader) + done;
        if (c.nul_line > 0) {
          EXPECT_EQ(r.status, 1);
          err += "umconv: " + name + ": holds a NUL byte at line " + std::to_string(c.nul_line) +
                 ": not a text file, or UTF-16\n";
        } else {
          EXPECT_EQ(r.status, 0);
          if (c.trailer > 0) err += "umconv: " + name + ": a tape trailer of " + std::to_string(c.trailer) + done;
        }
        EXPECT_EQ(r.err, err);
        const std::string want =
            keep_other ? std::string(c.leader, '\0') + std::string(whole.view()) +
                             (c.nul_line > 0 ? "" : std::string(c.trailer, '\0'))
                       : plain;
        EXPECT_TRUE(r.out == want) << r.out.size() << " bytes, want " << want.size();
      }
    }
  }
}

TEST_F(UmconvTest, ErrorLineNumbersCountPerFileAcrossBlocks) {
  std::string big;
  for (int i = 1; i <= 60000; ++i) big += i == 50001 ? "X-\r\n" : "X" + std::to_string(i) + "\r\n";
  const std::string first = file("first.nc", "X1\r\nX2\r\n"), second = file("second.nc", big);
  for (const char* jobs : {"1", "3"}) {
    Outcome r = run(args({"--to", "mm", "-j", jobs}, {first, second}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "umconv: " + second + ":50001: '-' is not a valid floating point value\n");
    // Every line before the failing one is written, in order.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 50000);
    EXPECT_EQ(r.out.substr(r.out.size() - 7), "\nX50 \r\n");
  }
}

TEST_F(UmconvTest, LettersFromTheSettingsFile) {
  // The window's settings file: Windows-1251 section names, CR LF lines.
  const std::string ini = file("setting.ini",
                               "[Hemly]\r\nchek=1\r\n[\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\n"
                               "del_direct=XY\r\n[\xed\xe5 \xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\n"
                               "buk_direct=N\r\n");
  const std::string before = read(ini);
  Outcome r = run({"--to", "mm", "--decimal-mark", ",", "--settings", ini}, "N5X1000Y2000Z3000\r\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N5 X1 Y2 \r\n");
  r = run({"--to", "mm", "--decimal-mark", ",", "--settings", ini, "--divisible", "Z"}, "N5X1000Y2000Z3000\r\n");
  EXPECT_EQ(r.out, "N5 Z3 \r\n");
  EXPECT_EQ(read(ini), before) << "the settings file is only read";
  r = run({"--to", "mm", "--settings", dir + "/none.ini"}, "X1\r\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "umconv: " + dir + "/none.ini: No such file or directory\n");
}

// The window's conversion options in the settings file give what the same
// options on the command line give; the command line's factor and mark win,
// and its flags add to the file's.
TEST_F(UmconvTest, ConversionOptionsFromTheSettingsFile) {
  const std::string lists =
      "[\xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\ndel_direct=XYZ\r\n"
      "[\xed\xe5 \xe4\xe5\xeb\xe8\xec\xfb\xe5 \xe4\xe8\xf0\xe5\xea\xf2\xe8\xe2\xfb]\r\nbuk_direct=NG\r\n";
  const std::string program = "N10 G1 X12345 y-500 (cut) T5\r\nZ50000 X1.5\r\n";
  struct Case {
    std::string section;
    std::vector<std::string> same, given, also;  // as the section; given with it; what that gives
  };
  const Case cases[] = {
      {"", {}, {"--decimal-mark", "."}, {"--decimal-mark", "."}},
      {"keep_other=1\r\n", {"--keep-other"}, {}, {"--keep-other"}},
      {"point=1\r\ndecimal_mark=,\r\n", {"--point", "--decimal-mark", ","}, {"--keep-other"},
       {"--point", "--decimal-mark", ",", "--keep-other"}},
      {"factor=10000\r\ndecimal_mark=.\r\n", {"--factor", "10000", "--decimal-mark", "."},
       {"--factor", "100", "--decimal-mark", ","}, {"--factor", "100", "--decimal-mark", ","}},
      {"factor=10\r\n", {"--factor", "10"}, {}, {"--factor", "10"}},
      // Values the window's group does not offer count as absent there too.
      {"keep_other=yes\r\nfactor=7\r\ndecimal_mark=;\r\n", {}, {}, {}},
  };
  for (const char* to : {"mm", "um"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(to) + " " + c.section);
      const std::string ini = file("setting.ini", lists + "[conversion]\r\n" + c.section);
      auto with = [&](std::vector<std::string> a, const std::vector<std::string>& more) {
        a.insert(a.end(), more.begin(), more.end());
        return a;
      };
      const std::vector<std::string> base{"--to", to};
      const std::vector<std::string> letters{"--divisible", "XYZ", "--non-divisible", "NG"};
      // The locale's mark is "." here (LC_ALL=C), as "system" gives.
      const Outcome from_file = run(with(with(base, {"--settings", ini}), c.given), program);
      const Outcome explicit_options = run(with(with(with(base, letters), c.same), c.also), program);
      const Outcome plain = run(with(with(base, letters), c.also), program);
      EXPECT_EQ(from_file.status, 0) << from_file.err;
      EXPECT_EQ(explicit_options.status, 0) << explicit_options.err;
      EXPECT_EQ(from_file.out, explicit_options.out);
      EXPECT_EQ(from_file.out, plain.out) << "the command line's options must give the whole result";
    }
  }
  // With keep_other from the file, no divisible letter is refused as with --keep-other.
  const std::string ini = file("setting.ini", "[conversion]\r\nkeep_other=1\r\n");
  const Outcome r = run({"--to", "mm", "--settings", ini, "--non-divisible", "N"}, program);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("no divisible letters: nothing would be converted"), std::string::npos) << r.err;
}

TEST_F(UmconvTest, PointDecimalProgramRoundTrip) {
  const std::string mm = "G0 X144 Y13.98\nG1 X-0.5 Y.25 Z12.3456 F300\nX1.\n";
  const std::vector<std::string> letters = {"--divisible", "XYZIJK", "--non-divisible", "NGFS",
                                            "--decimal-mark", "."};
  auto with = [&](std::vector<std::string> a) {
    a.insert(a.end(), letters.begin(), letters.end());
    return a;
  };
  Outcome r = run(with({"--to", "um"}), mm);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "G0X144000Y13980\r\nG1X-500Y250Z12345.6F300\r\nX1000\r\n");
  r = run(with({"--to", "mm"}), r.out);
  EXPECT_EQ(r.status, 0) << r.err;
  // Back in millimetres to the micrometre: a fraction of one is cut by the
  // millimetre reading of whole micrometres.
  EXPECT_EQ(r.out, "G0 X144 Y13.98 \r\nG1 X-0.5 Y0.25 Z12.345 F300 \r\nX1 \r\n");
}

// The mark defaults to the locale's (LC_NUMERIC). A locale whose mark is
// neither "." nor "," gives ".", and says so unless --decimal-mark chooses:
// a ";" would start a comment.
TEST_F(UmconvTest, DecimalMarkDefaultsToTheLocale) {
  // Locales of the test's own, with nothing but their decimal mark.
  const std::string locales = dir + "/locales";
  fs::create_directories(locales);
  for (const auto& [name, mark] : {std::pair{"comma", ","}, {"semicolon", ";"}, {"arabic", "<U066B>"}}) {
    const std::string made = locales + "/" + name + ".UTF-8";
    const std::string source = file(name, std::string("LC_NUMERIC\ndecimal_point \"") + mark +
                                              "\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
    // localedef warns of the categories the source leaves out.
    const std::string command = "localedef -i " + source + " -f UTF-8 " + made + " >/dev/null 2>&1";
    EXPECT_GE(std::system(command.c_str()), 0);
    ASSERT_TRUE(fs::is_directory(made)) << "localedef made no " << made << " (is the locales package there?)";
  }
  // glibc keeps the LOCPATH it has split to the end, which the leak checker
  // of a sanitizer build would count against umconv.
  const std::string leaks = file("leaks.supp", "leak:__argz_add_sep\n");
  const char* leak_options = std::getenv("LSAN_OPTIONS");
  const std::string lsan =
      (leak_options != nullptr ? std::string(leak_options) + ":" : "") + "print_suppressions=0:suppressions=" + leaks;
  auto warning = [](const std::string& mark) {
    return "the locale's decimal mark \"" + mark + "\" is neither \".\" nor \",\"; writing \".\" (--decimal-mark chooses)";
  };
  struct Case {
    const char* locale;
    std::vector<std::string> more;
    std::string out, first_err_line;
  };
  const Case cases[] = {
      {"C", {}, "X12.345 \r\n", ""},
      {"comma.UTF-8", {}, "X12,345 \r\n", ""},
      {"comma.UTF-8", {"--decimal-mark", "."}, "X12.345 \r\n", ""},
      {"semicolon.UTF-8", {}, "X12.345 \r\n", "umconv: " + warning(";") + "\n"},
      {"arabic.UTF-8", {}, "X12.345 \r\n", "umconv: " + warning("\xd9\xab") + "\n"},
      {"arabic.UTF-8", {"--decimal-mark", ","}, "X12,345 \r\n", ""},
      {"arabic.UTF-8", {"--report=json"}, "X12.345 \r\n",
       "{\"kind\":\"warning\",\"message\":" + engine::json_string(warning("\xd9\xab")) + "}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + (c.more.empty() ? "" : " " + c.more[0]));
    std::vector<std::string> a = {"--to", "mm", "--divisible", "X"};
    a.insert(a.end(), c.more.begin(), c.more.end());
    const Outcome r = support::run_umconv(a, dir, {file("in.nc", "X12345\r\n"), std::nullopt},
                                          {{"LOCPATH", locales}, {"LC_ALL", c.locale}, {"LSAN_OPTIONS", lsan}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    // With --report=json the file's summary follows.
    EXPECT_EQ(c.more.empty() || c.more[0] != "--report=json" ? r.err : r.err.substr(0, r.err.find('\n') + 1),
              c.first_err_line);
  }
}

// --report tells what the conversion dropped, --check what did not come
// back, --strict turns any finding into status 3; none of them changes the
// output by one byte.
TEST_F(UmconvTest, ReportCheckAndStrict) {
  const std::string program =
      "%\r\nO1234\r\n(Go to X0 Y0 tool 3)\r\nN20T1M6\r\nN30G01X12345,6Y-500F2000S1200 ; bad\r\nN40X123456789012345678\r\nM30\r\n"
      "/N50X#100\r\nN60X1234567890123456789\r\n";
  const std::string prog = file("prog.nc", program), clean = file("clean.nc", "N10G01X12345Y-500\r\n"),
                    empty = file("empty.nc", "");
  const Outcome plain = run(args({"--to", "mm"}, {prog}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const std::string p = "umconv: " + prog;
  struct Case {
    std::vector<std::string> options;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {{"--report"}, 0,
       p + ": dropped letters with their numbers: M: 2 times, lines 4, 7; O: 1 time, line 2; T: 1 time, line 4\n" +
           p + ": comments dropped: 2 times, lines 3, 5\n" + p + ": other characters dropped: 2 times, lines 1, 8\n" +
           p + ": block skips dropped: 1 time, line 8\n" + p + ":5: fraction cut: \"12345,6\" gave \"12,345\"\n" + p +
           ":8: number taken from further on: \"X#100\" gave \"X0,1\"\n" + p +
           ":6: rounded: \"123456789012345678\" gave \"123456789012346\"\n" + p +
           ":9: rounded: \"1234567890123456789\" gave \"1,23456789012346E15\"\n" + p +
           ":9: exponent form: \"1234567890123456789\" gave \"1,23456789012346E15\"\n" + p +
           ":6: 1 whole value written without a point, on this line: where a number without a point counts "
           "increments it is read as increments; --point writes it with one\n"},
      {{"--strict"}, 3, ""},
      {{"--check"}, 0, p + ":6: round trip failed: \"123456789012345678\" came back as \"1\"\n" + p +
                           ":9: round trip failed: \"1234567890123456789\" came back as \"1234\"\n"},
      {{"--report=json", "--strict"}, 3,
       "{\"file\":\"" + prog + "\",\"line\":1,\"kind\":\"dropped characters\",\"text\":\"%\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":2,\"kind\":\"dropped letter\",\"letter\":\"O\",\"text\":\"O1234\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":3,\"kind\":\"comment\",\"text\":\"(Go to X0 Y0 tool 3)\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":4,\"kind\":\"dropped letter\",\"letter\":\"T\",\"text\":\"T1\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":4,\"kind\":\"dropped letter\",\"letter\":\"M\",\"text\":\"M6\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":5,\"kind\":\"comment\",\"text\":\"; bad\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":5,\"kind\":\"fraction cut\",\"text\":\"12345,6\",\"result\":\"12,345\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":6,\"kind\":\"rounded\",\"text\":\"123456789012345678\",\"result\":\"123456789012346\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":7,\"kind\":\"dropped letter\",\"letter\":\"M\",\"text\":\"M30\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":8,\"kind\":\"block skip dropped\",\"text\":\"/\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":8,\"kind\":\"dropped characters\",\"text\":\"#\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":8,\"kind\":\"number taken from further on\",\"text\":\"X#100\",\"result\":\"X0,1\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":9,\"kind\":\"rounded\",\"text\":\"1234567890123456789\",\"result\":\"1,23456789012346E15\"}\n"
       "{\"file\":\"" + prog + "\",\"line\":9,\"kind\":\"exponent form\",\"text\":\"1234567890123456789\",\"result\":\"1,23456789012346E15\"}\n"
       "{\"file\":\"" + prog + "\",\"summary\":true,\"findings\":14,\"dropped letters\":4,\"comments\":2,"
       "\"dropped characters\":2,\"lines cut\":0,\"block skips dropped\":1,\"fraction cuts\":1,"
       "\"numbers taken from further on\":1,\"rounded numbers\":2,\"exponent forms\":1,"
       "\"inexact numbers\":0,\"round trips failed\":0,\"fractions of an increment\":0,"
       "\"whole values without a point\":1,\"first whole value without a point\":6}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.front());
    for (const char* jobs : {"1", "3"}) {
      std::vector<std::string> front = {"--to", "mm", "-j", jobs};
      front.insert(front.end(), c.options.begin(), c.options.end());
      const Outcome r = run(args(front, {prog}));
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, plain.out);
      EXPECT_EQ(r.err, c.err);
    }
  }
  // A clean program: nothing to tell, status 0 even with --strict; an empty
  // file still gets its summary line.
  Outcome r = run(args({"--to", "mm", "--report", "--check", "--strict"}, {clean}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  r = run(args({"--to", "mm", "--report=json"}, {empty, clean}));
  EXPECT_EQ(r.err, "{\"file\":\"" + empty + "\",\"summary\":true,\"findings\":0,\"dropped letters\":0,\"comments\":0,"
                   "\"dropped characters\":0,\"lines cut\":0,\"block skips dropped\":0,\"fraction cuts\":0,"
                   "\"numbers taken from further on\":0,\"rounded numbers\":0,\"exponent forms\":0,"
                   "\"inexact numbers\":0,\"round trips failed\":0,\"fractions of an increment\":0,"
                   "\"whole values without a point\":0}\n"
                   "{\"file\":\"" + clean + "\",\"summary\":true,\"findings\":0,\"dropped letters\":0,\"comments\":0,"
                   "\"dropped characters\":0,\"lines cut\":0,\"block skips dropped\":0,\"fraction cuts\":0,"
                   "\"numbers taken from further on\":0,\"rounded numbers\":0,\"exponent forms\":0,"
                   "\"inexact numbers\":0,\"round trips failed\":0,\"fractions of an increment\":0,"
                   "\"whole values without a point\":0}\n");
  // With -o the output is written as usual before status 3; a failed run is
  // status 1 whatever was found.
  const std::string out = dir + "/out.nc";
  r = run(args({"--to", "mm", "--strict", "-o", out}, {prog}));
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(read(out), plain.out);
  r = run(args({"--to", "mm", "--strict", "--report"}, {prog, file("bad.nc", "M5\r\nX-\r\n")}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("bad.nc: dropped letters with their numbers: M: 1 time, line 1\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("bad.nc:2: '-' is not a valid floating point value\n"), std::string::npos) << r.err;
  expect_usage_error(run({"--to", "mm", "--divisible", "X", "--report=xml"}),
                     {{}, "--report takes text or json, not \"xml\""});
}

// What a controller cannot take as the converter wrote it: a result in
// the exponent form in every mode, a fraction of an increment, and whole
// millimetre values without a point (advice for the file, not a finding:
// --strict leaves it at status 0). The text report names the first 20 lines
// and findings of each kind, and says how many more --report=json lists.
TEST_F(UmconvTest, ReportNamesWhatAControllerCannotTake) {
  struct Case {
    std::string what;
    std::vector<std::string> options;
    std::string input, out;
    int status;
    std::string err;  // each "@" stands for "umconv: FILE"
  };
  std::string dropped, dropped_out, fractions, fractions_out, lines_1_to_20;
  for (int i = 1; i <= 25; ++i) {
    dropped += "M3X1\r\n";
    dropped_out += "X0,001 \r\n";
    fractions += "X1,5\r\n";
    fractions_out += "X0,001 \r\n";
    if (i <= 20) lines_1_to_20 += (i == 1 ? "" : ", ") + std::to_string(i);
  }
  std::string fraction_lines;
  for (int i = 1; i <= 20; ++i) fraction_lines += "@:" + std::to_string(i) + ": fraction cut: \"1,5\" gave \"0,001\"\n";
  const std::string whole_summary =
      "@:1: 2 whole values written without a point, the first on this line: where a number without a point counts "
      "increments they are read as increments; --point writes them with one\n";
  const Case cases[] = {
      {"exponent form kept", {"--to", "mm", "--keep-other", "--report", "--strict"}, "X0.05 Y12\n", "X5E-5 Y0,012\n", 3,
       "@:1: exponent form: \"0.05\" gave \"5E-5\"\n"},
      {"exponent form kept, 10000 increments", {"--to", "mm", "--keep-other", "--factor", "10000", "--report=json"},
       "X0.5\n", "X5E-5\n", 0,
       "{\"file\":\"@\",\"line\":1,\"kind\":\"exponent form\",\"text\":\"0.5\",\"result\":\"5E-5\"}\n"
       "{\"file\":\"@\",\"summary\":true,\"findings\":1,\"dropped letters\":0,\"comments\":0,\"dropped characters\":0,"
       "\"lines cut\":0,\"block skips dropped\":0,\"fraction cuts\":0,\"numbers taken from further on\":0,"
       "\"rounded numbers\":0,\"exponent forms\":1,\"inexact numbers\":0,\"round trips failed\":0,"
       "\"fractions of an increment\":0,\"whole values without a point\":0}\n"},
      {"fraction of an increment", {"--to", "um", "--report", "--strict"}, "G02X1.5I1.73205\r\n",
       "G02X1500I1732,05\r\n", 3, "@:1: fraction of an increment: \"1.73205\" gave \"1732,05\"\n"},
      {"fraction of an increment kept", {"--to", "um", "--keep-other", "--report=json", "--strict"},
       "G02 X1.5 I1.73205\n", "G02 X1500 I1732,05\n", 3,
       "{\"file\":\"@\",\"line\":1,\"kind\":\"fraction of an increment\",\"text\":\"1.73205\",\"result\":\"1732,05\"}\n"
       "{\"file\":\"@\",\"summary\":true,\"findings\":1,\"dropped letters\":0,\"comments\":0,\"dropped characters\":0,"
       "\"lines cut\":0,\"block skips dropped\":0,\"fraction cuts\":0,\"numbers taken from further on\":0,"
       "\"rounded numbers\":0,\"exponent forms\":0,\"inexact numbers\":0,\"round trips failed\":0,"
       "\"fractions of an increment\":1,\"whole values without a point\":0}\n"},
      {"fraction of an increment, 10 increments", {"--to", "um", "--factor", "10", "--report"}, "I1.73\r\n",
       "I17,3\r\n", 0, "@:1: fraction of an increment: \"1.73\" gave \"17,3\"\n"},
      {"whole values", {"--to", "mm", "--report", "--strict"}, "X0 Y1500\r\nX2000Y1500\r\nX-0\r\n",
       "X0 Y1,5 \r\nX2 Y1,5 \r\nX0 \r\n", 0,
       "@:2: 1 whole value written without a point, on this line: where a number without a point counts increments "
       "it is read as increments; --point writes it with one\n"},
      {"whole values kept", {"--to", "mm", "--keep-other", "--report"}, "X2000.0 Y1\nZ-3000 (X5000)\n",
       "X2 Y0,001\nZ-3 (X5000)\n", 0, whole_summary},
      {"whole values in JSON", {"--to", "mm", "--report=json"}, "X2000Y1000\r\n", "X2 Y1 \r\n", 0,
       "{\"file\":\"@\",\"summary\":true,\"findings\":0,\"dropped letters\":0,\"comments\":0,\"dropped characters\":0,"
       "\"lines cut\":0,\"block skips dropped\":0,\"fraction cuts\":0,\"numbers taken from further on\":0,"
       "\"rounded numbers\":0,\"exponent forms\":0,\"inexact numbers\":0,\"round trips failed\":0,"
       "\"fractions of an increment\":0,\"whole values without a point\":2,\"first whole value without a point\":1}\n"},
      {"whole values with a point", {"--to", "mm", "--point", "--report"}, "X2000Y1000\r\n", "X2, Y1, \r\n", 0, ""},
      {"many lines", {"--to", "mm", "--report"}, dropped, dropped_out, 0,
       "@: dropped letters with their numbers: M: 25 times, lines " + lines_1_to_20 +
           " and 5 more (--report=json lists all)\n"},
      {"many findings", {"--to", "mm", "--report"}, fractions, fractions_out, 0,
       fraction_lines + "@: 5 more: fraction cut (--report=json lists all)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string prog = file("prog.nc", c.input);
    std::string err = c.err;
    for (std::size_t at = err.find('@'); at != std::string::npos; at = err.find('@', at + 1)) {
      const std::string name = at > 0 && err[at - 1] == '"' ? prog : "umconv: " + prog;
      err.replace(at, 1, name);
      at += name.size() - 1;
    }
    for (const char* jobs : {"1", "3"}) {
      std::vector<std::string> front = c.options;
      front.insert(front.end(), {"-j", jobs});
      const Outcome r = run(args(front, {prog}));
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, err);
    }
  }
}

// --output-dir writes each FILE's result under its own name in a folder made
// as needed; --in-place replaces each FILE, with a backup when a suffix is
// given. The results are those of converting each file alone.
TEST_F(UmconvTest, OutputDirectoryAndInPlace) {
  const std::string a = file("a.nc", "N1X1000\r\n"), b = file("b.nc", "N2Y2500\r\nM30\r\n");
  const Outcome want_a = run(args({"--to", "mm"}, {a})), want_b = run(args({"--to", "mm"}, {b}));
  Outcome r = run(args({"--to", "mm", "--output-dir", dir + "/mm/new"}, {a, b}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(dir + "/mm/new/a.nc"), want_a.out);
  EXPECT_EQ(read(dir + "/mm/new/b.nc"), want_b.out);
  EXPECT_EQ(read(a), "N1X1000\r\n");
  // --strict counts the findings of every file.
  r = run(args({"--to", "mm", "--strict", "--output-dir", dir + "/mm/new"}, {a, b}));
  EXPECT_EQ(r.status, 3);

  r = run(args({"--to", "mm", "-i.orig"}, {a, b}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(a), want_a.out);
  EXPECT_EQ(read(b), want_b.out);
  EXPECT_EQ(read(a + ".orig"), "N1X1000\r\n");
  EXPECT_EQ(read(b + ".orig"), "N2Y2500\r\nM30\r\n");
  // Again: a backup is never replaced, so the run is refused.
  expect_usage_error(run(args({"--to", "um", "--in-place=.orig"}, {a})),
                     {{}, "the backup \"" + a + ".orig\" of \"" + a + "\" is there already: a backup is never replaced"});
  EXPECT_EQ(read(a + ".orig"), "N1X1000\r\n");
  EXPECT_EQ(read(a), want_a.out);
  ASSERT_EQ(::unlink((a + ".orig").c_str()), 0);
  r = run(args({"--to", "um", "--in-place=.orig"}, {a}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read(a + ".orig"), want_a.out);
  EXPECT_EQ(read(a), "N1X1000\r\n");
  r = run(args({"--to", "mm", "--in-place"}, {a}));
  EXPECT_EQ(read(a), want_a.out);
  EXPECT_EQ(support::listing(dir), (std::vector<std::string>{".stdin", "a.nc", "a.nc.orig", "b.nc", "b.nc.orig", "mm"}))
      << "no backup without a suffix";

  const UsageCase cases[] = {
      {args({"--to", "mm", "-i", "--output-dir", dir}, {a}), "--output-dir and --in-place exclude each other"},
      {args({"--to", "mm", "-i", "-o", dir + "/x"}, {a}), "-o cannot be combined with --output-dir or --in-place"},
      {args({"--to", "mm", "-i"}), "--output-dir and --in-place need FILE names"},
      {args({"--to", "mm", "-i"}, {a, "-"}), "standard input cannot be converted in place or into a folder"},
      {args({"--to", "mm", "--output-dir", dir + "/o"}, {a, dir + "/mm/new/a.nc"}), "two files named \"a.nc\" for one folder"},
  };
  for (const auto& c : cases) expect_usage_error(run(c.args), c);
}

// --keep-comments changes only lines with comments, and the report then
// finds no comments.
TEST_F(UmconvTest, KeepCommentsAsAProcess) {
  const std::string prog = file("prog.nc", "N10X1000\r\n(TOOL 3)\r\nN20T1X2000 ; end\r\n");
  Outcome r = run(args({"--to", "mm", "--keep-comments", "--report"}, {prog}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N10 X1 \r\n(TOOL 3)\r\nN20 X2 ; end\r\n");
  EXPECT_EQ(r.err, "umconv: " + prog + ": dropped letters with their numbers: T: 1 time, line 3\numconv: " + prog +
                       ":1: 2 whole values written without a point, the first on this line: where a number without a "
                       "point counts increments they are read as increments; --point writes them with one\n");
}

// --keep-other rewrites only the numbers; --point and --factor say how they
// are printed; the report and the check read the same way, in every
// encoding and with any number of threads.
TEST_F(UmconvTest, KeepOtherPointAndFactorAsAProcess) {
  const std::string fanuc =
      "%\r\nO1234 (POCKET 26 FINISH PASS)\r\n/N10 G00 X12.5 y-.5 Z50.\r\nN20\tG01 X#100 F0.15\nM30\n%";
  const std::string prog = file("prog.nc", fanuc);
  struct Case {
    std::vector<std::string> options;
    std::string out, err;
  };
  const std::string p = "umconv: " + prog;
  const Case cases[] = {
      {{"--to", "um", "--keep-other"},
       "%\r\nO1234 (POCKET 26 FINISH PASS)\r\n/N10 G00 X12500 y-500 Z50000\r\nN20\tG01 X#100 F0.15\nM30\n%", ""},
      {{"--to", "um", "--keep-other", "--factor", "10000", "--report", "--check"},
       "%\r\nO1234 (POCKET 26 FINISH PASS)\r\n/N10 G00 X125000 y-5000 Z500000\r\nN20\tG01 X#100 F0.15\nM30\n%",
       p + ":4: not a number, kept: \"X#100\"\n"},
      // The window's conversion by 100 increments (X#100 takes the number further on).
      {{"--to", "um", "--point", "--factor", "100"}, "N10G00X1250Y-50Z5000\r\nN20G01X10000F0.15\r\n", ""},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "3"}) {
      std::vector<std::string> front = c.options;
      front.insert(front.end(), {"-j", jobs});
      const Outcome r = run(args(front, {prog}));
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, c.out) << c.options.back();
      EXPECT_EQ(r.err, c.err);
    }
  }
  // Back to millimetres with a point on whole values: the program as it was,
  // but for values written another way ("y-.5" comes back as "y-0,5").
  const std::string um = file("um.nc", run(args({"--to", "um", "--keep-other"}, {prog})).out);
  Outcome r = run(args({"--to", "mm", "--keep-other", "--point"}, {um}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "%\r\nO1234 (POCKET 26 FINISH PASS)\r\n/N10 G00 X12,5 y-0,5 Z50,\r\nN20\tG01 X#100 F0.15\nM30\n%");
  // UTF-8 text is kept as it stands as well.
  const std::string utf8 = file("utf8.nc", "(\xD0\x9F\xD0\xB0\xD0\xB7) X1.5\n");
  r = run(args({"--to", "um", "--keep-other", "--encoding", "utf-8"}, {utf8}));
  EXPECT_EQ(r.out, "(\xD0\x9F\xD0\xB0\xD0\xB7) X1500\n");
  // Nothing is cut: a line past the read limit comes through whole, without a warning.
  const std::string words(3 * engine::kMaxLineRead, 'G');
  r = run(args({"--to", "mm", "--keep-other"}, {file("long.nc", "X1 " + words + " Y2\n")}));
  EXPECT_EQ(r.out, "X0,001 " + words + " Y0,002\n");
  EXPECT_EQ(r.err, "");
  // A controller that needs a point reads no exponent form: the line is named.
  r = run(args({"--to", "mm", "--point"}, {file("big.nc", "X1\r\nX1234567890123456789\r\n")}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("big.nc:2: '1234567890123456789' gives 1,23456789012346E15: the exponent form, which "
                       "controllers that need a point do not read\n"),
            std::string::npos)
      << r.err;
  expect_usage_error(run({"--to", "mm", "--divisible", "X", "--factor", "1e3"}),
                     {{}, "--factor takes 10, 100, 1000 or 10000, not \"1e3\""});
}

// --encoding: UTF-8 read and written, or each file as it reads; letters
// from the command line work in both; the 4096 limit counts characters.
TEST_F(UmconvTest, Encodings) {
  const std::vector<std::string> letters = {"--divisible", "XЖ", "--non-divisible", "N", "--decimal-mark", ","};
  auto with = [&](std::vector<std::string> front, const std::vector<std::string>& back) {
    front.insert(front.end(), letters.begin(), letters.end());
    front.insert(front.end(), back.begin(), back.end());
    return front;
  };
  // UTF-8 Cyrillic letters and comments survive the way there and back.
  const std::string source = "N10X12345 (Фреза Ж10)\r\nЖ5000\r\n";
  const std::string utf8 = file("utf8.nc", source);
  Outcome r = run(with({"--to", "mm", "--encoding", "utf-8", "--keep-comments"}, {utf8}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N10 X12,345 (Фреза Ж10)\r\nЖ5 \r\n");
  const std::string mm = file("mm.nc", r.out);
  r = run(with({"--to", "um", "--encoding", "utf-8", "--keep-comments"}, {mm}));
  EXPECT_EQ(r.out, "N10X12345(Фреза Ж10)\r\nЖ5000\r\n");
  // auto writes what it read: UTF-8 as UTF-8, Windows-1251 as Windows-1251,
  // and a file of ASCII alone either way.
  const std::string cp = file("cp.nc", "\xC6" "5000 (\xD4)\r\n"), ascii = file("ascii.nc", "X5000\r\n");
  r = run(with({"--to", "mm", "--encoding", "auto", "--keep-comments"}, {utf8, cp, ascii}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N10 X12,345 (Фреза Ж10)\r\nЖ5 \r\n" "\xC6" "5 (\xD4)\r\nX5 \r\n");
  // Text the code page cannot hold is an error naming the line, the column
  // and the character, not a "?".
  const std::string bad = file("bad.nc", "X1\r\nX2 日本\r\nX3\r\n");
  r = run(with({"--to", "mm", "--encoding", "utf-8"}, {bad}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "X0,001 \r\n");
  EXPECT_EQ(r.err, "umconv: " + bad + ":2: column 4: the character U+65E5 is not in Windows-1251\n");
  r = run(with({"--to", "mm", "--encoding", "utf-8"}, {cp}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "umconv: " + cp + ":1: column 1: byte 0xC6 is not UTF-8\n");
  // Keeping every other byte, a UTF-8 line converts whatever it holds: the
  // characters the code page cannot hold, and bytes that are not UTF-8, come
  // back as they were, and Cyrillic letters are still letters of the lists.
  const std::string any = file("any.nc", "O0001 (Черновой проход, фреза Ø10)\r\nX2000 日本 Ж3000 (\xff)\r\n");
  r = run(with({"--to", "mm", "--encoding", "utf-8", "--keep-other"}, {any}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "O0001 (Черновой проход, фреза Ø10)\r\nX2 日本 Ж3 (\xff)\r\n");
  r = run(with({"--to", "um", "--encoding", "utf-8", "--keep-other", "--report", "--check"}, {file("mm.nc", r.out)}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read(any));
  EXPECT_EQ(r.err, "");
  // 3000 two-byte letters before X: past 4096 bytes, within 4096 characters.
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "Ф";
  const std::string long_lines = file("long.nc", wide + "X5\r\n" + wide + wide + "X7\r\n");
  r = run(with({"--to", "mm", "--encoding", "utf-8"}, {long_lines}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "X0,005 \r\n\r\n");
  EXPECT_EQ(r.err, "umconv: " + long_lines + ":2: line longer than 4096 characters, cut\n");
  expect_usage_error(run(with({"--to", "mm", "--encoding", "latin1"}, {})),
                     {{}, "--encoding takes cp1251, utf-8 or auto, not \"latin1\""});
}

}  // namespace
