// The report and the round trip: findings on small fixtures, and the report
// agreeing with the conversion on generated programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/convert.h"
#include "engine/line_text.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "support/findings.h"

namespace {

using engine::Direction;
using engine::Finding;
using K = Finding::Kind;

struct Expected {
  K kind;
  std::string text, result;
};

// The findings of one line, read as the plain conversion reads it (cut to
// the line read limit) or, with kept, as the one that keeps every other byte.
std::vector<Finding> findings_of(Direction d, const engine::DirectiveSet& set, char mark, const std::string& line,
                                 bool kept = false, engine::NumberStyle style = {}) {
  std::vector<Finding> out;
  engine::LineReading reading(d, set, mark, style, kept);
  const bool cut = !kept && line.size() > engine::kMaxLineRead;
  const std::string_view read = std::string_view(line).substr(0, kept ? line.size() : engine::kMaxLineRead);
  reading.read(read);
  engine::report_line(reading, read, 7, cut, out);
  return out;
}

std::string describe(const std::vector<Finding>& fs) {
  std::string s;
  for (const Finding& f : fs) s += std::to_string(static_cast<int>(f.kind)) + " [" + f.text + "] -> [" + f.result + "]\n";
  return s;
}

// A line and what the report should find on it, read as the plain
// conversion reads it or, with kept, as --keep-other does, in a number style.
struct Case {
  Direction d;
  char mark;
  std::string line;
  std::vector<Expected> want;
  bool kept = false;
  engine::NumberStyle style = {};
};

void expect_findings(const std::vector<Finding>& got, const std::vector<Expected>& want) {
  ASSERT_EQ(got.size(), want.size()) << describe(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, want[i].kind) << describe(got);
    EXPECT_EQ(got[i].text, want[i].text);
    EXPECT_EQ(got[i].result, want[i].result);
  }
}

TEST(Report, FindingsOnSmallFixtures) {
  const Direction mm = Direction::ToMillimetres, um = Direction::ToMicrometres;
  const Case cases[] = {
      {mm, ',', "N10G01X12345Y-500F2000S1200", {}},
      {mm, ',', "N10 G01 X12345 Y-500", {}},  // blanks are layout
      {um, ',', "N10 G01 X12,345 Y-0,5 F2000 S1200 ", {}},
      {mm, ',', "N20T1M6", {{K::DroppedLetter, "T1", ""}, {K::DroppedLetter, "M6", ""}}},
      {mm, ',', "M30", {{K::DroppedLetter, "M30", ""}}},
      {mm, ',', "O1234", {{K::DroppedLetter, "O1234", ""}}},
      {mm, ',', "%", {{K::DroppedOther, "%", ""}}},
      {mm, ',', "#1=5X1", {{K::DroppedOther, "#1=5", ""}}},
      {mm, ',', "\xC6" "5X1", {{K::DroppedLetter, "\xC6" "5", ""}}},
      // Comments are taken out before the line is read: none of their
      // letters is a directive.
      {mm, ',', "(Go to X0 Y0 tool 3)", {{K::Comment, "(Go to X0 Y0 tool 3)", ""}}},
      {um, ',', "(Go to X0 Y0 tool 3)", {{K::Comment, "(Go to X0 Y0 tool 3)", ""}}},
      {mm, ',', "X1 ; bad", {{K::Comment, "; bad", ""}}},
      {mm, ',', "X1 ; note", {{K::Comment, "; note", ""}}},
      {mm, ',', "ZZ8121.88", {{K::FurtherNumber, "ZZ8121", "Z8,121"}, {K::FractionCut, "8121.88", "8,121"}}},
      {mm, ',', "X1 (bad", {{K::Comment, "(bad", ""}}},
      {mm, ',', "((a)b)X1", {{K::Comment, "((a)", ""}, {K::DroppedLetter, "b", ""}, {K::DroppedOther, ")", ""}}},
      {mm, ',', "X12345,6", {{K::FractionCut, "12345,6", "12,345"}}},
      {mm, ',', "X10.5", {{K::FractionCut, "10.5", "0,01"}}},
      // To millimetres a point with nothing behind it is cut too.
      {mm, ',', "X1.", {{K::FractionCut, "1.", "0,001"}}},
      {mm, '.', "Y-25. F100.", {{K::DroppedOther, ".", ""}, {K::FractionCut, "-25.", "-0.025"}}},
      // To micrometres either point is the point: nothing is cut.
      {um, ',', "X13.98", {}},
      {um, '.', "X1.5Y1,5Z1.", {}},
      {um, '.', "X1,5X2.5.5", {}},  // the conversion stops here with its own message
      // A number taken from further on, across other characters.
      {mm, ',', "X#100", {{K::DroppedOther, "#", ""}, {K::FurtherNumber, "X#100", "X0,1"}}},
      {um, ',', "x#100", {{K::DroppedOther, "#", ""}, {K::FurtherNumber, "x#100", "X100000"}}},
      {mm, ',', "X[#1+2]",
       {{K::DroppedOther, "[#", ""}, {K::DroppedOther, "+2]", ""}, {K::FurtherNumber, "X[#1", "X0,001"}}},
      {um, ',', "X=5", {{K::DroppedOther, "=", ""}, {K::FurtherNumber, "X=5", "X5000"}}},
      {mm, ',', "XY10", {{K::FurtherNumber, "XY10", "X0,01"}}},
      {mm, ',', "X -5 Y\t7", {}},  // blanks aside, the number is right behind
      // A "+" right behind the letter, blanks aside, is the number's sign.
      {mm, ',', "X+5000 Y+250 Z + 7", {}},
      {um, '.', "Y+1.25 X+.5", {}},
      {mm, ',', "X+-5", {{K::DroppedOther, "+", ""}, {K::FurtherNumber, "X+-5", "X-0,005"}}},
      {mm, ',', "X+A5", {{K::DroppedOther, "+", ""}, {K::DroppedLetter, "A", ""}, {K::FurtherNumber, "X+A5", "X0,005"}}},
      // Rounded by the 15-digit rule, and printed in the exponent form.
      {mm, ',', "X123456789012345678", {{K::Rounded, "123456789012345678", "123456789012346"}}},
      {um, ',', "X1,23456789012345678",
       {{K::Rounded, "1,23456789012345678", "1234,56789012346"},
        {K::IncrementFraction, "1,23456789012345678", "1234,56789012346"}}},
      {mm, ',', "X824475771046563415",
       {{K::Rounded, "824475771046563415", "824475771046564"}, {K::Inexact, "824475771046563415", "824475771046564"}}},
      {mm, ',', "X4957656115971435", {{K::Rounded, "4957656115971435", "4957656115971,43"}}},  // a half: not inexact
      {mm, ',', "X1234567890123456789",
       {{K::Rounded, "1234567890123456789", "1,23456789012346E15"},
        {K::ExponentForm, "1234567890123456789", "1,23456789012346E15"}}},
      {um, ',', "X1234567890123", {{K::ExponentForm, "1234567890123", "1,234567890123E15"}}},
      {um, '.', "Z.00000001", {{K::ExponentForm, ".00000001", "1E-5"}, {K::IncrementFraction, ".00000001", "1E-5"}}},
      {um, ',', "X123456789012Z,0000001", {{K::IncrementFraction, ",0000001", "0,0001"}}},  // the fixed form's ends
      // A "/" that starts the line made the block optional.
      {mm, ',', "/N10G1X5", {{K::BlockSkip, "/", ""}}},
      {um, ',', "  /X5", {{K::BlockSkip, "/", ""}}},
      {mm, ',', "X5/2", {{K::DroppedOther, "/2", ""}}},
      {mm, ',', "X-", {}},  // the conversion stops here with its own message
      {mm, ',', "X1" + std::string(5000, ' '), {{K::LineCut, "", ""}}},
      // Every result printed with an exponent is named, in every mode and
      // number style: millimetre values with a fraction go below 0,0001.
      {mm, '.', "X0.05 Y0.1", {{K::ExponentForm, "0.05", "5E-5"}}, true},
      {mm, '.', "X-0.00999", {{K::ExponentForm, "-0.00999", "-9.99E-6"}}, true},
      {mm, '.', "X0.5 Y5", {{K::ExponentForm, "0.5", "5E-5"}}, true, {4, false}},
      {mm, '.', "X5 Y-1", {}, false, {4, false}},  // 0.0005 and -0.0001: the fixed form's end
      {mm, '.', "X1234567890123456789",
       {{K::Rounded, "1234567890123456789", "1.23456789012346E15"},
        {K::ExponentForm, "1234567890123456789", "1.23456789012346E15"}},
       true},
      {um, ',', "X1234567890123", {{K::ExponentForm, "1234567890123", "1,234567890123E15"}}, true},
      {um, '.', "Z.00000001", {{K::ExponentForm, ".00000001", "1E-5"}, {K::IncrementFraction, ".00000001", "1E-5"}}, true},
      {um, ',', "X123456789012 Y,0000001", {{K::IncrementFraction, ",0000001", "0,0001"}}, true},
      // To increments a result with a fraction of one, which an increment
      // controller cannot take: in both modes, in every number of increments.
      {um, '.', "G02 X1.5 I1.73205 J-.0005", {{K::IncrementFraction, "1.73205", "1732.05"},
                                              {K::IncrementFraction, "-.0005", "-0.5"}}},
      {um, '.', "G02 X1.5 I1.73205 J-.0005",
       {{K::IncrementFraction, "1.73205", "1732.05"}, {K::IncrementFraction, "-.0005", "-0.5"}}, true},
      {um, ',', "I1.7320 J0,00000", {}},  // zeros behind the places: whole increments
      {um, ',', "I1.7320 J0,00000", {}, true},
      {um, '.', "I1.73", {{K::IncrementFraction, "1.73", "17.3"}}, false, {1, false}},
      {um, '.', "I1.73", {{K::IncrementFraction, "1.73", "17.3"}}, true, {1, false}},
      {um, '.', "I1.73205 J1.7321", {{K::IncrementFraction, "1.73205", "17320.5"}}, false, {4, false}},
      {um, '.', "I1.73205 J1.7321", {{K::IncrementFraction, "1.73205", "17320.5"}}, true, {4, true}},
      {um, '.', "X=1.0005", {{K::DroppedOther, "=", ""}, {K::FurtherNumber, "X=1.0005", "X1000.5"},
                             {K::IncrementFraction, "1.0005", "1000.5"}}},
  };
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40) + (c.kept ? " kept" : "") + " 10^" + std::to_string(c.style.places));
    const std::vector<Finding> got = findings_of(c.d, set, c.mark, c.line, c.kept, c.style);
    expect_findings(got, c.want);
    for (const Finding& f : got) EXPECT_EQ(f.line, 7);
  }
}

// To millimetres without a point, a whole value other than zero is written
// as digits alone ("X2000" gives "X2"), which a controller that reads such
// a number in increments takes as 2 increments: each one is counted.
TEST(Report, CountsWholeValuesWrittenWithoutAPoint) {
  const Direction mm = Direction::ToMillimetres, um = Direction::ToMicrometres;
  struct Case {
    Direction d;
    std::string line;
    std::size_t whole;
    bool kept = false;
    engine::NumberStyle style = {};
  };
  const Case cases[] = {
      {mm, "N10 G01 X2000 Y-3000 Z1500 F2000", 2},
      {mm, "X02000 Y000 Z-0 I0", 1},      // zeros read the same in both readings
      {mm, "XY10000", 2},                 // both directives write it
      {mm, "X#1000 (X5000) M3000", 1},    // the number taken from further on; no comment or other letter
      {mm, "X2000,5 Y7", 1},              // the fraction cut: "X2"
      {mm, "X123456789012345678", 1},     // rounded, and written without a point
      {mm, "X1234567890123456000", 0},    // the exponent form
      {mm, "X2000. Y2000.5 Z2. I-3000.000 J0.0", 2, true},
      {mm, "X2000 Y20000", 1, false, {4, false}},  // 10000 increments: 0.2 and 2
      {mm, "X2000 Y20000", 0, false, {3, true}},   // --point: "X2." and "Y20."
      {mm, "X2000 Y20000", 0, true, {3, true}},
      {um, "X2 Y2.5", 0},
      {um, "X2 Y2.5", 0, true},
  };
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + (c.kept ? " kept" : ""));
    engine::LineReading reading(c.d, set, '.', c.style, c.kept);
    reading.read(c.line);
    EXPECT_EQ(reading.whole_values(), c.whole);
  }
}

TEST(Report, RoundTripFindsNumbersThatDoNotComeBack) {
  const Direction mm = Direction::ToMillimetres, um = Direction::ToMicrometres;
  const Case cases[] = {
      {mm, ',', "N10G01X12345Y-500Z0F2000", {}},
      {um, ',', "X12,345Y-0,5Z0,001", {}},
      // A fraction of a micrometre: the millimetre reading takes whole ones.
      {um, ',', "Z0,0001", {{K::RoundTrip, "0,0001", "0"}}},
      {um, ',', "XY0,01", {}},  // both take the one number, and both bring it back
      // Beyond 15 digits the millimetre value is printed in exponent form,
      // whose mark and exponent the micrometre reading does not take.
      {mm, ',', "X123456789012345678", {{K::RoundTrip, "123456789012345678", "1"}}},
      {um, ',', "X1234567890123", {{K::RoundTrip, "1234567890123", "0,001"}}},
      // With a point as the mark the micrometre reading takes it.
      {mm, '.', "X12345", {}},
      {um, '.', "X12.3456", {{K::RoundTrip, "12.3456", "12.345"}}},  // a fraction of a micrometre
      // Either point, and comments, in the source: the values come back.
      {um, ',', "X12.345 (c) Y-0,5Z.001", {}},
      {mm, ',', "N1 (X7) X12345", {}},
  };
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<Finding> got;
    std::string result;
    engine::convert_line(c.d, set, c.mark, c.line, result);
    engine::RoundTrip(c.d, set, c.mark).check(c.line, result, 3, got);
    expect_findings(got, c.want);  // every one a round-trip finding
  }
}

// A generated program line: directives of both lists and of none, numbers
// with and without fractions, comments, blanks and odd characters.
std::string generated_line(std::mt19937& rng) {
  static const std::vector<std::string> words = {
      "N", "G0", "G1", "X", "Y", "Z", "I", "J", "K", "F", "S", "M3", "M06", "M30", "T12", "O1000", "%",
      "(TOOL 3 D10)", "(Go to X0 Y0)", "; end", "(unclosed X5", "\xD4\xF0\xE5\xE7\xE0", "#1=", "/", "  ", "\t",
      "-", ",", ".", "_", "E", "H1", "D2", "P", "Q", "R", "[", "]", "=", ";"};
  std::uniform_int_distribution<int> word(0, static_cast<int>(words.size()) - 1), count(0, 14), digits(0, 7),
      coin(0, 3);
  std::string line;
  for (int n = count(rng); n > 0; --n) {
    line += words[static_cast<std::size_t>(word(rng))];
    if (coin(rng) > 0) {
      if (coin(rng) == 0) line += '-';
      for (int d = digits(rng); d >= 0; --d) line += static_cast<char>('0' + rng() % 10);
      if (coin(rng) == 0) {
        line += coin(rng) < 2 ? ',' : '.';
        for (int d = digits(rng); d >= 0; --d) line += static_cast<char>('0' + rng() % 10);
      }
    }
  }
  return line;
}

// Every character of a source line is either carried into the result or
// named in a finding: taking its comments out and replacing all else that
// the report calls dropped (blanks aside) by a character no rule looks at
// leaves the result as it was, and the findings' texts hold exactly those
// characters.
TEST(Report, AgreesWithTheConversionOnGeneratedPrograms) {
  std::mt19937 rng(20261222);
  struct Lists {
    const char *divisible, *non_divisible;
  };
  for (const Lists lists : {Lists{"XYZIJK", "NGFS"}, Lists{"XYZ", "NGM"}, Lists{"XYZIJKS", ""}, Lists{"XY1", "N-"}}) {
    engine::DirectiveSet set;
    set.build_directives(lists.divisible, lists.non_divisible);
    for (const Direction d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
      for (const char mark : {',', '.'}) {
        engine::LineReading reading(d, set, mark);
        for (int i = 0; i < 4000; ++i) {
          const std::string line = generated_line(rng);
          std::string want;
          try {
            engine::convert_line(d, set, mark, line, want);
          } catch (const engine::EngineError&) {
            continue;  // a line the conversion rejects has no result to agree with
          }
          reading.read(line);
          std::vector<Finding> findings;
          engine::report_line(reading, line, 1, false, findings);
          std::string masked;
          std::size_t dropped = 0;
          for (std::size_t p = 0; p < line.size(); ++p) {
            const engine::Fate f = reading.fates()[p];
            // A comment is taken out, and the text on either side joins.
            if (f == engine::Fate::Comment) {
              dropped += line[p] != ' ' && line[p] != '\t';
              continue;
            }
            // Blanks are layout; inside a copied run they still join it.
            const bool kept = f == engine::Fate::Carried || line[p] == ' ' || line[p] == '\t';
            masked += kept ? line[p] : '\x01';
            dropped += !kept;
          }
          std::string got;
          engine::convert_line(d, set, mark, masked, got);
          ASSERT_EQ(got, want) << "line [" << line << "] masked [" << masked << "]";
          // Each kind of dropped character is named by its kind of finding.
          std::size_t letters = 0, others = 0, comments = 0, comments_not_blank = 0, fractions = 0, skips = 0;
          for (std::size_t p = 0; p < line.size(); ++p) {
            const engine::Fate f = reading.fates()[p];
            letters += f == engine::Fate::Letter;
            others += f == engine::Fate::Other;
            comments += f == engine::Fate::Comment;
            comments_not_blank += f == engine::Fate::Comment && line[p] != ' ' && line[p] != '\t';
            skips += f == engine::Fate::BlockSkip;
          }
          // A fraction is one run in the code, also where a comment stood inside it.
          const std::vector<engine::Fate>& code_fates = reading.code_fates();
          for (std::size_t p = 0; p < code_fates.size(); ++p)
            fractions +=
                code_fates[p] == engine::Fate::Fraction && (p == 0 || code_fates[p - 1] != engine::Fate::Fraction);
          std::size_t named_letters = 0, named_others = 0, named_comments = 0, named_fractions = 0, named_skips = 0;
          for (const Finding& f : findings) {
            if (f.kind == K::DroppedLetter) named_letters += f.text.size();
            if (f.kind == K::DroppedOther) named_others += f.text.size();
            if (f.kind == K::Comment) ++named_comments;
            if (f.kind == K::FractionCut) ++named_fractions;
            if (f.kind == K::BlockSkip) ++named_skips;
          }
          const std::string what = "line [" + line + "]\n" + describe(findings);
          EXPECT_EQ(letters, named_letters) << what;
          EXPECT_EQ(others, named_others) << what;
          EXPECT_EQ(comments > 0, named_comments > 0) << what;
          EXPECT_EQ(fractions, named_fractions) << what;
          EXPECT_EQ(skips, named_skips) << what;
          const auto fraction_chars = static_cast<std::size_t>(
              std::count(reading.fates().begin(), reading.fates().end(), engine::Fate::Fraction));
          EXPECT_EQ(dropped, letters + others + comments_not_blank + fraction_chars + skips) << what;
        }
      }
    }
  }
}

// A line of the common shape, or a byte or a digit away from it: numbers
// of lengths about the bounds beyond which a number may be told, with and
// without fractions, blanks, points inside copied runs, and now and then
// something a report names.
std::string near_common_line(std::mt19937& rng) {
  static const std::vector<std::string> odd = {"(c)", ";x", "/", "\t", "M3", "%", "-", ".", ",", " 7", "E5", "_9",
                                               "\xE0", "x", "Q", "\x01", "  ", "X", "G1.", ".5"};
  std::uniform_int_distribution<int> tokens(0, 9), kind(0, 9), whole(0, 16), fraction(0, 9), one_in(0, 24);
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + rng() % 10);
    return s;
  };
  std::string line = one_in(rng) == 0 ? " " : "";
  for (int t = tokens(rng); t > 0; --t) {
    const int k = kind(rng);
    if (k < 5) {
      line += "XYZIJKxz"[rng() % 8];
      if (rng() % 3 == 0) line += '-';
      line += digits(whole(rng));
      if (rng() % 3 == 0) line += std::string(rng() % 5, '0');  // a whole millimetre value, or a zero
      if (rng() % 3 == 0) line += (rng() % 2 ? "," : ".") + digits(fraction(rng));
    } else if (k < 8) {
      line += "NGFSgn"[rng() % 6] + digits(whole(rng) % 6);
      if (rng() % 6 == 0) line += "." + digits(1 + rng() % 3);
    } else if (k == 8) {
      line += '_';
    } else {
      line += ' ';
    }
    if (one_in(rng) == 0) line += odd[rng() % odd.size()];
  }
  return line;
}

// A program of such lines, with every kind of line end, a line past the
// line read limit now and then, and a line the conversion stops at.
std::string near_common_program(std::mt19937& rng) {
  static const char* const ends[] = {"\r\n", "\r\n", "\r\n", "\n", "\r"};
  std::string text;
  const int lines = 1 + static_cast<int>(rng() % 60);
  for (int i = 0; i < lines; ++i) {
    if (rng() % 200 == 0) text += "X1" + std::string(engine::kMaxLineRead + rng() % 3 - 2, ' ') + "(c)";
    text += near_common_line(rng);
    if (i + 1 < lines || rng() % 2 == 0) text += ends[rng() % 5];
  }
  return text;
}

// The run converts a piece by the whole-text walk and reads again only the
// lines a quick look cannot clear: its output and findings are those of
// every line read one by one, in order, with report, check and both.
TEST(Report, WholeTextRunFindsWhatLineByLineFinds) {
  const Direction mm = Direction::ToMillimetres, um = Direction::ToMicrometres;
  // Lines of every kind of finding, each among common lines, in both directions.
  const std::vector<std::string> fixtures = {
      "N10G01X12345Y-500F2000S1200", "N10 G01 X-240,761 Y84,805 F1500 ", "T1M6", "(X1) X5", "X1 ; note",
      "X12345,6", "X1.", "X#100", "XY10", "X -5 Y 7", "X123456789012345", "X1234567890123456",
      "X123456789012,5", "X1234567890123", "X99999999,999", "X0,0001", "X0,0000001", "X.00000001", "/N10G1X5",
      "X5/2", "X1" + std::string(5000, ' '), "G43.4 F0.15", "G1. X5", "_5", "X5 3", "X-5-3", "\tX1", "X1,5,5",
      "X--5", "X-", "X1e5", "x12,5y-,5", "", "   ",
      "X2000 Y-3000 Z0 I02000 J000", "X1000X-20000Y0", "G1X3000" + std::string(70, ' ') + "Y4000", "X2000\tY1000",
      "I1.73205 J-.0005", "X0,00000001", "X1.7320", "X.", "X-.", "X-,Y1", "G43.4X1", "N1  G1X1",
      "N-5X1", "X1" + std::string(60, ' '), "X1\vY2", "X1'5", "N1'5X1", "X'5"};
  const std::string common = "N20G01X17972Y-15304Z5000F3400\r\nN30 G01 X-1014,309 Y767,18 \r\n";
  for (const Direction d : {mm, um}) {
    // To micrometres with the mark "'" the kernel converts no line: its build
    // with the look reads each line for the look alone.
    for (const char mark : {',', '.', '\''}) {
      for (const std::string& line : fixtures) {
        const engine::Rules rules(d, [] {
          engine::DirectiveSet set;
          set.build_directives("XYZIJK", "NGFS");
          return set;
        }(), mark);
        const std::string text = common + line + "\r\n" + common;
        for (const auto& [report, check] : {std::pair{true, false}, {false, true}, {true, true}}) {
          SCOPED_TRACE(line.substr(0, 40) + (report ? " report" : "") + (check ? " check" : ""));
          EXPECT_EQ(support::piece_differs(rules, report, check, text), "");
        }
      }
    }
  }
  // Generated programs, with lists that hold letters in either case, a
  // code-page letter and the separator's neighbours.
  std::mt19937 rng(20261225);
  struct Lists {
    const char *divisible, *non_divisible;
  };
  for (const Lists lists : {Lists{"XYZIJK", "NGFS"}, Lists{"xyz", "NGM\xE0"}, Lists{"XYZIJKS", ""}}) {
    engine::DirectiveSet set;
    set.build_directives(lists.divisible, lists.non_divisible);
    for (const Direction d : {mm, um}) {
      for (const char mark : {',', '.', '\''}) {
        // Each mark with another number style: the bounds move with the places.
        const engine::NumberStyle style = mark == ',' ? engine::NumberStyle{} : mark == '.' ? engine::NumberStyle{4, false}
                                                                                           : engine::NumberStyle{1, true};
        const engine::Rules rules(d, set, mark, style);
        for (int i = 0; i < 300; ++i) {
          const std::string text = near_common_program(rng);
          for (const auto& [report, check] : {std::pair{true, false}, {false, true}, {true, true}}) {
            const std::string differs = support::piece_differs(rules, report, check, text);
            ASSERT_EQ(differs, "") << (report ? "report " : "") << (check ? "check " : "") << "mark " << mark
                                   << " lists " << lists.divisible << "/" << lists.non_divisible << "\n"
                                   << text;
          }
        }
      }
    }
  }
}

// --keep-comments: comments come through as they stand, in front of the
// token of the first directive after them, and their letters are not read.
TEST(KeepComments, CommentsStandWhereTheyStood) {
  struct Case {
    Direction d;
    std::string line, want;
  };
  const Direction mm = Direction::ToMillimetres, um = Direction::ToMicrometres;
  const Case cases[] = {
      {mm, "(Go to X0 Y0 tool 3)", "(Go to X0 Y0 tool 3)"},
      {um, "(Go to X0 Y0 tool 3)", "(Go to X0 Y0 tool 3)"},
      {mm, "N10G01X12345(cut here)Y-500 ; end X5", "N10 G01 X12,345 (cut here)Y-0,5 ; end X5"},
      {um, "N10 G01 X12,345 (cut here)Y-0,5 ; end X5", "N10G01X12345(cut here)Y-500; end X5"},
      {mm, "((a)b)X1", "((a)X0,001 "},           // nested-looking: the first ")" ends it
      {um, "((a)b)X1", "((a)X1000"},
      {mm, "X1 (unclosed X5", "X0,001 (unclosed X5"},  // unclosed: to the line's end
      {um, "X1 (unclosed X5", "X1000(unclosed X5"},
      {mm, "X(5)10", "X0,01 (5)"},                  // the number behind the comment is X's
      {mm, "(a)(b)N1", "(a)(b)N1 "},
      {um, "x1 (lower case stays)", "X1000(lower case stays)"},
      {um, "S1200 (s)S800", "S1 200(s)S800"},  // the S rule as without the comment
      {um, "G1S5(a)S6(b)S7", "G1S5 (a)S6(b)S7"},
  };
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string got;
    EXPECT_TRUE(engine::convert_line_keeping_comments(c.d, set, ',', c.line, got));
    EXPECT_EQ(got, c.want);
  }
}

// A line without comments converts exactly as without the option.
TEST(KeepComments, LinesWithoutCommentsAreUnchanged) {
  std::mt19937 rng(7);
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (const Direction d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
    for (int i = 0; i < 20000; ++i) {
      std::string line = generated_line(rng);
      line.erase(std::remove_if(line.begin(), line.end(), [](char c) { return c == '(' || c == ';'; }), line.end());
      std::string plain, kept;
      bool plain_appends = false;
      try {
        plain_appends = engine::convert_line(d, set, ',', line, plain);
      } catch (const engine::EngineError&) {
        EXPECT_THROW(engine::convert_line_keeping_comments(d, set, ',', line, kept), engine::EngineError);
        continue;
      }
      EXPECT_EQ(engine::convert_line_keeping_comments(d, set, ',', line, kept), plain_appends);
      ASSERT_EQ(kept, plain) << line;
    }
  }
}

// With comments: taking the comments out of the result, in order, leaves
// exactly the plain conversion, which reads the line without them.
TEST(KeepComments, ResultIsTheCodeWithTheCommentsSetIn) {
  std::mt19937 rng(11);
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  for (const Direction d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
    for (int i = 0; i < 20000; ++i) {
      const std::string line = generated_line(rng);
      const auto comments = engine::comment_spans(line);
      std::string plain, kept;
      try {
        engine::convert_line(d, set, ',', line, plain);
      } catch (const engine::EngineError&) {
        continue;
      }
      engine::convert_line_keeping_comments(d, set, ',', line, kept);
      std::size_t from = 0;
      for (const auto& c : comments) {
        const std::string text = line.substr(c.begin, c.end - c.begin);
        const std::size_t at = kept.find(text, from);
        ASSERT_NE(at, std::string::npos) << line;
        kept.erase(at, text.size());
        from = at;
      }
      ASSERT_EQ(kept, plain) << line;
    }
  }
}

}  // namespace
