// One piece of a program read line by line as a controller follows it.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/line_text.h"
#include "path/arc.h"
#include "path/piece.h"
#include "path/words.h"

namespace engine::path {
namespace {

constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5};

// What a G code does to the path.
enum class GKind { Motion, Plane, Inches, Metric, Absolute, Incremental, CycleOff, Cycle, Dwell, Harmless, Unknown };
GKind kind_of(unsigned g) {
  switch (g) {
    case 0: case 10: case 20: case 30: return GKind::Motion;
    case 170: case 180: case 190: return GKind::Plane;
    case 200: case 700: return GKind::Inches;
    case 210: case 710: return GKind::Metric;
    case 900: return GKind::Absolute;
    case 910: return GKind::Incremental;
    case 800: return GKind::CycleOff;
    case 730: case 740: case 760: case 810: case 820: case 830: case 840: case 850: case 860: case 870: case 880:
    case 890: return GKind::Cycle;
    case 40: return GKind::Dwell;
    // Exact stop, cutter and length compensation, work offsets, path
    // modes, feed and speed modes, the cycles' return levels: the
    // programmed path stays as written.
    case 90: case 150: case 400: case 410: case 420: case 430: case 440: case 490: case 540: case 541: case 550:
    case 560: case 570: case 580: case 590: case 610: case 640: case 940: case 950: case 960: case 970: case 980:
    case 990: return GKind::Harmless;
    default: return GKind::Unknown;
  }
}

std::string g_text(unsigned g) {
  std::string s = "G" + std::to_string(g / 10);
  if (g % 10 != 0) s += "." + std::to_string(g % 10);
  return s;
}

class PieceReader {
 public:
  PieceReader(const Reading& reading, const State& start, bool known, double tolerance, PieceReading& out)
      : reading_(reading), out_(out), known_(known), start_written_(start.written), tolerance_(tolerance),
        modal_(start.modal) {
    // A reading handed back keeps its vectors' room (PathBuilder's spares).
    std::vector<PieceVertex> vertices = std::move(out_.vertices);
    std::vector<Segment> segments = std::move(out_.segments);
    std::vector<NotFollowed> named = std::move(out_.named);
    vertices.clear(), segments.clear(), named.clear();
    out_ = PieceReading{};
    out_.vertices = std::move(vertices), out_.segments = std::move(segments), out_.named = std::move(named);
    out_.known_start = known;
    out_.tolerance = tolerance;
    out_.guess = start.modal;
    for (int a = 0; a < kAxes; ++a) at_[a] = known ? Coord{start.at[a], false, start.low[a]} : Coord{0, true};
  }

  // The line of text[begin, end), next: where the next line begins.
  void line(std::string_view text, std::size_t begin, std::size_t next, std::uint32_t number) {
    const Modal modal_before = modal_;
    const unsigned set_before = set_;
    const std::array<bool, kAxes> written_before = out_.written;
    follow(text, begin, number, modal_before, set_before, written_before);
    if (dry_ && diverged_ == 0) {
      out_.segments.back().end = next;
      dry_ = false;
    }
  }

  // The end of the whole text the lines are part of.
  void readable(const char* end) { readable_ = end; }

  void finish(std::size_t end, std::size_t lines) {
    if (dry_) out_.segments.back().end = end, out_.segments.back().to_end = true;
    out_.lines = lines;
    out_.end = at_;
    out_.end_modal = modal_;
    out_.set = set_;
  }

 private:
  void follow(std::string_view text, std::size_t begin, std::uint32_t number, const Modal& modal_before,
              unsigned set_before, const std::array<bool, kAxes>& written_before) {
    read_words(text, w_, readable_);
    if (!w_.ok) return unfollowed(number, w_.why, w_.text);
    bool motion_given = false, dwell = false, cycle_given = false;
    int unknown = -1;
    for (int i = 0; i < w_.gs; ++i) {
      const unsigned g = w_.g[i];
      switch (kind_of(g)) {
        case GKind::Motion: modal_.motion = static_cast<std::uint8_t>(g / 10), modal_.cycle = false;
          set(kReliedMotion | kReliedCycle), motion_given = true; break;
        case GKind::Plane: modal_.plane = static_cast<std::uint8_t>(g / 10), set(kReliedPlane); break;
        case GKind::Inches: modal_.inches = true, out_.inches = true, set(kReliedUnits); break;
        case GKind::Metric: modal_.inches = false, set(kReliedUnits); break;
        case GKind::Absolute: modal_.incremental = false, set(kReliedDistance); break;
        case GKind::Incremental: modal_.incremental = true, set(kReliedDistance); break;
        case GKind::CycleOff: modal_.cycle = false, set(kReliedCycle); break;
        case GKind::Cycle: modal_.cycle = true, set(kReliedCycle), cycle_given = true; break;
        case GKind::Dwell: dwell = true; break;
        case GKind::Harmless: break;
        case GKind::Unknown: if (unknown < 0) unknown = static_cast<int>(g); break;
      }
    }
    if (unknown >= 0) return unfollowed(number, Unfollowed::Code, g_text(static_cast<unsigned>(unknown)));
    if (cycle_given) return unfollowed(number, Unfollowed::Cycle, g_text(first_cycle()));
    if (w_.call) return unfollowed(number, Unfollowed::Call, "M");
    if (w_.axes == 0 || dwell) return;
    rely(kReliedCycle);
    if (modal_.cycle) return unfollowed(number, Unfollowed::Cycle, "hole");
    if (!motion_given) rely(kReliedMotion);
    rely(kReliedDistance | kReliedUnits);
    // Where an arc starts (only an arc needs it kept).
    std::array<Coord, kAxes>& from = arc_from_;
    if (modal_.motion >= 2) from = at_;
    const std::uint8_t open_before = diverged_;
    for (int a = 0; a < kAxes; ++a) {
      if ((w_.axes >> a & 1) == 0) continue;
      const double v = scale(w_.axis[a], a < 3);
      if (modal_.incremental) {
        const Exact sum = plus(at_[a].exact(), {v, 0});
        at_[a].v = sum.hi, at_[a].lo = sum.lo;
      } else {
        at_[a] = Coord{v, false};
        diverged_ &= static_cast<std::uint8_t>(~(1u << a));
      }
    }
    if (modal_.motion >= 2) {
      const Arc arc = this->arc(from, open_before, number);
      if (arc == Arc::Open) {
        at_ = from;
        return unfollowed(number, Unfollowed::Arc, modal_.motion == 2 ? "G2" : "G3");
      }
      if (arc == Arc::Unknown && !dry_) {
        out_.segments.push_back({begin, begin, number, out_.vertices.size(), from, modal_before, set_before,
                                 written_before, false});
        dry_ = true;
      }
      if (arc == Arc::Unknown) {
        int p, q, n;
        plane_axes(modal_.plane, p, q, n);
        diverged_ |= static_cast<std::uint8_t>(w_.axes | 1u << p | 1u << q);
      }
    }
    for (int a = 0; a < kAxes; ++a)
      if (w_.axes >> a & 1) out_.written[a] = true;
    if (dry_) return;
    if (modal_.motion < 2) vertex(at_, modal_.motion == 0 ? Move::Rapid : Move::Feed, number);
    end_point();
    ++out_.moves;
  }

  void set(unsigned bits) { set_ |= bits; }
  void rely(unsigned bits) { out_.relied |= bits & ~set_; }
  unsigned first_cycle() const {
    for (int i = 0; i < w_.gs; ++i)
      if (kind_of(w_.g[i]) == GKind::Cycle) return w_.g[i];
    return 0;
  }

  // A number in millimetres (A B C: in their own units, never inches).
  double scale(const Number& n, bool length) const {
    double v = n.value;
    if (reading_.side == Side::Increments || (!n.point && reading_.whole == WholeNumbers::Increments))
      v /= kPowers[reading_.places];
    return length && modal_.inches ? v * 25.4 : v;
  }

  void unfollowed(std::uint32_t number, Unfollowed why, std::string_view text) {
    if (dry_) return;  // counted when its segment is read again
    ++out_.not_followed;
    if (out_.named.size() < kMaxNamed) out_.named.push_back({number, why, std::string(text)});
  }

  // A value of the path on axis a: c, or c plus an offset from it.
  void bound(int a, const Coord& c) {
    if (c.rel) out_.relative[a].add(c.exact());
    else out_.absolute[a].add(c.v);
  }
  void bound(int a, const Coord& c, double offset) {
    const Exact v = plus(c.exact(), {offset, 0});
    if (c.rel) out_.relative[a].add(v);
    else out_.absolute[a].add(v.hi);
  }

  // The end of a move counts on the axes the program has written.
  void end_point() {
    for (int a = 0; a < kAxes; ++a) {
      if (out_.written[a] || (known_ && start_written_[a])) bound(a, at_[a]);
      else if (!known_) out_.start_point[a] = true;
    }
  }

  void vertex(const std::array<Coord, kAxes>& c, Move move, std::uint32_t number) {
    const double at[3] = {c[0].v, c[1].v, c[2].v};
    const auto rel = static_cast<std::uint8_t>((c[0].rel ? 1 : 0) | (c[1].rel ? 2 : 0) | (c[2].rel ? 4 : 0));
    vertex(at, rel, move, number);
  }
  void vertex(const double at[3], std::uint8_t rel, Move move, std::uint32_t number) {
    if (!out_.vertices.empty()) {
      const PieceVertex& last = out_.vertices.back();
      if (last.rel == rel && last.move == move && std::fabs(at[0] - last.at[0]) < tolerance_ &&
          std::fabs(at[1] - last.at[1]) < tolerance_ && std::fabs(at[2] - last.at[2]) < tolerance_)
        return;
    }
    out_.vertices.push_back({{at[0], at[1], at[2]}, rel, move, number});
  }

  // G2/G3 from `from` to at_: drawn, open (it does not close), or unknown
  // until the real start is known (its frames differ, or it starts where
  // a segment has left the position open).
  enum class Arc { Drawn, Open, Unknown };
  Arc arc(const std::array<Coord, kAxes>& from, std::uint8_t open, std::uint32_t number) {
    rely(kReliedPlane);
    ArcMove arc_move{};
    arc_move.plane = modal_.plane;
    arc_move.clockwise = modal_.motion == 2;
    arc_move.by_radius = w_.has_radius;
    arc_move.radius = w_.has_radius ? scale(w_.radius, true) : 0;
    for (int k = 0; k < 3; ++k) arc_move.offset[k] = w_.offsets >> k & 1 ? scale(w_.offset[k], true) : 0;
    arc_move.line = number;
    int p, q, n;
    plane_axes(arc_move.plane, p, q, n);
    bool same = (open & 7) == 0;
    for (int i = 0; i < 3; ++i) same = same && from[i].rel == at_[i].rel;
    if (!same) return Arc::Unknown;
    const double f[3] = {from[0].v, from[1].v, from[2].v}, t[3] = {at_[0].v, at_[1].v, at_[2].v};
    for (int i = 0; i < 3; ++i)
      arc_move.delta[i] = modal_.incremental && (w_.axes >> i & 1) ? scale(w_.axis[i], true)
                                                                    : plus(at_[i].exact(), minus(from[i].exact())).hi;
    if (dry_) {
      double cp, cq;
      if (!arc_centre(arc_move, cp, cq)) return Arc::Open;
      out_.written[p] = out_.written[q] = true;
      return Arc::Drawn;
    }
    std::array<Range, 3> extremes;
    const auto rel = static_cast<std::uint8_t>((from[0].rel ? 1 : 0) | (from[1].rel ? 2 : 0) | (from[2].rel ? 4 : 0));
    if (!trace_arc(f, t, arc_move, tolerance_, extremes, [&](const double* at) { vertex(at, rel, Move::Arc, number); }))
      return Arc::Open;
    // The extremes from the start, added to it exactly: the least and the
    // greatest stay the least and the greatest.
    for (const int a : {p, q})
      if (!extremes[a].empty()) bound(a, from[a], extremes[a].min), bound(a, from[a], extremes[a].max);
    out_.written[p] = out_.written[q] = true;
    return Arc::Drawn;
  }

  const Reading& reading_;
  PieceReading& out_;
  const bool known_;
  const std::array<bool, kAxes> start_written_;
  const double tolerance_;
  Modal modal_;
  unsigned set_ = 0;
  std::array<Coord, kAxes> at_;
  std::array<Coord, kAxes> arc_from_;
  Words w_;
  const char* readable_ = nullptr;
  bool dry_ = false;           // inside a segment
  std::uint8_t diverged_ = 0;  // the axes the segment has left open (bit per axis)
};

// Where the line from at ends: its first CR or LF, or the text's end. A
// line is some tens of bytes: sixteen of them are looked at at once, where
// two memchr calls a line (CR and LF) cost more than the line's words.
std::size_t line_end(std::string_view text, std::size_t at) {
  const char* const s = text.data();
  const std::size_t n = text.size();
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  for (; n - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
    const int hits = _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)));
    if (hits != 0) return at + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(hits)));
  }
#endif
  while (at < n && s[at] != '\r' && s[at] != '\n') ++at;
  return at;
}

}  // namespace

void read_piece(std::string_view text, const Reading& reading, const State& start, bool known_start,
                double tolerance, PieceReading& out) {
  text = text.substr(0, text_length(text));
  PieceReader reader(reading, start, known_start, tolerance, out);
  reader.readable(text.data() + text.size());
  std::uint32_t number = 0;
  std::size_t at = 0;
  const std::size_t n = text.size();
  while (at < n) {
    const std::size_t end = line_end(text, at);
    const std::size_t next = end < n ? end + line_end_length(text, end) : end;
    reader.line(text.substr(at, end - at), at, next, ++number);
    at = next;
  }
  reader.finish(text.size(), number);
}

}  // namespace engine::path
