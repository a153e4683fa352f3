// The conversion that keeps every other byte: real-shaped lines in both
// directions, the text with its line ends, the run over pieces, the round
// trip on generated programs, and the report's reading agreeing with it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/keep_other.h"
#include "engine/report.h"
#include "engine/run.h"

namespace {

using engine::Direction;
using engine::KeptConversion;
using engine::NumberStyle;

constexpr Direction kMm = Direction::ToMillimetres;
constexpr Direction kUm = Direction::ToMicrometres;

engine::DirectiveSet letters(std::string_view divisible = "XYZIJK", std::string_view non_divisible = "NGFS") {
  engine::DirectiveSet set;
  set.build_directives(divisible, non_divisible);
  return set;
}

std::string kept_line(Direction d, char mark, std::string_view line, NumberStyle style = {}) {
  const engine::DirectiveSet set = letters();
  std::string out;
  KeptConversion(d, set, mark, style).line(line, out);
  return out;
}

TEST(KeepOther, RealShapedLinesInBothDirections) {
  struct Row {
    std::string_view line;
    char mark;
    std::string_view to_mm, to_um;
  };
  const Row rows[] = {
      {"%", ',', "%", "%"},
      {"O1234 (POCKET 26 FINISH PASS)", ',', "O1234 (POCKET 26 FINISH PASS)", "O1234 (POCKET 26 FINISH PASS)"},
      {"/N10 G00 X12345 Y-500", ',', "/N10 G00 X12,345 Y-0,5", "/N10 G00 X12345000 Y-500000"},
      {"N20 G01 X#100 Y[#1+2] Z-#3 F0.15", '.', "N20 G01 X#100 Y[#1+2] Z-#3 F0.15",
       "N20 G01 X#100 Y[#1+2] Z-#3 F0.15"},
      {"G43.4 H1 Z100.5", '.', "G43.4 H1 Z0.1005", "G43.4 H1 Z100500"},
      {"N30\tG01\tX1.5\tY2,25", ',', "N30\tG01\tX0,0015\tY0,00225", "N30\tG01\tX1500\tY2250"},
      {"n40 g01 x-1 y 7 z  .5", '.', "n40 g01 x-0.001 y 0.007 z  0.0005", "n40 g01 x-1000 y 7000 z  500"},
      // A letter right after another is part of a word, and one right
      // before another takes no number; the comment's letters are not read.
      {"XY10 (X1 Y2) Z3 ; X4", ',', "XY10 (X1 Y2) Z0,003 ; X4", "XY10 (X1 Y2) Z3000 ; X4"},
      {"DEF REAL WYSSKRZ=1", '.', "DEF REAL WYSSKRZ=1", "DEF REAL WYSSKRZ=1"},
      {"%_N_SINUMERIK840D_MPF", '.', "%_N_SINUMERIK840D_MPF", "%_N_SINUMERIK840D_MPF"},
      {"IF [#5405 GE 6000] THEN #3000=15", '.', "IF [#5405 GE 6000] THEN #3000=15", "IF [#5405 GE 6000] THEN #3000=15"},
      // An underscore behind a number still stands between directives.
      {"N1_X1000_Y2000", '.', "N1_X1_Y2", "N1_X1000000_Y2000000"},
      // A "+" is the number's sign, kept as written.
      {"X+5000 Y+250 Z+1.25 I+ 5", '.', "X+5 Y+0.25 Z+0.00125 I+ 0.005", "X+5000000 Y+250000 Z+1250 I+ 5000"},
      {"X+-5 Y+ Z+#1", '.', "X+-5 Y+ Z+#1", "X+-5 Y+ Z+#1"},
      // Blanks with a digit or point behind them are inside the number.
      {"X 1 2 Y1\t2.5 Z1  .5 I1 J2", '.', "X 0.012 Y0.0125 Z0.0015 I0.001 J0.002", "X 12000 Y12500 Z1500 I1000 J2000"},
      {"X(unclosed Y1", ',', "X(unclosed Y1", "X(unclosed Y1"},
      {"T21M06 S1200 M03", ',', "T21M06 S1200 M03", "T21M06 S1200 M03"},
      {"X0 Y-0 Z000", '.', "X0 Y0 Z0", "X0 Y0 Z0"},
      {"", ',', "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(kept_line(kMm, r.mark, r.line), r.to_mm) << r.line;
    EXPECT_EQ(kept_line(kUm, r.mark, r.line), r.to_um) << r.line;
  }
}

TEST(KeepOther, PointAndFactor) {
  struct Row {
    std::string_view line;
    char mark;
    NumberStyle style;
    Direction d;
    std::string_view result;
  };
  const Row rows[] = {
      {"G00 Z50000 X12345", '.', {3, true}, kMm, "G00 Z50. X12.345"},
      {"G00 Z50000 X0", ',', {3, true}, kMm, "G00 Z50, X0,"},
      {"G00 Z50. X1.5", ',', {3, true}, kUm, "G00 Z50000 X1500"},
      {"X123456 Y10000", ',', {4, false}, kMm, "X12,3456 Y1"},
      {"X123456 Y10000", ',', {4, true}, kMm, "X12,3456 Y1,"},
      {"X1.2345 Y-0.0001", '.', {4, false}, kUm, "X12345 Y-1"},
      {"X125 Y3", '.', {1, false}, kMm, "X12.5 Y0.3"},
      {"X1,25", ',', {2, false}, kUm, "X125"},
  };
  for (const Row& r : rows) EXPECT_EQ(kept_line(r.d, r.mark, r.line, r.style), r.result) << r.line;
  // A controller that needs a point reads no exponent: the line stops the run.
  std::string out = "kept";
  const engine::DirectiveSet set = letters();
  try {
    KeptConversion(kUm, set, '.', {3, true}).line("X1 Y1E20", out);
    KeptConversion(kUm, set, '.', {3, true}).line("X1 Y100000000000000", out);
    FAIL() << "no error";
  } catch (const engine::ExponentFormError& e) {
    EXPECT_STREQ(e.what(),
                 "'100000000000000' gives 1E17: the exponent form, which controllers that need a point do not read");
  }
  EXPECT_EQ(out, "keptX1000 Y1000E20");
}

// The shapes printed in the conversion itself agree with scale_number_run,
// the reading's home, on every shape near their edges: signs, leading
// zeros, 0 to 17 whole digits, either point, 0 to 5 fraction digits, every
// increment, with and without the point.
TEST(KeepOther, PlainShapesAgreeWithTheReading) {
  const engine::DirectiveSet set = letters();
  std::vector<std::string> runs;
  for (const char* sign : {"", "-"})
    for (const char* zeros : {"", "0", "00"})
      for (std::size_t whole = 0; whole <= 17; ++whole)
        for (const char* point : {"", ".", ","})
          for (std::size_t fraction = 0; fraction <= 8; ++fraction)
            for (const bool trailing_zeros : {false, true}) {
              if ((*point == '\0' && fraction > 0) || (trailing_zeros && fraction < 2)) continue;
              std::string run = std::string(sign) + zeros;
              for (std::size_t i = 0; i < whole; ++i) run += static_cast<char>('1' + (i * 7 + fraction) % 9);
              run += point;
              // "0005" or "5000": leading or trailing zeros in the fraction.
              for (std::size_t i = 0; i < fraction; ++i) run += (trailing_zeros ? i == 0 : i + 1 == fraction) ? '5' : '0';
              if (run.find_first_of("0123456789") != std::string::npos) runs.push_back(run);
            }
  for (const Direction d : {kMm, kUm})
    for (const char mark : {',', '.'})
      for (int places = 1; places <= 4; ++places)
        for (const bool point : {false, true}) {
          const NumberStyle style{places, point};
          const KeptConversion kept(d, set, mark, style);
          for (const std::string& run : runs) {
            std::string want, got;
            try {
              want = "X" + engine::scale_number_run(run, d, mark, style);
            } catch (const engine::EngineError& e) {
              want = e.what();
            }
            try {
              kept.line("X" + run, got);
            } catch (const engine::EngineError& e) {
              got = e.what();
            }
            ASSERT_EQ(got, want) << run << " places " << places << " point " << point;
          }
        }
}

// What converting a text gave, through the kernel or line by line: its
// bytes, the lines read and the error that stopped it.
struct Converted {
  std::string out, error;
  std::size_t read = 0;
};
Converted converted(const KeptConversion& kept, std::string_view text, bool kernel) {
  Converted c;
  engine::ByteBuffer out;
  try {
    if (kernel) kept.text(text, out, &c.read);
    else kept.text_general(text, out, &c.read);
  } catch (const engine::EngineError& e) {
    c.error = e.what();
  }
  c.out = std::string(out.view());
  return c;
}

// The short-line kernel (each build, by the suite's --kernel) gives what
// the line-by-line form gives, on lines of every length about the kernel's
// 64-byte window and every token about its edges, in every style.
TEST(KeepOther, KernelAgreesWithTheLineByLineForm) {
  const engine::DirectiveSet set = letters("XYZIJKxa", "NGF");
  const char* const tokens[] = {"X12345", "Y-500", "Z0", "X-0", "x007", "I1.5", "J-2,25", "K.5", "X1.", "Y12345678901234567",
                                "Z123456789012345", "X1.2345", "Y99999999999", "X 5", "X\t-5", "X-#1", "X#100", "Y[#1+2]",
                                "XY10", "N10", "G01", "F0.15", "G43.4", "T21M06", "(X1)", "; Y2", "%",
                                "/", "\t", " ", "A5", "a-1", "M30", "\xC0\xE0", "X", "Z-", "X+5", "Y+ 1.5", "Z+",
                                "I1 2", "J1 .5", "AX5", "A_X5", "_Y2", "1_Z3", "\xC0Y1",
                                // The shapes of CAM programs the kernel takes too.
                                "X49.8330", "Y-0.0010", "Z0.000125", "X 12.345678", "Y\t-1.5", "X17972.5",
                                "Y-15304.25", "(PASS 1)", "(open", "X1(a)2", "; rest", "X012,34567",
                                "Y0.00000001", "X1234567890.123456"};
  // Each number the kernel must leave, on a short line amid lines it takes.
  for (const char* unread : {"X1.2.3", "Y--5", "Z5-3", "X 5", "X-#1", "K.5", "(X1) Y2", "Y123456789012345678",
                             "X1\n", "X+5", "Y1 2", "Z1.5 \t.5"}) {
    std::string text;
    for (int i = 0; i < 3; ++i) text += "N1 X1\n";
    text += std::string("N2 ") + unread + "\r\n";
    // A NUL right after a line end ends the text there.
    text += std::string_view(unread).ends_with('\n') ? std::string(1, '\0') : "";
    for (int i = 0; i < 20; ++i) text += "N3 Y-25\n";
    for (const Direction d : {kMm, kUm}) {
      const KeptConversion kept(d, set, ',');
      const Converted fast = converted(kept, text, true), general = converted(kept, text, false);
      EXPECT_EQ(fast.out, general.out) << unread;
      EXPECT_EQ(fast.error, general.error) << unread;
      EXPECT_EQ(fast.read, general.read) << unread;
    }
  }
  for (unsigned seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    std::string text;
    while (text.size() < 6000) {
      const std::size_t want = rng() % 90;  // about the 64-byte window
      std::string line;
      while (line.size() < want) line += tokens[rng() % std::size(tokens)];
      text += line;
      text += rng() % 3 == 0 ? "\n" : rng() % 2 ? "\r\n" : "\r";
    }
    // A NUL, or a number no one reads, part of the way in.
    if (seed % 5 == 0) text.insert(text.size() / 2, 1, '\0');
    const char* const unread[] = {"X1.2.3", "Y--5", "Z5-3"};
    if (seed % 4 == 0) text.insert(text.size() * 3 / 4, unread[seed / 4 % 3]);
    for (const Direction d : {kMm, kUm})
      for (const char mark : {',', '.'}) {
        const NumberStyle style{static_cast<int>(1 + seed % 4), seed % 3 == 0};
        const KeptConversion kept(d, set, mark, style);
        const Converted fast = converted(kept, text, true), general = converted(kept, text, false);
        ASSERT_EQ(fast.out, general.out) << "seed " << seed;
        ASSERT_EQ(fast.read, general.read) << "seed " << seed;
        ASSERT_EQ(fast.error, general.error) << "seed " << seed;
      }
  }
}

TEST(KeepOther, TextKeepsLineEndsAndStopsAtTheFailingLine) {
  const engine::DirectiveSet set = letters();
  const KeptConversion to_mm(kMm, set, ',');
  engine::ByteBuffer out;
  EXPECT_EQ(to_mm.text("X1\r\nY2\nZ3\rX4\r\n\r\nX5", out), 6u);
  EXPECT_EQ(out.view(), "X0,001\r\nY0,002\nZ0,003\rX0,004\r\n\r\nX0,005");
  out.clear();
  std::size_t read = 0;
  EXPECT_THROW(to_mm.text("X1\nX2\nX1.2.3\nX4\n", out, &read), engine::NumberTextError);
  EXPECT_EQ(read, 3u);
  EXPECT_EQ(out.view(), "X0,001\nX0,002\n");
  // The first NUL ends the text.
  out.clear();
  EXPECT_EQ(to_mm.text(std::string_view("X1\nX2\0X3\n", 9), out), 2u);
  EXPECT_EQ(out.view(), "X0,001\nX0,002");
}

// A generated program in millimetres with at most three decimals, written
// the way the conversion prints (no trailing zeros), and every kind of
// byte the conversion must keep.
std::string generated_mm_program(unsigned seed, char mark, std::size_t lines) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* const kept[] = {"(POCKET 26 FINISH PASS)", "%", "O1234", "/", "#100=5", "X#100", "Y[#1+2]",
                              "G43.4", "F0.15", "T21M06", "; X1 Y2", "\t", "  ", "s1200", "x"};
  auto value = [&] {
    std::string v = pick(4) == 0 ? "-" : "";
    const long whole = pick(3) == 0 ? 0 : static_cast<long>(rng() % 100000);
    const int frac = pick(1000);
    if (whole == 0 && frac == 0) return std::string("0");
    v += std::to_string(whole);
    if (frac != 0) {
      std::string f = std::to_string(frac);
      f.insert(0, 3 - f.size(), '0');
      while (f.back() == '0') f.pop_back();
      v += mark + f;
    }
    return v;
  };
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    for (int words = pick(7); words >= 0; --words) {
      if (pick(3) == 0) text += kept[pick(std::size(kept))];
      else text += std::string(1, "XYZIJKxyz"[pick(9)]) + value();
      if (pick(2) == 0) text += ' ';
    }
    text += pick(3) == 0 ? "\n" : "\r\n";
  }
  return text;
}

std::string kept_text(Direction d, char mark, std::string_view text) {
  const engine::DirectiveSet set = letters();
  engine::ByteBuffer out;
  KeptConversion(d, set, mark).text(text, out);
  return std::string(out.view());
}

TEST(KeepOther, RoundTripGivesTheProgramBack) {
  for (const char mark : {'.', ','}) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
      const std::string mm = generated_mm_program(seed, mark, 300);
      const std::string um = kept_text(kUm, mark, mm);
      ASSERT_EQ(kept_text(kMm, mark, um), mm) << "seed " << seed;
      // And the micrometre program comes back from millimetres as well.
      ASSERT_EQ(kept_text(kUm, mark, kept_text(kMm, mark, um)), um) << "seed " << seed;
    }
  }
}

// The run over pieces gives what one pass over the text gives, however it is cut.
TEST(KeepOther, RunOverPiecesAgreesWithOnePass) {
  const engine::DirectiveSet set = letters();
  const std::string text = generated_mm_program(7, ',', 2000);
  const engine::Rules rules(kUm, set, ',');
  for (const std::size_t piece : {1u, 100u, 4096u}) {
    engine::TextPieces pieces(text, piece);
    struct Sink : engine::ResultSink {
      std::string all;
      bool take(engine::Piece& p) override {
        EXPECT_FALSE(p.error);
        all.append(p.output.view());
        return true;
      }
    } sink;
    engine::RunOptions options;
    options.conversion.keep_other = true;
    options.workers = 3;
    engine::run(rules, pieces, sink, options);
    EXPECT_EQ(sink.all, kept_text(kUm, ',', text)) << "pieces of " << piece;
  }
}

// The report reads what the conversion rewrites: the result is the line
// with each number the reading names replaced by its printed value.
TEST(KeepOther, ReadingAgreesWithTheConversion) {
  const engine::DirectiveSet set = letters();
  for (const Direction d : {kMm, kUm}) {
    engine::LineReading reading(d, set, ',', {}, true);
    const std::string text = generated_mm_program(11, ',', 500);
    std::size_t from = 0;
    while (from < text.size()) {
      const std::size_t end = text.find_first_of("\r\n", from);
      const std::string_view line = std::string_view(text).substr(from, end - from);
      from = text.find('\n', end) + 1;
      reading.read(line);
      std::string expected;
      std::size_t at = 0;
      for (const auto& n : reading.numbers()) {
        expected.append(line.substr(at, n.begin - at));
        expected += engine::scale_number_run(line.substr(n.begin, n.end - n.begin), d, ',');
        at = n.end;
      }
      expected.append(line.substr(at));
      ASSERT_EQ(kept_line(d, ',', line), expected) << line;
    }
  }
}

TEST(KeepOther, ReportNamesWhatIsNotANumber) {
  const engine::DirectiveSet set = letters();
  engine::LineReading reading(kMm, set, ',', {}, true);
  std::vector<engine::Finding> found;
  const std::string_view line = "N20 X#100 Y[#1+2] (X1) Z-#3 XY10 X 1234567890123456789 IF Y1 2 Z+5 REAL";
  reading.read(line);
  engine::report_line(reading, line, 4, false, found);
  std::vector<std::pair<engine::Finding::Kind, std::string>> got;
  for (const auto& f : found) got.emplace_back(f.kind, f.text);
  using K = engine::Finding::Kind;
  EXPECT_EQ(got, (std::vector<std::pair<K, std::string>>{{K::NotANumber, "X#100"},
                                                         {K::NotANumber, "Y[#1+2]"},
                                                         {K::NotANumber, "Z-#3"},
                                                         {K::NotANumber, "XY10"},
                                                         {K::NotANumber, "IF"},
                                                         {K::BlankInNumber, "1 2"},
                                                         {K::Rounded, "1234567890123456789"},
                                                         {K::ExponentForm, "1234567890123456789"}}));
  // A clean line has nothing to tell.
  reading.read("N10 G01 X12345 Y-500 (FINISH X1)");
  EXPECT_FALSE(reading.has_findings());
}

}  // namespace
