// --plot: the source's and the result's toolpaths drawn over each other in
// one self-contained SVG, XY (XZ for a program without Y), in millimetres,
// rapids dashed; each side thinned to a number of points that keeps the
// file near 1 MB whatever the program's length. The bounds as --report=json
// tells them stand in its <desc>, and each side's group names its
// tolerance, so that a reader can check the drawing against them.
#include <algorithm>
#include <charconv>
#include <string>

#include "path_pass.h"

namespace umconv {
namespace {

using engine::path::Move;
using engine::path::Path;
using engine::path::Vertex;

constexpr std::size_t kPointsPerSide = 30000;  // about 16 bytes each

// To 0.1 um, without trailing zeros; std::to_chars rounds as "%.4f" does
// (exactly), in a tenth of its time, and no locale's decimal mark reaches it.
std::string number(double v) {
  char buffer[352];  // the longest double in fixed notation with 4 decimals
  const std::to_chars_result r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 4);
  std::string s(buffer, r.ptr);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s == "-0" ? "0" : s;
}

// One side: polylines, a new one wherever rapid and cutting moves change,
// each from the point the last one ended at.
std::string side_svg(const char* id, const char* colour, const Path& p, int across, int up) {
  double tolerance = p.tolerance;
  bool sampled = p.sampled;
  const std::vector<Vertex> vs = engine::path::thinned(p.vertices, kPointsPerSide, tolerance, &sampled);
  std::string s = std::string("<g id=\"") + id + "\" stroke=\"" + colour + "\" data-tolerance=\"" + number(tolerance) +
                  "\"" + (sampled ? " data-sampled=\"true\"" : "") + ">\n";
  for (std::size_t i = 1; i < vs.size();) {
    const bool rapid = vs[i].move == Move::Rapid;
    s += std::string("<polyline") + (rapid ? " stroke-dasharray=\"4 3\"" : "") + " points=\"";
    s += number(vs[i - 1].at[across]) + "," + number(vs[i - 1].at[up]);
    for (; i < vs.size() && (vs[i].move == Move::Rapid) == rapid; ++i)
      s += " " + number(vs[i].at[across]) + "," + number(vs[i].at[up]);
    s += "\"/>\n";
  }
  return s + "</g>\n";
}

}  // namespace

std::string plot_svg(const FileBounds& b) {
  using engine::path::Y;
  using engine::path::Z;
  // XY, or XZ when the program moves in X and Z only (a lathe's).
  const bool xz = b.source.bounds.axes[Y].empty() && b.result.bounds.axes[Y].empty() &&
                  !(b.source.bounds.axes[Z].empty() && b.result.bounds.axes[Z].empty());
  const int across = 0, up = xz ? 2 : 1;
  double lo[2] = {0, 0}, hi[2] = {0, 0};
  for (const Path* p : {&b.source, &b.result})
    for (const Vertex& v : p->vertices)
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], static_cast<double>(v.at[k == 0 ? across : up]));
        hi[k] = std::max(hi[k], static_cast<double>(v.at[k == 0 ? across : up]));
      }
  const double margin = std::max({hi[0] - lo[0], hi[1] - lo[1], 1.0}) * 0.02;
  const double w = hi[0] - lo[0] + 2 * margin, h = hi[1] - lo[1] + 2 * margin;
  std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // y grows downwards in SVG: the drawing is turned over, its view box
  // given in the turned coordinates.
  s += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1000\" height=\"" + number(1000 * h / w) + "\" viewBox=\"" +
       number(lo[0] - margin) + " " + number(-hi[1] - margin) + " " + number(w) + " " + number(h) + "\">\n";
  s += "<title>" + std::string(xz ? "XZ" : "XY") + ": source (blue) and result (red)</title>\n";
  std::string desc = bounds_json(b);
  std::string escaped;
  for (const char c : desc) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
  s += "<desc id=\"bounds\">" + escaped + "</desc>\n";
  s += "<g transform=\"scale(1,-1)\" fill=\"none\" stroke-width=\"1\" vector-effect=\"non-scaling-stroke\" "
       "style=\"vector-effect:non-scaling-stroke\">\n";
  s += side_svg("source", "#1f5fbf", b.source, across, up);
  s += side_svg("result", "#d0302a", b.result, across, up);
  return s + "</g>\n</svg>\n";
}

}  // namespace umconv
