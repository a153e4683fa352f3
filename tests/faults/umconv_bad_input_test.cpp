// Hostile input through umconv: binary bytes, one 200 MB line, a million
// empty lines, CR-only files, number texts of thousands of digits, letters
// the code page cannot hold, odd file names. Each gives the rules' result or
// a clear error, in bounded time and memory. Expected results come from the
// plain transcription of the rules the fuzz targets use.
#include <gtest/gtest.h>

#include <random>

#include "fault_support.h"
#include "reference.h"

namespace faults {
namespace {

using engine::Direction;

const reference::Directives kSet("XYZIJK", "NGFS");

std::vector<std::string> umconv_args(Direction d, std::vector<std::string> more) {
  std::vector<std::string> a = {"--to", d == Direction::ToMillimetres ? "mm" : "um", "--divisible", "XYZIJK",
                                "--non-divisible", "NGFS", "--decimal-mark", ","};
  a.insert(a.end(), more.begin(), more.end());
  return a;
}

class UmconvBadInput : public ::testing::Test {
 protected:
  // Runs umconv on text (written to a file) and checks it against the rules:
  // the result lines up to the first failing line, and then exit status 1
  // with the failure's message. A NUL byte fails its line.
  void expect_rules_result(Direction d, const std::string& text, const std::vector<std::string>& more = {}) {
    const std::string in = dir_.file("in.nc");
    write_bytes(in, text);
    const std::size_t nul = text.find('\0');
    const std::string before_nul = nul == std::string::npos ? text : text.substr(0, text.find_last_of("\r\n", nul) + 1);
    const reference::TextResult want = reference::convert_text(d, kSet, ',', before_nul, engine::kMaxLineRead);
    std::vector<std::string> args = more;
    args.push_back(in);
    const Outcome r = run_umconv(umconv_args(d, args), scratch_.path());
    EXPECT_TRUE(r.out == want.out) << r.out.size() << " bytes out, want " << want.out.size();
    if (want.error.empty() && nul != std::string::npos) {
      long long lines = 0;
      engine::LineSplitter splitter;
      splitter.feed(before_nul, [&](std::string_view) { ++lines; });
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "umconv: " + in + ": holds a NUL byte at line " + std::to_string(lines + 1) +
                           ": not a text file, or UTF-16\n");
    } else if (want.error.empty()) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "");
    } else {
      EXPECT_EQ(r.status, 1);
      EXPECT_TRUE(r.err.starts_with("umconv: " + in + ":") && r.err.ends_with(": " + want.error + "\n")) << r.err;
    }
  }

  TempDir dir_, scratch_;
};

TEST_F(UmconvBadInput, BinaryBytesWithNulAndHighBytes) {
  // Mostly directive letters, digits and line ends, with high bytes and
  // control bytes mixed in; with even seeds a NUL halfway fails its line.
  // Seeds 1 and 2 also bring signs and commas, which soon make a number
  // text fail; 3 and 4 convert to the end.
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    const std::string common = std::string("XYZNGFSxyzngfs0123456789012345678901234567890123456789 ..\r\n\r\n\n\r") +
                               (seed <= 2 ? ",,-" : "");
    std::mt19937 rng(seed);
    std::string text;
    for (int i = 0; i < 60000; ++i) {
      const unsigned r = rng() % 1000;
      text += r < 700 ? common[rng() % common.size()] : static_cast<char>(0x80 + rng() % 128);
      if (r == 999) text += static_cast<char>(1 + rng() % 31);
    }
    if (seed % 2 == 0) text.insert(text.size() / 2, 1, '\0');
    expect_rules_result(seed % 2 == 0 ? Direction::ToMillimetres : Direction::ToMicrometres, text);
  }
}

// One 200 MB line: only its first 4096 bytes are converted, the lines after
// it still are; memory stays far below the line's size, and a line of ten
// million digits is the overflow error, not a hang.
TEST_F(UmconvBadInput, LineOf200MegabytesInBoundedTimeAndMemory) {
  const std::string in = dir_.file("long.nc");
  std::string head = "N10X12345";
  const std::string pattern = "G1Q";
  {
    std::string chunk;
    while (chunk.size() < (1u << 20)) chunk += pattern;
    chunk.resize((1u << 20) / pattern.size() * pattern.size());
    FILE* f = std::fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(head.data(), 1, head.size(), f);
    std::size_t written = head.size();
    while (written < (200u << 20)) written += std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fputs("\r\nY2\r\nX", f);
    const std::string digits(1 << 20, '7');
    for (int i = 0; i < 10; ++i) std::fwrite(digits.data(), 1, digits.size(), f);
    std::fputs("\r\nZ3\r\n", f);
    ASSERT_EQ(std::fclose(f), 0);
    while (head.size() < engine::kMaxLineRead) head += chunk;
    head.resize(engine::kMaxLineRead);
  }
  const std::string first = reference::to_millimetres(kSet, ',', head).line;
  std::vector<std::pair<std::string, std::string>> env;
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed blocks in quarantine (256 MB by default),
  // which would count as memory in use: keep it small for this run.
  const char* asan = std::getenv("ASAN_OPTIONS");
  env.emplace_back("ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":quarantine_size_mb=8");
#endif
  const Outcome r = run_umconv(umconv_args(Direction::ToMillimetres, {in}), scratch_.path(), "/dev/null", env);
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out == first + "\r\nY0,002 \r\n") << r.out.substr(0, 200);
  EXPECT_EQ(r.err, "umconv: " + in + ":1: line longer than 4096 characters, cut\numconv: " + in +
                       ":3: line longer than 4096 characters, cut\numconv: " + in + ":3: Floating point overflow\n");
  EXPECT_LT(r.seconds, 30.0);
  EXPECT_LT(r.peak_rss_kb, 100 * 1024) << "peak memory in KiB";
  ::unlink(in.c_str());
}

TEST_F(UmconvBadInput, MillionEmptyAndBlankLines) {
  struct Case {
    const char* what;
    Direction d;
    std::string line;
    std::string each_out;
  };
  const Case cases[] = {
      {"empty CR LF lines to mm: nothing appended", Direction::ToMillimetres, "\r\n", ""},
      {"empty CR lines to um", Direction::ToMicrometres, "\r", ""},
      {"blank LF lines to mm: an empty line each", Direction::ToMillimetres, " \n", "\r\n"},
      {"blank lines to um: nothing", Direction::ToMicrometres, " \r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text, want;
    text.reserve(c.line.size() * 1000000);
    for (int i = 0; i < 1000000; ++i) text += c.line;
    for (int i = 0; i < 1000000 && !c.each_out.empty(); ++i) want += c.each_out;
    const std::string in = dir_.file("empty.nc");
    write_bytes(in, text + "X1");
    const Outcome r = run_umconv(umconv_args(c.d, {in}), scratch_.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want + (c.d == Direction::ToMillimetres ? "X0,001 \r\n" : "X1000\r\n"))
        << r.out.size() << " bytes";
    EXPECT_LT(r.seconds, 20.0);
  }
}

TEST_F(UmconvBadInput, CarriageReturnOnlyFiles) {
  std::string mm, um;
  for (int i = 0; i < 60000; ++i) {
    mm += "N" + std::to_string(i) + "X" + std::to_string(i * 7) + (i % 1000 == 0 ? "\r\r" : "\r");
    um += "N" + std::to_string(i) + " X" + std::to_string(i) + ",5 \r";
  }
  expect_rules_result(Direction::ToMillimetres, mm, {"-j", "4"});
  expect_rules_result(Direction::ToMicrometres, um, {"-j", "4"});
}

TEST_F(UmconvBadInput, NumberTextsOfThousandsOfDigits) {
  struct Case {
    Direction d;
    std::string line;
  };
  const std::string many(3000, '9');
  const Case cases[] = {
      {Direction::ToMillimetres, "X" + many},                          // overflow
      {Direction::ToMicrometres, "X" + many},                          // overflow
      {Direction::ToMillimetres, "X" + std::string(5000, '1')},        // cut to 4096 bytes: overflow
      {Direction::ToMicrometres, "X1," + many},                        // 2000 after rounding
      {Direction::ToMicrometres, "X0," + std::string(3000, '0') + "1"},  // below the double range: 0
      {Direction::ToMicrometres, "X-" + many + "," + many},            // cut inside the fraction
      {Direction::ToMillimetres, "X" + std::string(300, '0') + "12345"},  // leading zeros only
      {Direction::ToMicrometres, "X" + std::string(2000, '-')},        // rejected
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 20) + "... (" + std::to_string(c.line.size()) + " bytes)");
    expect_rules_result(c.d, "N1X1\r\n" + c.line + "\r\nN2X2\r\n");
  }
}

TEST_F(UmconvBadInput, LettersTheCodePageCannotHold) {
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--divisible", "X\xF0\x9F\x98\x80"}, "--divisible: \"X\xF0\x9F\x98\x80\" holds a character"},
      {{"--non-divisible", "N\xE2\x84\xAA"}, "--non-divisible: \"N\xE2\x84\xAA\" holds a character"},
      {{"--divisible", "X\xFF"}, "--divisible: \"X\xFF\" holds a character"},  // not UTF-8 at all
  };
  const std::string out = dir_.file("out.txt");
  write_bytes(out, previous_content());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = {"--to", "mm", "-o", out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Outcome r = run_umconv(args, scratch_.path(), "/dev/null");
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("umconv: " + c.message)) << r.err;
    EXPECT_EQ(read_bytes(out), previous_content());
  }
  // Letters the code page holds, outside ASCII: Cyrillic letters as
  // directives, matched in either case.
  write_bytes(dir_.file("in.nc"), "\xC6" "12345\r\n\xE6" "5\r\n");
  const Outcome r = run_umconv({"--to", "mm", "--divisible", "\xD0\x96", "--decimal-mark", ",", dir_.file("in.nc")},
                           scratch_.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "\xC6" "12,345 \r\n\xE6" "0,005 \r\n");
}

TEST_F(UmconvBadInput, FileNamesWithBlanksQuotesLineBreaksAndDashes) {
  const std::vector<std::string> names = {"a b.nc", "it's \"quoted\".nc", "line\nbreak.nc", "-dash.nc", "--to.nc",
                                          "-"};
  std::vector<std::string> args = {"-o", "-out put\n.txt", "--"};
  std::string want;
  for (std::size_t i = 0; i < names.size(); ++i) {
    write_bytes(dir_.file(names[i]), "X" + std::to_string(i + 1) + "\r\n");
    // "-" alone is standard input; "./-" is the file.
    args.push_back(names[i] == "-" ? "./-" : names[i]);
    want += "X0,00" + std::to_string(i + 1) + " \r\n";
  }
  // Outcome inside the folder, so the names are used as they are.
  const std::string result = run_in_child([&]() -> std::string {
    if (::chdir(dir_.path().c_str()) != 0) return "chdir failed";
    Outcome r = run_umconv(umconv_args(Direction::ToMillimetres, args), scratch_.path());
    if (r.status != 0) return "exit " + std::to_string(r.status) + ": " + r.err;
    if (read_bytes("-out put\n.txt") != want) return "wrong output: " + read_bytes("-out put\n.txt");
    // A failing line names its file, the line break shown as an escape.
    write_bytes("line\nbreak.nc", "X-\r\n");
    r = run_umconv(umconv_args(Direction::ToMillimetres, {"--", "line\nbreak.nc"}), scratch_.path());
    if (r.err != "umconv: line\\nbreak.nc:1: '-' is not a valid floating point value\n") return "message: " + r.err;
    // Without "--" a leading dash is an option: a usage error, nothing written.
    r = run_umconv(umconv_args(Direction::ToMillimetres, {"-o", "new.txt", "-dash.nc"}), scratch_.path());
    if (r.status != 2 || support::exists("new.txt")) return "dash name taken as a file";
    return "";
  });
  EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace faults
