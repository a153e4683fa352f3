// What one piece of a program gives, read from a start it may not know:
// a coordinate is either absolute or the start's plus an offset (rel), and
// the ranges, points and end state keep that apart until PathBuilder::add
// puts the piece onto its real start.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/toolpath.h"

namespace engine::path {

// A sum kept exactly in two doubles: hi the double nearest it, lo what hi
// leaves out (double-double arithmetic). Under G91 a piece adds the
// increments to a start it does not know and the start after them, the
// whole text adds them to the start it knows one by one: summed in doubles
// the two orders round apart (by 0.2 um at 10^12 mm), kept exactly both
// come to the same sum and so to the same double.
struct Exact {
  double hi = 0, lo = 0;
};
inline Exact normalized(double s, double e) {
  const double hi = s + e;
  return {hi, e - (hi - s)};
}
inline Exact plus(const Exact& a, const Exact& b) {
  // Knuth's two-sum: s + e is a.hi + b.hi exactly.
  const double s = a.hi + b.hi, bb = s - a.hi;
  const double e = (a.hi - (s - bb)) + (b.hi - bb);
  return normalized(s, e + (a.lo + b.lo));
}
inline Exact minus(const Exact& a) { return {-a.hi, -a.lo}; }
inline bool below(const Exact& a, const Exact& b) { return a.hi < b.hi || (a.hi == b.hi && a.lo < b.lo); }

// The least and the greatest of exact sums.
struct ExactRange {
  Exact min{std::numeric_limits<double>::infinity(), 0}, max{-std::numeric_limits<double>::infinity(), 0};
  bool empty() const { return min.hi > max.hi; }
  void add(const Exact& v) {
    if (below(v, min)) min = v;
    if (below(max, v)) max = v;
  }
};

struct Coord {
  double v = 0;
  bool rel = false;  // the piece's start on this axis plus v
  double lo = 0;     // what v leaves out of the exact sum (Exact::lo)
  Exact exact() const { return {v, lo}; }
};

// The modal states a piece used before it set them itself.
enum : unsigned { kReliedMotion = 1, kReliedPlane = 2, kReliedDistance = 4, kReliedUnits = 8, kReliedCycle = 16 };

// A point of the piece's drawing, X Y Z with rel marks (bit per axis).
struct PieceVertex {
  double at[3];
  std::uint8_t rel;
  Move move;
  std::uint32_t line;  // within the piece, from 1
};

// An arc and its geometry inputs, in millimetres.
struct ArcMove {
  // X Y Z: the end from the start. Under G91 the line's own increments, not
  // the difference of two sums that a start far out has rounded; else the
  // end less the start, both absolute or both offsets from one start.
  double delta[3];
  std::uint8_t plane;    // 17 18 19
  bool clockwise;
  bool by_radius;
  double radius;     // R (negative: more than half a circle)
  double offset[3];  // I J K
  std::uint32_t line;
};

// Lines whose path needs the real start: from an arc met before the piece
// wrote its axes (whether it closes, and so where the machine stands after
// it, depends on the start) up to the line after which every axis it could
// have left in either place is written again. Read again in add() from the
// real start; the piece's own reading passes over them without drawing or
// counting, and goes on from where they end, the same in either case.
struct Segment {
  std::size_t begin, end;  // bytes of the piece
  std::uint32_t line;      // the first one's, within the piece
  std::size_t before;      // its points go before vertices[before]
  std::array<Coord, kAxes> at;  // the state at its start
  Modal modal;
  unsigned set;  // the modal states the piece had set by then
  std::array<bool, kAxes> written;
  bool to_end;  // it runs to the piece's end: the piece ends where it does
};

struct PieceReading {
  bool known_start = false;
  double tolerance = 0;  // the decimation its points were read with
  Modal guess;          // the modal state the piece was read from
  unsigned relied = 0;  // kRelied* bits
  unsigned set = 0;     // the modal states the piece set (kRelied* bits)
  std::array<Range, kAxes> absolute;
  std::array<ExactRange, kAxes> relative;  // offsets from the start
  // A move ended while the axis was not yet written in the piece: its value
  // there is the start's, which counts when the program wrote it before.
  std::array<bool, kAxes> start_point{};
  std::array<bool, kAxes> written{};  // in this piece
  Modal end_modal;
  std::array<Coord, kAxes> end;
  std::vector<PieceVertex> vertices;
  std::vector<Segment> segments;
  std::size_t lines = 0, moves = 0, not_followed = 0;
  std::vector<NotFollowed> named;  // lines within the piece
  bool inches = false;
};

// Reads whole lines of text. With known_start, from start as it is (every
// coordinate absolute); otherwise from start.modal as a guess and an
// unknown position. tolerance: the decimation of the piece's points.
void read_piece(std::string_view text, const Reading& reading, const State& start, bool known_start,
                double tolerance, PieceReading& out);

// arc.h: the points and the plane extremes of an arc from its start and
// its ArcMove, the same in whichever frame the start is known.

}  // namespace engine::path
