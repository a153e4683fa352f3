// The toolpath of a program as a controller reads it: the moves G0 G1 G2 G3
// (modal), the planes G17 G18 G19, G90 G91, G20 G21, from the origin, each
// side of a conversion in its own units and drawn in millimetres. What it
// gives: the bounds of every axis, the lines it could not follow, and a
// decimated polyline for drawing. Plain C++, no Qt.
//
// A long program is read in pieces side by side (the pieces of a conversion
// run, run.h). A piece's path depends on the state at its start, which is
// known only once the pieces before it are read; so each piece is read from
// a start of unknown position (every coordinate kept as "the start's plus
// so much" until the piece writes it absolutely) and from the modal state
// the pieces read so far ended in, remembering which modal states it relied
// on before it set them itself. In order, PathBuilder::add then moves the
// piece onto the real start; a piece that relied on a modal state it
// guessed wrong is read once more from the real start (a program that
// switches G90/G91, units or plane between pieces). Arcs that begin before
// the piece has written their axes wait for the real start too.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class PieceSource;
}

namespace engine::path {

enum Axis : int { X, Y, Z, A, B, C };
inline constexpr int kAxes = 6;
inline constexpr char kAxisLetters[] = "XYZABC";

// How the numbers of one side are read. The micrometre side counts
// increments: every number is divided by the factor (10^places). On the
// millimetre side a number with a point is in millimetres; a whole number
// without one is read by the controller's setting: as increments (the
// standard reading of increment controllers: "X2" is 2 um) or as
// millimetres (the calculator reading).
enum class Side { Increments, Millimetres };
enum class WholeNumbers { Increments, Millimetres };
struct Reading {
  Side side = Side::Increments;
  WholeNumbers whole = WholeNumbers::Increments;
  int places = 3;
};

struct Range {
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();
  bool empty() const { return min > max; }
  void add(double v) {
    if (v < min) min = v;
    if (v > max) max = v;
  }
  void add(const Range& r) {
    if (r.empty()) return;
    add(r.min);
    add(r.max);
  }
};

// Why a line is not followed.
enum class Unfollowed : std::uint8_t {
  MacroVariable,   // "#100"
  Expression,      // "[", "=", a number it cannot read
  Word,            // a letter with no number behind it ("IF", "GOTO")
  Call,            // a subprogram or macro call (M98, M99, G65)
  Cycle,           // a canned cycle, and the holes it drills
  Code,            // a G code whose move it does not know (G28, G92)
  Arc,             // an arc that does not close (radius too short, R to its own start)
  Number,          // a number of 10^15 or more, which no controller takes
};
const char* describe(Unfollowed why);

struct NotFollowed {
  std::size_t line;  // from 1
  Unfollowed why;
  std::string text;  // the word it stopped at, at most 16 bytes of ASCII
};

// Over the end points of the moves and the extremes of the arcs, in
// millimetres (A B C in their own units); an axis counts from the first
// move after the program writes it, so the origin it starts from is no
// point. An axis the program never writes is empty.
struct Bounds {
  std::array<Range, kAxes> axes;
  std::size_t moves = 0;
  std::size_t not_followed = 0;
  bool inches = false;  // G20/G70 seen: those numbers were inches, drawn x25.4
};

enum class Move : std::uint8_t { Start, Rapid, Feed, Arc };
// A point of the drawing: X Y Z in millimetres, how it was reached, and the
// line of the move that reached it (from 1; 0 for the start).
struct Vertex {
  float at[3];
  Move move;
  std::size_t line;
};

struct Path {
  Bounds bounds;
  // From the origin on, decimated: a point closer than tolerance on every
  // axis to the last one kept, and reached the same way, is left out, so
  // the drawing is within tolerance of every move. The tolerance doubles
  // whenever more than kMaxVertices would be kept, up to a thousandth of
  // the drawing's extent (thinned); past that the points are sampled.
  std::vector<Vertex> vertices;
  double tolerance = 0;
  bool sampled = false;  // the drawing keeps every k-th point: it is a sketch
  std::vector<NotFollowed> not_followed;  // the first kMaxNamed of them
};
inline constexpr std::size_t kMaxVertices = std::size_t{1} << 18;
inline constexpr std::size_t kMaxNamed = 1000;
inline constexpr double kFinestTolerance = 0.0005;  // mm

// The whole text read in one piece from the origin: the reference of the
// reading in pieces. The text ends at its first NUL.
Path read_path(std::string_view text, const Reading& reading);

// The modal state and where a piece starts.
struct Modal {
  std::uint8_t motion = 0;  // 0 1 2 3
  std::uint8_t plane = 17;  // 17 18 19
  bool incremental = false;
  bool inches = false;
  bool cycle = false;  // a canned cycle is in effect: its positions are not followed
  bool operator==(const Modal&) const = default;
};
struct State {
  Modal modal;
  std::array<double, kAxes> at{};
  std::array<double, kAxes> low{};  // what at leaves out of the exact sum that led to it (path/piece.h)
  std::array<bool, kAxes> written{};
};

struct PieceReading;  // toolpath_piece.h
struct PieceReadingDeleter {
  void operator()(PieceReading* p) const;
};
using PieceReadingPtr = std::unique_ptr<PieceReading, PieceReadingDeleter>;

// A path read in pieces: read() on any thread, add() in the pieces' order.
class PathBuilder {
 public:
  explicit PathBuilder(const Reading& reading);
  // Reads one piece (whole lines) from the start it does not know yet.
  PieceReadingPtr read(std::string_view piece) const;
  // Puts the next piece onto the path; piece is the text read() was given.
  void add(PieceReadingPtr reading, std::string_view piece);
  // The path; the builder is done with.
  Path finish();

 private:
  void append(const Vertex& v);
  void keep(const Vertex& v);
  void put(const PieceReading& r, std::size_t from, std::size_t to, const State& start);
  void take(const PieceReading& r, const State& start, std::size_t line, std::vector<NotFollowed>& named);
  Reading reading_;
  State state_;
  Path path_;
  std::size_t lines_ = 0;
  mutable std::mutex guess_mutex_;
  Modal guess_;                  // the modal state the pieces read so far end in
  mutable std::vector<PieceReadingPtr> spare_;  // readings handed back, their room kept
  std::atomic<double> tolerance_{kFinestTolerance};
  std::size_t stride_ = 1, skipped_ = 0;  // once sampled: every stride-th point
};

// Reads the path of the text a source hands out, its pieces read on up to
// workers threads (none: on the caller's) and put together in order.
Path read_path(PieceSource& source, const Reading& reading, unsigned workers);

// Source and result side by side, axis by axis: marked where an axis is on
// one side only, or where its minimum or maximum differs by more than 1 um;
// ratio: the result's over the source's at the end that differs (the one
// that differs most, as a factor either way; 1 where none differs, 0 when
// the axis is on one side only or the source's value there is 0).
struct AxisComparison {
  bool source = false, result = false;
  bool differs = false;
  double ratio = 0;
};
std::array<AxisComparison, kAxes> compare(const Bounds& source, const Bounds& result);

}  // namespace engine::path

namespace engine::path {
// A bound as it is shown: millimetres to 1 nm, without trailing zeros
// ("12.345", "-0.5", "40").
std::string mm_text(double v);
// A ratio of compare() as it is shown: six significant digits, as "%.6g"
// prints them ("0.001", "1000", "2.54"), whatever the locale's mark.
std::string ratio_text(double r);
}  // namespace engine::path

namespace engine::path {
// vertices thinned by the same rule as the path's drawing to at most max:
// the tolerance doubles (from the path's, ending at the one used) up to a
// thousandth of the drawing's extent; when that still leaves too many,
// every k-th point is kept, and *sampled is set.
std::vector<Vertex> thinned(const std::vector<Vertex>& vertices, std::size_t max, double& tolerance,
                            bool* sampled = nullptr);
}  // namespace engine::path
