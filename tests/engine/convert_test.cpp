#include "engine/convert.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/codepage.h"
#include "engine/line_text.h"
#include "support/gtest_extra.h"

namespace engine {
namespace {

struct Case {
  const char* source;
  const char* result;  // nullptr: nothing is appended
};

class Lines : public LineSink {
 public:
  void append_line(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

class ConvertTest : public ::testing::Test {
 protected:
  ConvertTest() { set.build_directives("XYZIJK", "NGFS"); }

  // Runs one line through the converter as the conversion run does.
  std::vector<std::string> run(Direction d, std::string_view line, char mark = ',') {
    Lines sink;
    if (d == Direction::ToMillimetres)
      strrazbor(set, mark, line, sink);
    else
      strrazborincpu(set, mark, line, sink);
    return sink.lines;
  }
  void check(Direction d, const Case& c, char mark = ',') {
    const auto got = run(d, c.source, mark);
    if (c.result == nullptr) {
      EXPECT_TRUE(got.empty()) << '"' << c.source << "\" gave \"" << got.front() << '"';
    } else {
      ASSERT_EQ(got.size(), 1u) << c.source;
      EXPECT_EQ(got[0], c.result) << c.source;
    }
  }
  // Expects the line to fail with NumberTextError for number_text, appending nothing.
  void check_rejected(Direction d, std::string_view line, std::string_view number_text,
                      char mark = ',') {
    std::string out = "kept";
    EXPECT_THROW_MSG(convert_line(d, set, mark, line, out), NumberTextError,
                     "'" + std::string(number_text) + "' is not a valid floating point value")
        << line;
    EXPECT_EQ(out, "kept") << "a failing line must leave the output as it was";
  }

  DirectiveSet set;
};

TEST_F(ConvertTest, ToMillimetres) {
  const Case cases[] = {
      {"N10G01X12345Y-500F2000S1200", "N10 G01 X12,345 Y-0,5 F2000 S1200 "},
      {"N10 G01 X12345 Y-500", "N10  G01  X12,345 Y-0,5 "},
      {"X-5", "X-0,005 "},
      {"X", "X"},
      {"XY10", "X0,01 Y0,01 "},
      {"X -5", "X-0,005 "},
      {"X1,5", "X0,001 "},
      {"X10.5", "X0,01 "},
      {"XG01", "X0,001 G01 "},
      {"X5-3", "X0,005 "},
      {"X00100", "X0,1 "},
      {"X-0", "X0 "},
      {"GX10", "G X0,01 "},
      {"G 01X10", "G 01 X0,01 "},
      {"N1_X1000_Y2000", "N1 _X1 _Y2 "},
      {"x1000y2000", "x1 y2 "},
      {"M03 T1", ""},
      {"   ", ""},
      {"", nullptr},
      {"X123456789012345678", "X123456789012346 "},
      {"G", "G "},
      {"X1 Y", "X0,001 Y"},
  };
  for (const auto& c : cases) check(Direction::ToMillimetres, c);
}

TEST_F(ConvertTest, ToMillimetresRejections) {
  check_rejected(Direction::ToMillimetres, "X- 5", "-");
  check_rejected(Direction::ToMillimetres, "N5 X10 Y-", "-");
}

TEST_F(ConvertTest, ToMicrometres) {
  const Case cases[] = {
      {"N10 G01 X12,345 Y-0,5 F2000 S1200 ", "N10G01X12345Y-500F2000S1 200"},
      {"N10G01X12,345Y-0,5F2000S1200", "N10G01X12345Y-500F2000S1 200"},
      {"X0,01 Y0,02 ", "X10Y20"},
      {"X-5", "X-5000"},
      {"X", "X"},
      {"XY10", "X10000Y10000"},
      {"X   250", "X250000"},
      {"X1,5", "X1500"},
      {"X12,3456", "X12345,6"},
      {"X,5", "X500"},
      {"X1,", "X1000"},
      {"X,", "X0"},
      {"X10.5", "X10500"},
      {"X0,001", "X1"},
      {"X0,0001", "X0,1"},
      {"X1234567890123", "X1,234567890123E15"},
      {"GX10", "GX10000"},
      {"G 0 1X1", "G01X1000"},
      {"N1_X1_Y2", "N1_X1000_Y2000"},
      {"x1y2", "X1000Y2000"},
      {"S1200 S800", "S1 200S800"},
      {"S 12 00", "S1 200"},
      {"s-5", "S- 5"},
      {"NS5", "NS5 "},
      {"G1S5S6", "G1S5 S6"},
      {"M03 T1", nullptr},
      {"   ", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) check(Direction::ToMicrometres, c);
}

TEST_F(ConvertTest, ToMicrometresRejectionsAndDecimalMark) {
  check_rejected(Direction::ToMicrometres, "X1,5,5", "1,5,5");
  check_rejected(Direction::ToMicrometres, "X1-2", "1-2");
  check_rejected(Direction::ToMicrometres, "X-", "-");
  check(Direction::ToMicrometres, {"X10", "X10000"}, '.');
  check(Direction::ToMillimetres, {"X12345", "X12.345 "}, '.');
}

// With the mark "." the micrometre number run takes the point, so the
// fraction is kept; the comma is still taken (and rejected by the reading).
TEST_F(ConvertTest, ToMicrometresWithPointMark) {
  const Case cases[] = {
      {"X1.5", "X1500"},
      {"X1.", "X1000"},
      {"X.5", "X500"},
      {"X.", "X0"},
      {"X12.3456", "X12345.6"},
      {"X0.0001", "X0.1"},
      {"X-0.5Y.25", "X-500Y250"},
      {"G0 X144 Y13.98", "G0X144000Y13980"},
      {"N10 G01 X12.345 Y-0.5 F2000 S1200 ", "N10G01X12345Y-500F2000S1 200"},
      {"XY1.5", "X1500Y1500"},
      {"X1234567890.123", "X1234567890123"},
      {"X1234567890123", "X1.234567890123E15"},
  };
  for (const auto& c : cases) check(Direction::ToMicrometres, c, '.');
  check_rejected(Direction::ToMicrometres, "X1.5.5", "1.5.5", '.');
  check_rejected(Direction::ToMicrometres, "X1.5,5", "1.5,5", '.');
  check_rejected(Direction::ToMicrometres, "X1.5-", "1.5-", '.');
}

// Numbers as programs write them, with either mark in effect: "." and ","
// are both the point of a micrometre number, a copied number keeps its
// fraction, and comments are taken out before the line is read. The
// millimetre number run still reads whole micrometres.
TEST_F(ConvertTest, PointsCopiedFractionsAndComments) {
  struct Row {
    const char* line;
    char mark;
    const char* to_mm;  // nullptr: nothing is appended; "!T": the number text T is rejected
    const char* to_um;
  };
  const Row rows[] = {
      {"X10.5", ',', "X0,01 ", "X10500"},
      {"X10.5", '.', "X0.01 ", "X10500"},
      {"X1,5", ',', "X0,001 ", "X1500"},
      {"X1,5", '.', "X0.001 ", "X1500"},
      {"X.5", ',', "X0,005 ", "X500"},
      {"X-.5", '.', "!-", "X-500"},
      {"X1.", ',', "X0,001 ", "X1000"},
      {"X1.", '.', "X0.001 ", "X1000"},
      {"Z0.1575", ',', "Z0 ", "Z157,5"},
      {"Z0.1575", '.', "Z0 ", "Z157.5"},
      {"G00 X4.1011 Y1.7552", ',', "G00  X0,004 Y0,001 ", "G00X4101,1Y1755,2"},
      {"X1.5.5", ',', "X0,001 ", "!1.5.5"},
      {"X1,5.5", '.', "X0.001 ", "!1,5.5"},
      {"X12345,6", ',', "X12,345 ", "X12345600"},
      // A copied number keeps a point that stands between two digits.
      {"F0.15", ',', "F0.15 ", "F0.15"},
      {"F0.15", '.', "F0.15 ", "F0.15"},
      {"G43.4", ',', "G43.4 ", "G43.4"},
      {"F0,15", '.', "F0,15 ", "F0,15"},
      {"G0.", ',', "G0 ", "G0"},
      {"G.5", ',', "G ", "G"},
      {"F1 .5", ',', "F1  ", "F1"},
      {"F1. 5", ',', "F1 ", "F1"},
      {"F1.2.3X5", ',', "F1.2.3 X0,005 ", "F1.2.3X5000"},
      {"N10 G01 F0.15 S1200.5", '.', "N10  G01  F0.15  S1200.5 ", "N10G01F0.15S1 200.5"},
      {"N10G01X12345F0.15", ',', "N10 G01 X12,345 F0.15 ", "N10G01X12345000F0.15"},
      // Comments are not read; the text on either side joins where they stood.
      {"N10 (Go to X0 Y0 tool 3) G0X1000", ',', "N10   G0 X1 ", "N10G0X1000000"},
      {"X (A-B)", ',', "X", "X"},
      {"(POCKET 26 FINISH PASS)", ',', "", nullptr},
      {"X1 ; X2", ',', "X0,001 ", "X1000"},
      {"X(5)10", ',', "X0,01 ", "X10000"},
      {"N1(c)0", ',', "N10 ", "N10"},
      {"X1 (unclosed X5", '.', "X0.001 ", "X1000"},
      {"((a)X1)Y2", ',', "X0,001 Y0,002 ", "X1000Y2000"},
      {"(a;b)X1", ',', "X0,001 ", "X1000"},
      {"G1 (a) F0.(b)15", ',', "G1   F0.15 ", "G1F0.15"},
  };
  for (const Row& r : rows) {
    for (const Direction d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
      const char* want = d == Direction::ToMillimetres ? r.to_mm : r.to_um;
      SCOPED_TRACE(std::string(r.line) + (d == Direction::ToMillimetres ? " to mm" : " to um") + ", mark " + r.mark);
      if (want != nullptr && want[0] == '!') {
        check_rejected(d, r.line, want + 1, r.mark);
      } else {
        check(d, {r.line, want}, r.mark);
      }
    }
  }
}

TEST_F(ConvertTest, DivisibleSGetsNoSpace) {
  set.build_directives("XYZIJKS", "NGF");
  check(Direction::ToMicrometres, {"S1200", "S1200000"});
}

TEST_F(ConvertTest, OnlySeparatorWithEmptyLists) {
  set.build_directives("", "");
  for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres})
    check(d, {"N10_X5", "_"});
  check(Direction::ToMillimetres, {"N10X5", ""});
  check(Direction::ToMicrometres, {"N10X5", nullptr});
}

TEST_F(ConvertTest, CyrillicDirectivesAndCase) {
  set.build_directives(utf8_to_cp1251("ЖX").value(), utf8_to_cp1251("Ф").value());
  const std::string line = utf8_to_cp1251("ж10Ф5").value();
  EXPECT_EQ(run(Direction::ToMillimetres, line).at(0), utf8_to_cp1251("ж0,01 Ф5 ").value());
  EXPECT_EQ(run(Direction::ToMicrometres, line).at(0), utf8_to_cp1251("Ж10000Ф5").value());
  set.build_directives("xyz", "ngfs");
  EXPECT_EQ(run(Direction::ToMillimetres, "X10N5").at(0), "X0,01 N5 ");
}

TEST_F(ConvertTest, DirectiveCharactersThatAreDigitsOrBlanks) {
  // A digit in a list is matched again inside a scanned run.
  set.build_directives("X", "1");
  EXPECT_EQ(run(Direction::ToMillimetres, "X21").at(0), "X0,021 11 ");
  set.build_directives("", " ");
  EXPECT_EQ(run(Direction::ToMillimetres, "A  ").at(0), std::string(7, ' '));
}

TEST_F(ConvertTest, MillimetreOutputConvertsBack) {
  const char* lines[] = {"N10G01X12345Y-500F2000", "N20G02X-1Y0I250J-250", "N30G00Z100000"};
  for (const char* line : lines) {
    std::string mm, um;
    ASSERT_TRUE(convert_line(Direction::ToMillimetres, set, ',', line, mm));
    ASSERT_TRUE(convert_line(Direction::ToMicrometres, set, ',', mm, um));
    EXPECT_EQ(um, line) << mm;
  }
}

TEST(ConvertText, WholeTextKeepsResultsBeforeAFailingLine) {
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  std::string out;
  EXPECT_EQ(convert_text(Direction::ToMillimetres, set, ',', "X1\r\n\r\nY2\nZ3\rM3", out), 4u);
  EXPECT_EQ(out, "X0,001 \r\nY0,002 \r\nZ0,003 \r\n\r\n");

  out.clear();
  EXPECT_THROW(convert_text(Direction::ToMicrometres, set, ',', "X1\r\nY2\r\nX-\r\nY4\r\nY5\r\n", out),
               NumberTextError);
  EXPECT_EQ(out, "X1000\r\nY2000\r\n");
}

TEST(ConvertText, LinesAreCutAtTheLineReadLimit) {
  DirectiveSet set;
  set.build_directives("X", "");
  // The number behind position 4096 is not seen.
  std::string line(kMaxLineRead - 1, ' ');
  line = "X" + line.substr(1) + "5" + "7";
  ASSERT_EQ(line.size(), kMaxLineRead + 1);
  std::string out;
  convert_text(Direction::ToMillimetres, set, ',', line, out);
  EXPECT_EQ(out, "X0,005 \r\n");
}

// What converting a whole text gives: the output after a kept prefix, the
// lines written and read, the lines cut, and the error.
struct TextOutcome {
  std::string out;
  std::size_t written = 0, read = 0;
  std::vector<std::size_t> cut;
  std::string error;
  bool operator==(const TextOutcome&) const = default;
};

template <class Convert>
TextOutcome outcome_of(Convert convert) {
  TextOutcome r;
  r.out = "kept\r\n";
  try {
    r.written = convert(r.out, &r.read, &r.cut);
  } catch (const EngineError& e) {
    r.error = e.what();
  }
  return r;
}

std::string style_name(NumberStyle style) {
  return "10^" + std::to_string(style.places) + (style.point ? " with a point" : "");
}

void expect_same_as_general_in(Direction d, const DirectiveSet& set, char mark, NumberStyle style,
                               std::string_view text) {
  const Rules rules(d, set, mark, style);
  const TextOutcome fast = outcome_of(
      [&](std::string& out, std::size_t* read, std::vector<std::size_t>* cut) {
        return convert_with(rules, text, out, read, cut);
      });
  const TextOutcome general = outcome_of(
      [&](std::string& out, std::size_t* read, std::vector<std::size_t>* cut) {
        return convert_with_general(rules, text, out, read, cut);
      });
  // The walk into a byte buffer that holds bytes before, as umconv's blocks
  // take it: the buffer's own growth, not the string's.
  const TextOutcome buffered = outcome_of(
      [&](std::string& out, std::size_t* read, std::vector<std::size_t>* cut) {
        ByteBuffer buffer;
        buffer.assign(out);
        const auto keep = [&] { out.assign(buffer.view()); };
        try {
          const std::size_t written = convert_with(rules, text, buffer, read, cut);
          keep();
          return written;
        } catch (...) {
          keep();
          throw;
        }
      });
  ASSERT_EQ(fast, general) << (d == Direction::ToMillimetres ? "to mm" : "to um") << ", mark '" << mark
                           << "', " << style_name(style) << ", lists \"" << set.Directives << "\", text \""
                           << text << "\"\nfast:    \"" << fast.out << "\" " << fast.error << "\ngeneral: \""
                           << general.out << "\" " << general.error;
  ASSERT_EQ(buffered, general) << "into a byte buffer, " << style_name(style) << ", text \"" << text
                               << "\"\nbuffered: \"" << buffered.out << "\" " << buffered.error;
}

// The number styles besides the default: 10 to 10000 increments, with and
// without a point.
constexpr NumberStyle kOtherStyles[] = {{1, false}, {1, true}, {2, false}, {2, true},
                                        {3, true},  {4, false}, {4, true}};

// The whole-text walk against the general path for the texts of one test:
// each text in the default style and in the next style of kOtherStyles,
// taken from the table's start in every test, so that what a test covers
// does not depend on which tests ran before it, and each style sees texts
// of every shape the test makes.
class SameAsGeneral {
 public:
  void operator()(Direction d, const DirectiveSet& set, char mark, std::string_view text) {
    expect_same_as_general_in(d, set, mark, NumberStyle{}, text);
    if (::testing::Test::HasFatalFailure()) return;
    expect_same_as_general_in(d, set, mark, kOtherStyles[turn_++ % std::size(kOtherStyles)], text);
  }

 private:
  std::size_t turn_ = 0;
};

// The whole-text walk against the line-by-line general path on random texts
// made of what NC lines hold: directives of either case, digits, signs,
// both marks, blanks, separators, line ends, other characters; numbers from
// one to twenty digits and runs longer than sixteen bytes; directive sets
// the walk covers and sets it leaves to the general path.
TEST(ConvertText, WholeTextWalkAgreesWithGeneralPath) {
  SameAsGeneral expect_same_as_general;
  std::mt19937_64 rng(16);
  auto pick = [&](std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng); };
  struct Lists {
    const char* divisible;
    const char* non_divisible;
  };
  const Lists lists[] = {{"XYZIJK", "NGFS"}, {"xyz", "ngfsTM"}, {"XYZ", ""}, {"", "NGS"},
                         {"X1", "N"},        {"X", "N-"},       {"X ", "G"}, {"X,", "N."},
                         {"\xe6X", "\xd4s"},  {"\xc6", "_"},    {"XY\t", "N"}, {"XYZ", "G\t"}};
  const std::string pieces[] = {"X", "Y", "z", "N", "G", "s", "S", "F", "T", "M", "_", "A", "(", ")",
                                "\xe6", "\xc6", "\xd4", "\xf4", "-", ",", ".", " ", "  ", "\r\n", "\n", "\r", "0", "00",
                                "1", "7", "12345", "-500", "12,345", "-0,5", "0.001", "99999999999999999999",
                                "1234567890123456", "1234567890123", "999999999999,9", "0000000000000000001",
                                "1,234567890123456789", "12345678901,2345", "-1234567890,12345",
                                "1                 2",
                                "12 34  ", "1,5,5", "1-2", "(c)", ";", "(POCKET 26 FINISH PASS)", "F0.15",
                                "G43.4", "0.", ".5", "1.2.3", "1.5.5", "\t", "X\t5", "Y \t-1.5\t"};
  const char marks[] = {',', '.', 'a', ' ', '\r', '\xe6', '_', 'X'};
  DirectiveSet set;
  for (int i = 0; i < 20000; ++i) {
    const Lists& l = lists[pick(0, std::size(lists) - 1)];
    set.build_directives(l.divisible, l.non_divisible);
    const char mark = marks[pick(0, 9) < 7 ? pick(0, 1) : pick(2, std::size(marks) - 1)];
    std::string text;
    for (std::size_t n = pick(0, 40); n > 0; --n) text += pieces[pick(0, std::size(pieces) - 1)];
    if (pick(0, 50) == 0) text.insert(pick(0, text.size()), 1, '\0');
    for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) expect_same_as_general(d, set, mark, text);
    if (HasFatalFailure()) return;
  }
}

// Lines at and past the line read limit, with a number or a rejected number
// text on either side of the cut, and a text whose result is many times its
// size.
TEST(ConvertText, WholeTextWalkAtTheLineLimitAndWithLargeResults) {
  SameAsGeneral expect_same_as_general;
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (const std::size_t length : {kMaxLineRead - 1, kMaxLineRead, kMaxLineRead + 1, 3 * kMaxLineRead}) {
    for (const char* tail : {"X5", "X-", "X1,2,3", "N7"}) {
      for (const std::size_t at : {std::size_t{0}, length - 2, length - 1}) {
        std::string line(length, 'A');
        const std::string number = tail;
        line.replace(std::min(at, length - number.size()), number.size(), number);
        const std::string text = "X1\r\n" + line + "\r\nY2\r\n";
        for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
          expect_same_as_general(d, set, ',', text);
          expect_same_as_general(d, set, ',', std::string(tail) + std::string(length, ' ') + "7");
        }
      }
    }
  }
  // Every "X" takes the one number: the result is some eight times the text.
  std::string text;
  for (int i = 0; i < 300; ++i) text += std::string(4000, 'X') + "-123456789012345\n";
  for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) expect_same_as_general(d, set, ',', text);
  std::string out;
  EXPECT_EQ(convert_text(Direction::ToMillimetres, set, ',', "X-1\nX1", out), 2u);
  EXPECT_EQ(out, "X-0,001 \r\nX0,001 \r\n");
}

// The walk reads sixteen and sixty-four bytes at a time from a line's start
// and from a token: a token at every place around those widths from the line
// start, followed by text or by the text end at every distance, with either
// mark. The tokens: numbers with and without signs and marks, digit runs
// ending in a blank, another run character or a line end, runs longer than
// one read, a directive right before the line end or the text end.
TEST(ConvertText, WholeTextWalkAroundItsReadWidths) {
  SameAsGeneral expect_same_as_general;
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  const char* const tokens[] = {"X12345",     "Y-1234,5678", "Z0,5",  "X,25", "X7,",     "N10",   "G01 ",
                                "N1 2",       "N12-3",       "S12 3", "F3400 X9", "X1Y2", "X\r\nY", "N\r\n1",
                                "N1234567890123456", "F123456789012345 ", "X-12345678901234567", "X",
                                "X-000",      "Y0012000",    "Z-007", "F0.15", "G43.4 ", "N1.", "X.5", "X1.",
                                "(a)X1", "X(a)1", ";X1", "F1 .5", "F12345678901234.5", "N1 2.3 4", "X1.5.5",
                                "X1,2345",    "Y-10000",     "Z-0,0005"};
  const std::string fillers[] = {std::string(80, 'A'), "N10G01X-2,5Y7 N20 G01 X1,25 Y-30 F400 N30G02X5I-2J3F3400 N40"};
  for (const std::string& filler : fillers) {
    for (const char* token : tokens) {
      for (std::size_t at = 0; at <= 70; ++at) {
        for (const std::size_t tail : {0, 1, 16, 65}) {
          const std::string line = filler.substr(0, at) + token + filler.substr(0, tail);
          for (const std::string& text : {line, "X1\r\n" + line + "\r\n" + filler}) {
            for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
              for (const char mark : {',', '.'}) expect_same_as_general(d, set, mark, text);
            }
          }
          if (HasFatalFailure()) return;
        }
      }
    }
  }
}

// Short lines are read through 64-byte masks while at least 96 bytes of the
// text are left: a line of every length around that width, with each line
// end (and a control byte that is not one), followed by text of every length
// around those 96 bytes; then each token at every place of a line read that
// way; then random lines of CAM tokens, many in a row. The suite runs once
// for each build of the kernel.
TEST(ConvertText, ShortLinesReadThroughMasks) {
  SameAsGeneral expect_same_as_general;
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  auto same_both_ways = [&](const std::string& text) {
    for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
      for (const char mark : {',', '.'}) expect_same_as_general(d, set, mark, text);
    }
  };
  // Lines as each direction's programs have them: compact micrometres,
  // spaced millimetres.
  const std::string bodies[] = {
      "N10G01X-12345Y7Z0F3400S12 3X0012000I-1J123456789012345K1234567890123456N1-2G 5Y-X(A)1",
      "N10 G01 X17,972 Y-15,304 Z5 F3400 S1200 X0,5 Y-0,078 I,5 J7, K1,2,3 N1 2 G-1 S 12 Z0,0001 "
      "X1234567890123,5 Y12.5 F1,5 X-,5 Y0,000"};
  std::string lines;
  while (lines.size() < 200) {
    lines += "N20G01X17972Y-15304Z5000F3400\r\nY-500\r\nN30 G01 X17,972 Y-15,304 Z5 F3400 \r\nS1200 M3\r\n";
  }
  const std::string ends[] = {"\r\n", "\n", "\r", "\t\r\n", std::string(1, '\0') + "X1\r\n"};
  for (const std::string& body : bodies) {
    for (std::size_t length = 0; length <= 70; ++length) {
      for (const std::string& end : ends) {
        for (const std::size_t after : {0, 1, 30, 90, 93, 94, 95, 96, 97, 150}) {
          same_both_ways(body.substr(0, length) + end + lines.substr(0, after));
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  const char* const tokens[] = {"X12345", "Y-1234", "Z0", "X-0", "Y0012000", "Z-007", "X1", "Y-12", "Z123",
                                "I999999999999999", "J1234567890123456", "X-", "X", "Y Z5", "N10", "G01 ",
                                "N1 2", "N12-3", "F12345678901234567890", "S-5", "(X1)", "\xc6", "A12",
                                "X17,972 ", "Y-0,5", "Z,5", "X7,", "Y1,2,3", "Z0,0001", "X1234567890123,5",
                                "Y12.5", "S1200 ", "S 12", "s12", "N1 2 ", "F1,5", "G-1", "X-,5", "Y0,000 ",
                                "X-0012,3400", "F0.15", "G43.4", "N12.", "S12.5", "(a)", "X(a)1", ";X5", "N1(a)2",
                                "X1.5.5", "(POCKET 26 FINISH PASS)", "X12,3456", "Y-0,0005", "Z50000", "X-10",
                                "Y12345678901,2345", "Z0,00001", "X-0,000", "Y0,0000001", "Z-0,00000012"};
  for (const std::string& body : bodies) {
    for (const char* token : tokens) {
      for (std::size_t at = 0; at <= 66; ++at) {
        same_both_ways(body.substr(0, at) + token + "\r\n" + lines);
        same_both_ways("X1\r\n" + body.substr(0, at) + token + "X5\n" + lines);
        if (HasFatalFailure()) return;
      }
    }
  }
  std::mt19937_64 rng(1222);
  auto pick = [&](std::size_t lo, std::size_t hi) { return std::uniform_int_distribution<std::size_t>(lo, hi)(rng); };
  const std::string pieces[] = {"X", "Y", "Z", "I", "J", "K", "N", "G", "F", "S", "M", "A", "(", ")", "\xc6",
                                "-", " ", "\t", "0", "00", "5", "12", "123", "1234", "98765", "1234567",
                                "123456789012345", "1234567890123456", "-1", "-12345", ",", ".", "12,345",
                                "-0,5", ",5", "7,", "0,0001", "1234567890123,5", "12.5", "  ", "s", ";", "0.15"};
  const std::string line_ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    for (std::size_t n = pick(5, 30); n > 0; --n) {
      for (std::size_t k = pick(0, 16); k > 0; --k) text += pieces[pick(0, std::size(pieces) - 1)];
      text += line_ends[pick(0, std::size(line_ends) - 1)];
    }
    if (pick(0, 30) == 0) text.insert(pick(0, text.size()), 1, '\0');
    same_both_ways(text);
    if (HasFatalFailure()) return;
  }
}

// The number shapes of CAM programs, in every number style and with either
// mark, each line amid compact lines (so that the kernel reads it) and near
// the text's end: any number of decimals, a fraction alone, leading zeros,
// blanks and tabs before a number, lower case, comments inside a line, and
// the rare shapes left to the general path (more than 15 digits, exponent
// forms).
TEST(ConvertText, NumberShapesOfCamProgramsInEveryStyle) {
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  const char* const shapes[] = {
      "N10 G01 X49.8330 Y-1.5000 Z0.2500", "G1X0.0010Y0.1716", "N20 G01 X 12.345678 Y  -0.000125",
      "n30 g01 x12.345678 y-1.500000 f1200", "N40 G17 X1.234567 (PASS 1) Y2.5 F1200", "X012,34567 Y-00,0000001",
      "X123456789012.345 Y1234567890123456.5", "Z0.00000001 X0.0001234", "X.5 Y5. Z-0.0 I-.000",
      "N10G01X17972.5Y-15304.25Z5000F3400", "N20 G01 X -316781 Y 357490", "N50\tG01\tX252625\tY-89975",
      "X\t5 Y \t-7",
      "N10\tG1\tX\t17.972049\tY\t-15.303429\tF3400", "x\t \t-.5\ty\t12,\tS\t12 G\t1", "X \t", "X-\t5 Y\t\t",
      "X\t(a)5", "Y\t12.345678X\t-0.0001\t", "Y\t\r\n7 X \t\n-5", "N40G01X232082(ROUGH 3)Y-245937F1372",
      "X1(a)2 Y(b)3 ;Z4", "X12(a)(b)Y(c", "(only)",
      "X123456789012345 Y-999999999999999", "X0.999999999999999 Y99999999999.9999", "X1.23456789012345678",
      "X0.0000000000001", "S 12.5 G 01", "X5 -3 Y 1.5.5"};
  std::string compact;
  for (int i = 0; i < 3; ++i) compact += "N10G01X17972Y-15304\r\nN20 G01 X17.972 Y-15.304\r\n";
  for (const std::string line : shapes) {
    for (const std::string& text : {compact + line + "\r\n" + compact, compact + line, line + "\n" + line}) {
      for (const int places : {1, 2, 3, 4}) {
        for (const bool point : {false, true}) {
          for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
            for (const char mark : {',', '.'}) expect_same_as_general_in(d, set, mark, {places, point}, text);
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

// Each build's byte masks are the byte rules, on every byte.
TEST(ConvertText, KernelMasksFollowTheByteRules) {
  for (const Kernel k : runnable_kernels()) EXPECT_TRUE(kernel_follows_rules(k)) << kernel_name(k);
}

TEST(ConvertText, LinesReadCountTheFailingLine) {
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (auto convert : {convert_text, convert_text_general}) {
    std::string out;
    std::size_t read = 99;
    EXPECT_EQ(convert(Direction::ToMillimetres, set, ',', "X1\n\nM3\r\nY2\rZ3", out, &read, nullptr), 4u);
    EXPECT_EQ(read, 5u);
    EXPECT_THROW(convert(Direction::ToMicrometres, set, ',', "X1\n\nX-\nY2", out, &read, nullptr), NumberTextError);
    EXPECT_EQ(read, 3u);
  }
}

TEST(ConvertText, CutLinesAreNamed) {
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  const std::string at_limit(kMaxLineRead, 'A'), past_limit(kMaxLineRead + 1, 'A');
  const std::string text = "X1\n" + at_limit + "\r\n" + past_limit + "\rY2\n" + past_limit + "X5";
  for (auto convert : {convert_text, convert_text_general}) {
    std::string out;
    std::vector<std::size_t> cut;
    convert(Direction::ToMillimetres, set, ',', text, out, nullptr, &cut);
    EXPECT_EQ(cut, (std::vector<std::size_t>{3, 5}));
    EXPECT_EQ(out, "X0,001 \r\n\r\n\r\nY0,002 \r\n\r\n");
    // A cut line that fails is named too.
    cut.clear();
    EXPECT_THROW(convert(Direction::ToMillimetres, set, ',', "X1\r\nX-" + past_limit, out, nullptr, &cut),
                 NumberTextError);
    EXPECT_EQ(cut, (std::vector<std::size_t>{2}));
  }
}

}  // namespace
}  // namespace engine
