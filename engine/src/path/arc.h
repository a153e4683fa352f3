// Arc geometry: the centre from I J K (incremental, from the start) or from
// R (positive: at most half a circle; negative: more), the sweep in the
// plane's direction (G17 XY, G18 ZX, G19 YZ; G2 clockwise seen from the
// plane's normal), a full circle when the end is the start, the third axis
// moving along (a helix). The radius goes from the start's to the end's,
// as controllers that take an end off the circle by a little do. on_point
// is called for each chord end, the arc's end last.
//
// All of it is computed in the arc's own frame, from its start, out of the
// end's offset from the start (ArcMove::delta); the start is added to each
// point last, and the extremes are given from the start (the reader adds
// them to it exactly). The whole text knows where an arc starts; a piece
// may know it only as an offset from its own unknown start. A far centre
// (an R of 10^11 mm) or a start far out (10^12 mm) would round the centre
// differently in the two frames, and an extreme taken as centre plus
// radius would keep that rounding (nanometres); from the start, both
// readings compute the same offsets bit for bit.
#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "path/piece.h"

namespace engine::path {

// The plane's first, second and normal axis (X=0, Y=1, Z=2).
inline void plane_axes(std::uint8_t plane, int& p, int& q, int& n) {
  if (plane == 18) p = 2, q = 0, n = 1;
  else if (plane == 19) p = 1, q = 2, n = 0;
  else p = 0, q = 1, n = 2;
}

// The length of (x, y); std::hypot guards against overflow that distances
// in millimetres never reach, at many times the cost.
inline double distance(double x, double y) { return std::sqrt(x * x + y * y); }

// Whether an arc closes is decided on lengths snapped to 1e-9 mm: a piece
// read from an unknown start computes them from other sums than the whole
// text does, which may differ in the last bit, and a decision taken right
// at its bound must come out the same either way.
inline double snapped(double mm) { return std::round(mm * 1e9) / 1e9; }

// The centre of an arc in its plane, from its start; false when the arc
// does not close: an R too short for its chord (beyond the rounding of its
// digits), an R arc back to its own start, or a centre whose distance to
// the end differs from its distance to the start by more than 0.01 mm and
// 0.1 %, which a controller refuses.
inline bool arc_centre(const ArcMove& arc, double& cp, double& cq) {
  int p, q, n;
  plane_axes(arc.plane, p, q, n);
  const double dp = arc.delta[p], dq = arc.delta[q];
  if (arc.by_radius) {
    const double chord = std::sqrt(dp * dp + dq * dq), r = std::fabs(arc.radius);
    if (snapped(chord) == 0 || r == 0) return false;
    const double h2 = r * r - chord * chord / 4;
    if (h2 < 0 && snapped(chord / 2 - r) > 1e-3) return false;
    const double h = std::sqrt(std::max(h2, 0.0));
    // The centre lies left of the chord for a short counter-clockwise arc.
    double side = arc.clockwise ? -1 : 1;
    if (arc.radius < 0) side = -side;
    cp = dp / 2 - side * h * dq / chord;
    cq = dq / 2 + side * h * dp / chord;
    return true;
  }
  cp = arc.offset[p];
  cq = arc.offset[q];
  const double r0 = distance(cp, cq), r1 = distance(dp - cp, dq - cq);
  const double off = snapped(std::fabs(r1 - r0));
  return !(off > 0.01 && off > snapped(0.001 * r0));
}

template <class OnPoint>
bool trace_arc(const double from[3], const double to[3], const ArcMove& arc, double tolerance,
               std::array<Range, 3>& extremes, OnPoint&& on_point) {
  // from and to: the start and the end in the frame the points are wanted in.
  constexpr double kTwoPi = 2 * std::numbers::pi;
  int p, q, n;
  plane_axes(arc.plane, p, q, n);
  double cp, cq;  // from the start
  if (!arc_centre(arc, cp, cq)) return false;
  const double dp = arc.delta[p], dq = arc.delta[q];
  const bool closed = snapped(dp) == 0 && snapped(dq) == 0;
  const double r0 = distance(cp, cq), r1 = distance(dp - cp, dq - cq);
  // 0 - c, not -c: a centre on the start's line gives +0 as the start's
  // own difference would, not -0 (half a turn to atan2).
  const double a0 = std::atan2(0.0 - cq, 0.0 - cp), a1 = std::atan2(dq - cq, dp - cp);
  double sweep = arc.clockwise ? a0 - a1 : a1 - a0;
  if (closed) {
    sweep = kTwoPi;
  } else {
    while (sweep <= 0) sweep += kTwoPi;
    while (sweep > kTwoPi) sweep -= kTwoPi;
  }
  const double dir = arc.clockwise ? -1 : 1;
  // The extremes: where the arc crosses a quarter of the circle; on a
  // spiral (the end's radius not the start's) each axis turns a little
  // after it, where tan(shift) is the radius' growth per radian over the
  // radius.
  const double rate = (r1 - r0) / sweep;  // radius per radian along the arc
  auto extreme_at = [&](double along) {
    if (along < 0 || along > sweep) return;
    const double angle = a0 + dir * along, r = r0 + rate * along;
    extremes[p].add(cp + r * std::cos(angle));
    extremes[q].add(cq + r * std::sin(angle));
  };
  const double first = std::ceil((dir > 0 ? a0 : -a0) / (std::numbers::pi / 2)) - 1;
  for (double k = first;; k += 1) {
    const double along = k * (std::numbers::pi / 2) - (dir > 0 ? a0 : -a0);
    if (along > sweep + std::numbers::pi / 2) break;
    extreme_at(along);
    const double r = r0 + rate * std::clamp(along, 0.0, sweep);
    // Either side: a point of the arc only ever adds a point of the path.
    if (rate != 0 && r > 0) extreme_at(along + std::atan(rate / r)), extreme_at(along - std::atan(rate / r));
  }
  // Chords no farther than the tolerance from the circle, at most 64. The
  // angle of a chord whose middle is tolerance from the circle, from
  // 1 - cos(step / 2) = tolerance / r by the half-angle form: the form by
  // acos loses it once tolerance / r is below the double's precision, and a
  // radius of 10^13 mm would be drawn by 64 points of the centre's rounding.
  const double rmax = std::max(r0, r1);
  int steps = 64;
  if (rmax > tolerance && tolerance > 0) {
    const double step = 4 * std::asin(std::sqrt(tolerance / (2 * rmax)));
    steps = static_cast<int>(std::clamp(std::ceil(sweep / step), 1.0, 64.0));
  }
  for (int i = 1; i < steps; ++i) {
    const double t = static_cast<double>(i) / steps, angle = a0 + dir * sweep * t, r = r0 + (r1 - r0) * t;
    double at[3];
    at[p] = from[p] + (cp + r * std::cos(angle));
    at[q] = from[q] + (cq + r * std::sin(angle));
    at[n] = from[n] + arc.delta[n] * t;
    on_point(at);
  }
  on_point(to);
  return true;
}

}  // namespace engine::path
