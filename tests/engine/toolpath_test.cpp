// The toolpath reader: lines followed as a controller follows them (table
// of hand-made programs with their bounds), the reading in pieces against
// the reading in one, and the bounds of a conversion's source and result.
#include "engine/toolpath.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/rules.h"
#include "engine/run.h"

namespace engine::path {
namespace {

// Bounds as one line: "X[-1,2] Z[0,5] moves 3", with " inches" and the
// lines not followed ("nf 2:macro variable:#100").
std::string shown(const Path& p) {
  std::string s;
  for (int a = 0; a < kAxes; ++a) {
    const Range& r = p.bounds.axes[a];
    if (r.empty()) continue;
    s += std::string(1, kAxisLetters[a]) + "[" + mm_text(r.min) + "," + mm_text(r.max) + "] ";
  }
  s += "moves " + std::to_string(p.bounds.moves);
  if (p.bounds.inches) s += " inches";
  for (const NotFollowed& n : p.not_followed)
    s += " nf " + std::to_string(n.line) + ":" + describe(n.why) + ":" + n.text;
  if (p.bounds.not_followed != p.not_followed.size()) s += " (count " + std::to_string(p.bounds.not_followed) + ")";
  return s;
}

constexpr Reading kMicrometres{Side::Increments, WholeNumbers::Increments, 3};
constexpr Reading kStandard{Side::Millimetres, WholeNumbers::Increments, 3};
constexpr Reading kCalculator{Side::Millimetres, WholeNumbers::Millimetres, 3};

TEST(Toolpath, FollowsTheLinesAsAControllerDoes) {
  struct Case {
    const char* what;
    const char* program;
    Reading reading;
    const char* bounds;
  };
  const Case cases[] = {
      {"the origin is no point, modal motion", "G0 X10000\nG1 Y5000\nX20000\n", kMicrometres,
       "X[10,20] Y[5,5] moves 3"},
      {"N, comments and a block skip", "N10 G1 X1. (X100.) Y2. ; Z9.\n/N20 X3.\n(G0 X-50.)\n", kStandard,
       "X[1,3] Y[2,2] moves 2"},
      {"G17 G3 half circle through +Y", "G0 X10. Y0\nG3 X-10. Y0 I-10. J0\n", kStandard, "X[-10,10] Y[0,10] moves 2"},
      {"G17 G2 half circle through -Y", "G0 X10. Y0\nG2 X-10. Y0 I-10. J0\n", kStandard, "X[-10,10] Y[-10,0] moves 2"},
      {"G18 G3 in ZX through -Z", "G18 G0 X10. Z0\nG3 X-10. Z0 I-10. K0\n", kStandard, "X[-10,10] Z[-10,0] moves 2"},
      {"G18 G2 in ZX through +Z", "G18 G0 X10. Z0\nG2 X-10. Z0 I-10. K0\n", kStandard, "X[-10,10] Z[0,10] moves 2"},
      {"G19 G3 in YZ through +Z", "G19 G0 Y10. Z0\nG3 Y-10. Z0 J-10. K0\n", kStandard, "Y[-10,10] Z[0,10] moves 2"},
      {"G19 G2 in YZ through -Z", "G19 G0 Y10. Z0\nG2 Y-10. Z0 J-10. K0\n", kStandard, "Y[-10,10] Z[-10,0] moves 2"},
      {"R below 180 degrees", "G0 X0 Y0\nG2 X10. Y0 R10.\n", kStandard, "X[0,10] Y[0,1.339746] moves 2"},
      {"R above 180 degrees", "G0 X0 Y0\nG2 X10. Y0 R-10.\n", kStandard, "X[-5,15] Y[0,18.660254] moves 2"},
      {"R of exactly half a circle", "G0 X0 Y0\nG3 X10. Y0 R5.\n", kStandard, "X[0,10] Y[-5,0] moves 2"},
      {"full circle by I J", "G0 X10. Y0\nG2 X10. Y0 I-10. J0\n", kStandard, "X[-10,10] Y[-10,10] moves 2"},
      {"helix", "G0 X10. Y0 Z0\nG3 X10. Y0 Z-5. I-10.\n", kStandard, "X[-10,10] Y[-10,10] Z[-5,0] moves 2"},
      {"G91 increments, arcs and back to G90", "G91 G0 X5. Y5.\nX5.\nG3 X-10. Y10. I-5. J5.\nG90 G1 X0\n",
       kStandard, "X[0,12.071068] Y[5,17.071068] moves 4"},
      {"G20 inches drawn in mm", "G20 G0 X1. Y-2.\nG21 X1.\n", kCalculator, "X[1,25.4] Y[-50.8,-50.8] moves 2 inches"},
      {"G70 on the micrometre side", "G70 G0 X1000\n", kMicrometres, "X[25.4,25.4] moves 1 inches"},
      {"standard reading: whole numbers are increments", "G0 X2 Y1.5 Z-3\n", kStandard,
       "X[0.002,0.002] Y[1.5,1.5] Z[-0.003,-0.003] moves 1"},
      {"calculator reading: whole numbers are mm", "G0 X2 Y1.5 Z-3\n", kCalculator, "X[2,2] Y[1.5,1.5] Z[-3,-3] moves 1"},
      {"factor 10000", "G0 X20000 Y1,5\n", {Side::Increments, WholeNumbers::Increments, 4}, "X[2,2] Y[0.00015,0.00015] moves 1"},
      {"blanks inside a number, a sign", "G0 X 1 0 Y+20\n", kMicrometres, "X[0.01,0.01] Y[0.02,0.02] moves 1"},
      {"A B C in bounds only, never inches", "G20 G0 X1. A90.\nB-30.\nC5.\n", kCalculator,
       "X[25.4,25.4] A[90,90] B[-30,-30] C[5,5] moves 3 inches"},
      {"G4 dwells, F S T M move nothing", "G0 X1.\nG4 X5.\nF100 S2000 T1 M6\n", kCalculator, "X[1,1] moves 1"},
      {"lines not followed", "G0 X1.\nX#100\nG81 X5. Y5. Z-1. R1.\nX6.\nG80\nM98 P100\nG91 G28 Z0\nIF [#1 GT 2] GOTO 5\nG0 Y3.\nR1=5\nGOTO 10\nG2 X9. R1.\n",
       kCalculator,
       "X[1,1] Y[3,3] moves 2 nf 2:macro variable:X#100 nf 3:cycle:G81 nf 4:cycle:hole nf 6:subprogram call:M "
       "nf 7:G code:G28 nf 8:expression:IF nf 10:expression:R1=5 nf 11:word:GOTO nf 12:arc that does not close:G2"},
      {"a number past 15 digits", "G0 X1.\nY1000000000000000\n", kCalculator, "X[1,1] moves 1 nf 2:number too large:Y100000000000000"},
      {"a G code not followed keeps its G91", "G91 G28 Z0\nG0 X1.\nX1.\n", kCalculator, "X[1,2] moves 2 nf 1:G code:G28"},
      {"an axis counts once written", "G0 X10.\nG0 Z5.\nG0 X20.\n", kCalculator, "X[10,20] Z[5,5] moves 3"},
      {"CR LF, a lone CR, LF, and no line end, at and across sixteen bytes",
       "G0 X1. Y2. Z3.4\r\nG1 X-5. Y6. Z7. A8. B9. C10.\rX#1\n\nG1 X20. Y-1. Z0.5 A1. B1. C1. F100", kCalculator,
       "X[-5,20] Y[-1,6] Z[0.5,7] A[1,8] B[1,9] C[1,10] moves 3 nf 3:macro variable:X#1"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(read_path(c.program, c.reading)), c.bounds) << c.what;
}

TEST(Toolpath, DrawsEveryMoveWithinItsTolerance) {
  const Path p = read_path("G0 X10. Y0\nG3 X-10. Y0 I-10. J0\nG1 Z-1.\n", kCalculator);
  ASSERT_GE(p.vertices.size(), 4u);
  EXPECT_EQ(p.vertices.front().move, Move::Start);
  EXPECT_EQ(p.vertices[1].move, Move::Rapid);
  EXPECT_EQ(p.vertices[1].line, 1u);
  for (const Vertex& v : p.vertices) {
    if (v.move != Move::Arc) continue;
    EXPECT_EQ(v.line, 2u);
    EXPECT_NEAR(std::hypot(v.at[0], v.at[1]), 10, p.tolerance + 1e-5);
    EXPECT_GE(v.at[1], -1e-5);
  }
  EXPECT_EQ(p.vertices.back().move, Move::Feed);
  EXPECT_FLOAT_EQ(p.vertices.back().at[2], -1);
  // An R of 10^13 mm: a straight line within any tolerance, its centre so
  // far out that a point computed from it would be off by its rounding.
  const Path flat = read_path("G0 X0.001 Y0\nG2 X0.003 Y5.7777 R77777777777774.\n", kCalculator);
  for (const Vertex& v : flat.vertices) {
    if (v.move != Move::Arc) continue;
    EXPECT_GE(v.at[0], 0.001 - flat.tolerance) << v.at[1];
    EXPECT_LE(v.at[0], 0.003 + flat.tolerance) << v.at[1];
  }
}

// A program that uses every state the pieces must carry over: G90 and G91,
// planes, units, arcs by I J K and by R, modal motion, cycles, lines not
// followed, written as the micrometre side (Increments) or the millimetre one.
std::string random_program(unsigned seed, int lines, bool mm, bool macros = true) {
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto number = [&](int v) {
    if (!mm) return std::to_string(v);
    std::string s = std::to_string(v / 1000.0);
    return s;
  };
  std::string text;
  for (int i = 0; i < lines; ++i) {
    const int kind = pick(0, 99);
    std::string line = "N" + std::to_string(i);
    if (kind < 3) line += pick(0, 1) ? " G91" : " G90";
    else if (kind < 5) line += std::string(" G") + std::to_string(17 + pick(0, 2));
    else if (kind < 6) line += pick(0, 3) ? " G21" : " G20";
    else if (kind < 7 && macros) line += " X#" + std::to_string(pick(1, 99));
    else if (kind < 8) line += pick(0, 1) ? " G81 Z-1000 R500" : " G80";
    else if (kind < 9) line += " (G91 X99999)";
    if (kind >= 3 && kind < 9) {
      text += line + "\r\n";
      continue;
    }
    if (kind < 40) line += std::string(" G") + std::to_string(pick(0, 3));
    for (const char* axis : {"X", "Y", "Z"})
      if (pick(0, 2) != 0) line += std::string(" ") + axis + number(pick(-50000, 50000));
    if (kind >= 40 && kind < 70 && pick(0, 1)) line += " I" + number(pick(-20000, 20000)) + " J" + number(pick(-20000, 20000));
    else if (kind >= 70 && kind < 80) line += " R" + number(pick(-60000, 60000));
    text += line + "\r\n";
  }
  return text;
}

// A word's number right behind its letter is read by the short form; with a
// blank after the letter, by the general reading. Both give the same value
// for every shape: digit runs around eight (a load of the short form), a
// point anywhere, leading zeros, a sign, past 15 digits, at the text's end
// without a line end, G codes whole or with tenths, and the numbers of
// letters that move nothing (F, N: past 15 digits they too stop the line).
TEST(Toolpath, NumbersReadAsTheGeneralReadingReadsThem) {
  const char* numbers[] = {"0", "-0", "7", "-7", "12345", "1234567", "12345678", "123456789", "-1234567890123",
                           "123456789012345", "999999999999999", "1000000000000000", "000000000000000012", ".5",
                           "5.", "-.5", "12,5", "1.2345678", "1.23456789", "1234567.1234567", "12345678.5",
                           "0.000000001", "-999999.999999", "0.10000000", "00000001,00000001"};
  auto same = [](const std::string& short_form, const std::string& general, const Reading& reading) {
    const Path a = read_path(short_form, reading), b = read_path(general, reading);
    for (int x = 0; x < kAxes; ++x) {
      EXPECT_EQ(a.bounds.axes[x].min, b.bounds.axes[x].min) << short_form;
      EXPECT_EQ(a.bounds.axes[x].max, b.bounds.axes[x].max) << short_form;
    }
    EXPECT_EQ(a.bounds.moves, b.bounds.moves) << short_form;
    ASSERT_EQ(a.not_followed.size(), b.not_followed.size()) << short_form;
    for (std::size_t i = 0; i < a.not_followed.size(); ++i) EXPECT_EQ(a.not_followed[i].why, b.not_followed[i].why) << short_form;
  };
  for (const Reading& reading : {kMicrometres, kStandard, kCalculator}) {
    for (const std::string n : numbers) {
      same("G1X" + n + "Y1\nG0Z" + n, "G1X " + n + "Y1\nG0Z " + n, reading);
      same("G1 X" + n + " Y1\r\nG0 Y" + n + "\r\n", "G1 X " + n + " Y1\r\nG0 Y " + n + "\r\n", reading);
      // Letters that move nothing: their number is only looked at, not read.
      same("G1X1F" + n + "\nN" + n + "Y2", "G1X1F " + n + "\nN " + n + "Y2", reading);
    }
    for (const std::string g : {"0", "00", "-0", "01", "1.0", "2", "17", "18.0", "91", "43.4", "990", "999", "1000",
                                "1.5", "-1", "0.05", "12345678"})
      same("G0X1.\nG" + g + "X5000Y-1.\nX2.G" + g, "G0X1.\nG " + g + "X5000Y-1.\nX2.G " + g, reading);
  }
}

TEST(Toolpath, ReadInPiecesAsInOne) {
  // Hand-made: a negative zero where an arc starts; arcs whose plane
  // extremes, computed from a far centre or far from the origin, would come
  // out some nanometres apart in the whole text's frame and in a piece's
  // offsets from its unknown start; G91 increments far out, which a piece
  // adds up before it adds its start.
  const struct {
    const char* program;
    Reading reading;
  } cases[] = {
      {"G2\nX-00\nX20\n", {Side::Increments, WholeNumbers::Increments, 4}},
      {"G19 G2 Y-0\n\nZ28\n", {Side::Increments, WholeNumbers::Increments, 4}},
      {"G0 Y57.7\nG91 G2 X71.12 R191911111111.\n", kCalculator},
      {"G0 X5555555555555.5\nG91 G2 X71.12 R101.6\n", kCalculator},
      {"G0 X1411111111109.7\nG91 X0.3\nX0.3\nX0.3\n", kCalculator},
  };
  for (const auto& [program, reading] : cases) {
    const Path whole = read_path(program, reading);
    for (std::size_t piece = 1; piece <= std::string_view(program).size(); ++piece) {
      TextPieces pieces(program, piece);
      EXPECT_EQ(shown(read_path(pieces, reading, 0)), shown(whole)) << program << " piece " << piece;
    }
  }
  for (unsigned seed = 1; seed <= 8; ++seed) {
    for (const bool mm : {false, true}) {
      const std::string program = random_program(seed, 1500, mm);
      const Reading reading = mm ? kCalculator : kMicrometres;
      const Path whole = read_path(program, reading);
      for (const std::size_t piece : {std::size_t{1}, std::size_t{300}, std::size_t{4096}}) {
        for (const unsigned workers : {0u, 3u}) {
          TextPieces pieces(program, piece);
          const Path parts = read_path(pieces, reading, workers);
          ASSERT_EQ(shown(parts), shown(whole)) << "seed " << seed << " piece " << piece << " workers " << workers;
          for (const Vertex& v : parts.vertices) {
            if (v.move == Move::Start) continue;
            for (int a = 0; a < 3; ++a) {
              const Range& r = whole.bounds.axes[a];
              if (r.empty()) continue;
              // A point of an axis not yet written may stand at the origin.
              EXPECT_GE(v.at[a], std::min(r.min, 0.0) - 1e-3) << seed;
              EXPECT_LE(v.at[a], std::max(r.max, 0.0) + 1e-3) << seed;
            }
          }
        }
      }
    }
  }
}

// Past kMaxVertices points the drawing is sampled; read in pieces, the path
// looks only at every stride-th point of a piece read with its tolerance.
// Each point kept still stands where its line's move ends (G91 throughout:
// every piece's points are offsets from a start it learns in order), the
// samples spread evenly from the first line to the last, and more than
// kMaxNamed lines not followed are named as the whole text names them.
TEST(Toolpath, SampledInPiecesAsInOne) {
  std::string program = "G91 G1\n";
  std::vector<std::array<long long, 2>> at(2);  // the end of each line's move, in um
  std::uint64_t seed = 12345;
  auto next = [&seed] { return static_cast<long long>((seed = seed * 6364136223846793005u + 1442695040888963407u) >> 47) - 65536; };
  for (int line = 2; line <= 400000; ++line) {
    at.push_back(at.back());
    if (line % 97 == 0) {
      program += "X#1\n";
      continue;
    }
    const long long dx = next(), dy = next();
    at.back()[0] += dx, at.back()[1] += dy;
    program += "X" + std::to_string(dx) + "Y" + std::to_string(dy) + "\n";
  }
  const Path whole = read_path(program, kMicrometres);
  ASSERT_TRUE(whole.sampled);
  for (const std::size_t piece : {std::size_t{4096}, std::size_t{100000}}) {
    for (const unsigned workers : {0u, 3u}) {
      TextPieces pieces(program, piece);
      const Path parts = read_path(pieces, kMicrometres, workers);
      const std::string where = "piece " + std::to_string(piece) + " workers " + std::to_string(workers);
      ASSERT_EQ(shown(parts), shown(whole)) << where;
      EXPECT_TRUE(parts.sampled) << where;
      EXPECT_EQ(parts.tolerance, whole.tolerance) << where;
      ASSERT_LE(parts.vertices.size(), kMaxVertices) << where;
      ASSERT_GE(parts.vertices.size(), kMaxVertices / 4) << where;
      const std::size_t even = at.size() / parts.vertices.size();
      for (std::size_t i = 1; i < parts.vertices.size(); ++i) {
        const Vertex& v = parts.vertices[i];
        ASSERT_GT(v.line, parts.vertices[i - 1].line) << where;
        ASSERT_LE(v.line - parts.vertices[i - 1].line, 8 * even) << where << " at line " << v.line;
        for (int a = 0; a < 2; ++a)
          ASSERT_NEAR(v.at[a], static_cast<double>(at[v.line][a]) / 1000, 1e-6 * (1 + std::fabs(v.at[a])))
              << where << " line " << v.line;
      }
      EXPECT_GE(parts.vertices.back().line, at.size() - 1 - 8 * even) << where;
    }
  }
}

// Source and result of a conversion: the same bounds wherever the result's
// whole values are read as the controller reads them.
TEST(Toolpath, BoundsOfSourceAndResultAgree) {
  for (int places = 1; places <= 4; ++places) {
    // No macro variables: the conversion reads X#1 as a number from further on.
    // Its largest X a whole number of units, which the result writes without
    // a point unless told to.
    std::string program = "G0 X1" + std::string(7 + places, '0') + "\r\n" + random_program(places, 2000, false, false);
    DirectiveSet set;
    set.build_directives("XYZIJKR", "NG");
    for (const bool point : {false, true}) {
      const NumberStyle style{places, point};
      const Rules to_mm(Direction::ToMillimetres, set, ',', style);
      std::string mm, um;
      convert_with(to_mm, program, mm);
      const Rules to_um(Direction::ToMicrometres, set, '.', style);
      convert_with(to_um, mm, um);
      const Reading increments{Side::Increments, WholeNumbers::Increments, places};
      const Reading standard{Side::Millimetres, WholeNumbers::Increments, places};
      const Reading calculator{Side::Millimetres, WholeNumbers::Millimetres, places};
      const Path source = read_path(program, increments), back = read_path(um, increments);
      for (const Reading& r : {standard, calculator}) {
        const Path result = read_path(mm, r);
        const bool agree = point || r.whole == WholeNumbers::Millimetres;
        bool differs = false;
        for (const AxisComparison& c : compare(source.bounds, result.bounds)) differs = differs || c.differs;
        EXPECT_EQ(differs, !agree) << "places " << places << " point " << point;
        // And on the way back, the millimetre side as the source.
        differs = false;
        for (const AxisComparison& c : compare(result.bounds, back.bounds)) differs = differs || c.differs;
        EXPECT_EQ(differs, !agree) << "back, places " << places << " point " << point;
      }
      EXPECT_EQ(shown(back), shown(source));
    }
  }
}

TEST(Toolpath, ComparesAxisByAxis) {
  const Path s = read_path("G0 X1000 Y2000\nX2500\n", kMicrometres);
  const Path r = read_path("G0 X1 Y2. Z0\nX2.5\n", kStandard);
  const auto c = compare(s.bounds, r.bounds);
  EXPECT_TRUE(c[X].differs);  // the minimum, a whole value read as increments
  EXPECT_DOUBLE_EQ(c[X].ratio, 0.001);
  EXPECT_FALSE(c[Y].differs);
  EXPECT_DOUBLE_EQ(c[Y].ratio, 1);
  EXPECT_TRUE(c[Z].differs);  // on one side only
  EXPECT_FALSE(c[A].differs);
}

}  // namespace
}  // namespace engine::path
