// The toolpath reader under arbitrary programs: no crash; the reading in
// pieces of any size (on no worker and on two) gives the bounds, counts and
// lines not followed of the reading in one piece; every point drawn lies
// within the bounds (the end of a linear move exactly, a point of an arc
// within the rounding an arc's radius may take; an axis not yet written
// stands at its origin value, and an arc that starts there passes between).
#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <string>

#include "check.h"
#include "engine/run.h"
#include "engine/toolpath.h"

namespace {

using namespace engine::path;

std::string summary(const Path& p) {
  std::string s;
  for (int a = 0; a < kAxes; ++a)
    s += p.bounds.axes[a].empty() ? "-" : mm_text(p.bounds.axes[a].min) + ".." + mm_text(p.bounds.axes[a].max) + " ";
  s += "moves " + std::to_string(p.bounds.moves) + " nf " + std::to_string(p.bounds.not_followed);
  for (const NotFollowed& n : p.not_followed) s += " " + std::to_string(n.line) + describe(n.why) + n.text;
  return s;
}

void check_points(const Path& p, const std::string& program) {
  for (const Vertex& v : p.vertices) {
    if (v.move == Move::Start) continue;
    for (int a = 0; a < 3; ++a) {
      const Range& r = p.bounds.axes[a];
      if (r.empty()) continue;
      const double at = v.at[a], span = std::max(std::fabs(r.min), std::fabs(r.max));
      const double slack = 1e-6 * (1 + span) + (v.move == Move::Arc ? 0.011 + 0.0011 * (r.max - r.min) : 0);
      const double lo = v.move == Move::Arc ? std::min(r.min, 0.0) : r.min, hi = v.move == Move::Arc ? std::max(r.max, 0.0) : r.max;
      if (at == 0 || (at >= lo - slack && at <= hi + slack)) continue;
      fuzz::fail("a point outside the bounds", fuzz::shown(program) + "\naxis " + kAxisLetters[a] + " at " +
                                                   std::to_string(at) + " line " + std::to_string(v.line) + "\n" +
                                                   summary(p));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Reading reading;
  reading.side = in.ConsumeBool() ? Side::Millimetres : Side::Increments;
  reading.whole = in.ConsumeBool() ? WholeNumbers::Millimetres : WholeNumbers::Increments;
  reading.places = in.ConsumeIntegralInRange(1, 4);
  const std::size_t piece = in.ConsumeIntegralInRange<std::size_t>(1, 64);
  const std::string program = in.ConsumeRemainingBytesAsString();
  const Path whole = read_path(program, reading);
  check_points(whole, program);
  const std::string expected = summary(whole);
  for (const unsigned workers : {0u, 2u}) {
    engine::TextPieces pieces(program, piece);
    const Path parts = read_path(pieces, reading, workers);
    if (summary(parts) != expected)
      fuzz::fail("pieces differ from the whole", fuzz::shown(program) + "\npiece " + std::to_string(piece) +
                                                     "\nwhole:  " + expected + "\npieces: " + summary(parts));
    check_points(parts, program);
  }
  return 0;
}
