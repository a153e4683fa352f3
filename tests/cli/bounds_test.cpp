// umconv --bounds and --plot run as a process: the toolpath bounds of the
// source and the result as text and JSON, marked where they differ, the
// exit status under --strict, and the SVG drawing read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/umconv_process.h"

namespace {

using Outcome = support::UmconvOutcome;

class BoundsTest : public ::testing::Test {
 protected:
  std::string file(const std::string& name, std::string_view bytes) {
    const std::string path = dir + "/" + name;
    support::write_bytes(path, std::string(bytes));
    return path;
  }
  Outcome run(std::vector<std::string> args) {
    std::vector<std::string> a = {"--divisible", "XYZIJKR", "--non-divisible", "NG", "--decimal-mark", "."};
    a.insert(a.end(), args.begin(), args.end());
    return support::run_umconv(a, dir, {file(".stdin", ""), std::nullopt});
  }

  support::TempDir scratch;
  const std::string dir = scratch.path().substr(0, scratch.path().size() - 1);
};

// A micrometre program whose Z extremes and arc centre are whole
// millimetres, and whose line 4 a controller cannot follow: the conversion
// reads its X#100 as X100, a move made up.
constexpr std::string_view kProgram =
    "N10 G0 X12345 Y-500 Z5000\r\nN20 G1 Z-2000\r\nN30 G2 X14345 Y1500 I2000 J0\r\nN40 G1 X#100\r\n";

TEST_F(BoundsTest, SourceAndResultAsTextMarkedWhereTheyDiffer) {
  const std::string a = file("a.nc", kProgram);
  Outcome r = run({"--to", "mm", "--bounds", a});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "N10  G0  X12.345 Y-0.5 Z5 \r\nN20  G1  Z-2 \r\nN30  G2  X14.345 Y1.5 I2 J0 \r\nN40  G1  X0.1 \r\n");
  const std::string head = "umconv: " + a + ": ";
  EXPECT_EQ(r.err,
            head + "toolpath bounds in mm (whole numbers without a point read as increments): source 3 moves, 1 line "
                   "not followed; result 3 moves, 1 line not followed\n" +
                // The made-up move is a stray extreme; read as 2 um, I2 puts
                // the arc's centre off its circle.
                head + "X: source 12.345 .. 14.345; result 0.1 .. 12.345; differs, result/source 0.00810045\n" +
                head + "Y: source -0.5 .. 1.5; result -0.5 .. -0.5; differs\n" +
                head + "Z: source -2 .. 5; result -0.002 .. 0.005; differs, result/source 0.001\n" +
                "umconv: " + a + ":4: source line not followed: macro variable \"X#100\"\n" +
                "umconv: " + a + ":3: result line not followed: arc that does not close \"G2\"\n");
  // Under --strict a differing axis is a finding.
  EXPECT_EQ(run({"--to", "mm", "--bounds", "--strict", a}).status, 3);
  // Read as a calculator reads them, or written with a point, they agree.
  for (const std::vector<std::string>& extra : {std::vector<std::string>{"--bounds=calculator"},
                                                std::vector<std::string>{"--bounds", "--point"}}) {
    std::vector<std::string> args = {"--to", "mm", "--strict"};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(file("b.nc", "G0 X12345 Y-500 Z5000\r\nG1 Z-2000\r\n"));
    r = run(args);
    EXPECT_EQ(r.status, 0) << extra[0] << r.err;
    EXPECT_EQ(r.err.find("differs"), std::string::npos) << r.err;
  }
  // To micrometres: the millimetre side is the source.
  r = run({"--to", "um", "--bounds", "--strict", file("c.nc", "G0 X1.5 Z2\r\n")});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("Z: source 0.002 .. 0.002; result 2 .. 2; differs, result/source 1000\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(run({"--to", "mm", "--bounds=metric", a}).status, 2);
}

TEST_F(BoundsTest, OneJsonLinePerFile) {
  const std::string a = file("a.nc", kProgram), b = file("b.nc", "G20 G0 X1000\r\n");
  const Outcome r = run({"--to", "mm", "--bounds", "--report=json", a, b});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> bounds;
  std::string line;
  for (const char c : r.err) {
    if (c != '\n') {
      line += c;
      continue;
    }
    if (line.find("\"kind\":\"bounds\"") != std::string::npos) bounds.push_back(line);
    line.clear();
  }
  ASSERT_EQ(bounds.size(), 2u) << r.err;
  EXPECT_EQ(bounds[0], "{\"file\":\"" + a +
                           "\",\"kind\":\"bounds\",\"reading\":\"standard\",\"source\":{\"X\":[12.345,14.345],\"Y\":[-0.5,"
                           "1.5],\"Z\":[-2,5]},\"result\":{\"X\":[0.1,12.345],\"Y\":[-0.5,-0.5],\"Z\":[-0.002,0.005]},"
                           "\"moves\":3,\"not followed\":1,\"result moves\":3,\"result not followed\":1,\"differs\":{"
                           "\"X\":0.00810045,\"Y\":null,\"Z\":0.001}}");
  // Axes absent from the program are left out; inches are said.
  EXPECT_EQ(bounds[1], "{\"file\":\"" + b +
                           "\",\"kind\":\"bounds\",\"reading\":\"standard\",\"source\":{\"X\":[25.4,25.4]},\"result\":"
                           "{\"X\":[0.0254,0.0254]},\"moves\":1,\"not followed\":0,\"result moves\":1,\"result not "
                           "followed\":0,\"differs\":{\"X\":0.001},\"inches\":true}");
}

// The points of one side's polylines in an SVG, its origin left out.
struct Drawn {
  double lo[2] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  double hi[2] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
  double tolerance = -1;
  std::size_t points = 0;
};
Drawn drawn(const std::string& svg, const std::string& id) {
  Drawn d;
  const std::size_t from = svg.find("<g id=\"" + id + "\"");
  if (from == std::string::npos) return d;
  const std::string group = svg.substr(from, svg.find("</g>", from) - from);
  const std::smatch m = [&] {
    std::smatch t;
    std::regex_search(group, t, std::regex("data-tolerance=\"([0-9.]+)\""));
    return t;
  }();
  if (!m.empty()) d.tolerance = std::stod(m[1]);
  const std::regex point("(-?[0-9.]+),(-?[0-9.]+)");
  bool first = true;
  for (auto it = std::sregex_iterator(group.begin(), group.end(), point); it != std::sregex_iterator(); ++it) {
    if (std::exchange(first, false)) continue;  // the origin the program starts from
    for (int k = 0; k < 2; ++k) {
      const double v = std::stod((*it)[k + 1]);
      d.lo[k] = std::min(d.lo[k], v);
      d.hi[k] = std::max(d.hi[k], v);
    }
    ++d.points;
  }
  return d;
}

TEST_F(BoundsTest, PlotDrawsBothPathsWithinTheBounds) {
  const std::string a = file("a.nc", "G0 X10000 Y10000\r\nG1 X20000\r\nG3 X20000 Y30000 I0 J10000\r\nG1 X10000\r\n");
  const std::string svg = dir + "/a.svg";
  support::write_bytes(svg, "old");
  const Outcome r = run({"--to", "mm", "--point", "--bounds", "--report=json", "--plot", svg, a});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = support::read_bytes(svg);
  ASSERT_EQ(text.rfind("<?xml", 0), 0u);
  EXPECT_NE(text.find("</svg>"), std::string::npos);
  // The bounds it names are those printed.
  const std::size_t at = r.err.rfind("{", r.err.find("\"kind\":\"bounds\""));
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string printed = r.err.substr(at, r.err.find('\n', at) - at);
  EXPECT_NE(text.find("<desc id=\"bounds\">" + printed + "</desc>"), std::string::npos) << printed;
  // X 10..30 (the arc's extreme), Y 10..30, on both sides, as drawn.
  for (const char* id : {"source", "result"}) {
    const Drawn d = drawn(text, id);
    ASSERT_GT(d.points, 3u) << id;
    ASSERT_GE(d.tolerance, 0) << id;
    EXPECT_NEAR(d.lo[0], 10, d.tolerance + 1e-4) << id;
    EXPECT_NEAR(d.hi[0], 30, d.tolerance + 1e-3) << id;
    EXPECT_NEAR(d.lo[1], 10, d.tolerance + 1e-4) << id;
    EXPECT_NEAR(d.hi[1], 30, d.tolerance + 1e-4) << id;
  }
  EXPECT_NE(printed.find("\"X\":[10,30],\"Y\":[10,30]"), std::string::npos) << printed;

  // A run that fails keeps the old drawing; --plot draws one FILE.
  support::write_bytes(svg, "old");
  EXPECT_EQ(run({"--to", "mm", "--plot", svg, file("bad.nc", "X1\r\nX-\r\n")}).status, 1);
  EXPECT_EQ(support::read_bytes(svg), "old");
  EXPECT_EQ(run({"--to", "mm", "--plot", svg, a, a}).status, 2);
}

TEST_F(BoundsTest, PlotStaysSmallWhateverTheLength) {
  std::string program;
  long long x = 0, y = 0;
  for (int i = 0; i < 300000; ++i) {
    x = (x * 1103515245 + 12345) % 400000;
    y = (y * 69069 + 1) % 300000;
    program += "G1X" + std::to_string(x) + "Y" + std::to_string(y) + "\r\n";
  }
  const std::string svg = dir + "/big.svg";
  const Outcome r = run({"--to", "mm", "--plot", svg, "-o", dir + "/big-mm.nc", file("big.nc", program)});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = support::read_bytes(svg);
  EXPECT_LT(text.size(), 1'300'000u);
  // Long moves every one: the drawing is a sample of them, said so, over
  // the whole field.
  EXPECT_NE(text.find("data-sampled=\"true\""), std::string::npos);
  const Drawn d = drawn(text, "result");
  EXPECT_GT(d.points, 10000u);
  EXPECT_LE(d.hi[0], 400);
  EXPECT_GT(d.hi[0], 390);
  EXPECT_LT(d.lo[0], 10);
}

}  // namespace
