// The pieces put together in order: each moved onto the real start, read
// again where it relied on a modal state it guessed wrong, and its points
// decimated into the path's drawing.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <stdexcept>
#include <thread>

#include "engine/run.h"
#include "path/arc.h"
#include "path/piece.h"

namespace engine::path {

void PieceReadingDeleter::operator()(PieceReading* p) const { delete p; }

namespace {

// Whether the start a piece was read from agrees with the real one
// wherever the piece relied on it.
bool agrees(const PieceReading& r, const Modal& real) {
  const Modal& g = r.guess;
  return (!(r.relied & kReliedMotion) || g.motion == real.motion) &&
         (!(r.relied & kReliedPlane) || g.plane == real.plane) &&
         (!(r.relied & kReliedDistance) || g.incremental == real.incremental) &&
         (!(r.relied & kReliedUnits) || g.inches == real.inches) &&
         (!(r.relied & kReliedCycle) || g.cycle == real.cycle);
}

// The modal state a piece came to: what it set, and the start's elsewhere.
Modal after(const Modal& real, unsigned set, const Modal& piece) {
  Modal m = real;
  if (set & kReliedMotion) m.motion = piece.motion;
  if (set & kReliedPlane) m.plane = piece.plane;
  if (set & kReliedDistance) m.incremental = piece.incremental;
  if (set & kReliedUnits) m.inches = piece.inches;
  if (set & kReliedCycle) m.cycle = piece.cycle;
  return m;
}

bool close_to(const Vertex& a, const Vertex& b, double tolerance) {
  return a.move == b.move && std::fabs(a.at[0] - b.at[0]) < tolerance && std::fabs(a.at[1] - b.at[1]) < tolerance &&
         std::fabs(a.at[2] - b.at[2]) < tolerance;
}

}  // namespace

const char* describe(Unfollowed why) {
  switch (why) {
    case Unfollowed::MacroVariable: return "macro variable";
    case Unfollowed::Expression: return "expression";
    case Unfollowed::Word: return "word";
    case Unfollowed::Call: return "subprogram call";
    case Unfollowed::Cycle: return "cycle";
    case Unfollowed::Code: return "G code";
    case Unfollowed::Arc: return "arc that does not close";
    case Unfollowed::Number: return "number too large";
  }
  return "";
}

PathBuilder::PathBuilder(const Reading& reading) : reading_(reading) {
  path_.tolerance = kFinestTolerance;
  path_.vertices.push_back({{0, 0, 0}, Move::Start, 0});
}

PieceReadingPtr PathBuilder::read(std::string_view piece) const {
  State start;
  PieceReadingPtr r;
  {
    std::lock_guard lock(guess_mutex_);
    start.modal = guess_;
    if (!spare_.empty()) {
      r = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  if (!r) r.reset(new PieceReading);
  read_piece(piece, reading_, start, false, tolerance_.load(std::memory_order_relaxed), *r);
  return r;
}

void PathBuilder::append(const Vertex& v) {
  if (path_.vertices.size() > 1 && close_to(v, path_.vertices.back(), path_.tolerance)) return;
  if (path_.sampled && ++skipped_ < stride_) return;
  skipped_ = 0;
  keep(v);
}

void PathBuilder::keep(const Vertex& v) {
  std::vector<Vertex>& vs = path_.vertices;
  vs.push_back(v);
  if (vs.size() <= kMaxVertices) return;
  if (path_.sampled) {
    // Sampled already: every other point kept, and from now on every
    // stride-th, so that the whole path stays sampled alike.
    std::size_t kept = 1;
    for (std::size_t i = 2; i < vs.size(); i += 2) vs[kept++] = vs[i];
    vs.resize(kept);
    stride_ *= 2;
    return;
  }
  // Too many to draw: the tolerance doubles until half of them are left.
  const std::size_t before = vs.size();
  vs = thinned(vs, kMaxVertices / 2, path_.tolerance, &path_.sampled);
  if (path_.sampled) stride_ = (before + kMaxVertices / 2 - 2) / (kMaxVertices / 2 - 1);
  tolerance_.store(path_.tolerance, std::memory_order_relaxed);
}

// The piece's points [from, to) placed on its start. A piece read with the
// path's tolerance has left out every point close to the one before it;
// once the path is sampled, only every stride-th of those is looked at, so
// that a long program costs its drawing no more than the points it keeps.
void PathBuilder::put(const PieceReading& r, std::size_t from, std::size_t to, const State& start) {
  auto placed = [&](std::size_t i) {
    const PieceVertex& v = r.vertices[i];
    float at[3];
    for (int a = 0; a < 3; ++a) at[a] = static_cast<float>(v.rel >> a & 1 ? start.at[a] + v.at[a] : v.at[a]);
    return Vertex{{at[0], at[1], at[2]}, v.move, lines_ + v.line};
  };
  std::size_t i = from;
  while (i < to && !(path_.sampled && r.tolerance == path_.tolerance)) append(placed(i++));
  while (to - i >= stride_ - skipped_) {
    i += stride_ - skipped_;
    skipped_ = 0;
    const Vertex v = placed(i - 1);
    if (!close_to(v, path_.vertices.back(), path_.tolerance)) keep(v);
  }
  skipped_ += to - i;
}

void PathBuilder::add(PieceReadingPtr reading, std::string_view piece) {
  if (!reading->known_start && !agrees(*reading, state_.modal)) {
    reading.reset(new PieceReading);
    read_piece(piece, reading_, state_, true, path_.tolerance, *reading);
  }
  const PieceReading& r = *reading;
  const State start = state_;
  auto placed = [&](const Coord& c, int a) { return c.rel ? plus({start.at[a], start.low[a]}, c.exact()) : c.exact(); };
  std::vector<NotFollowed> named;
  take(r, start, 0, named);
  std::size_t s = 0;
  State end{after(start.modal, r.set, r.end_modal), {}, {}};
  for (int a = 0; a < kAxes; ++a) {
    const Exact at = placed(r.end[a], a);
    end.at[a] = at.hi, end.low[a] = at.lo;
    end.written[a] = start.written[a] || r.written[a];
  }
  // The points, with the segments' read again from the real start.
  auto put_segment = [&](const Segment& g) {
    State from{after(start.modal, g.set, g.modal), {}, {}};
    for (int a = 0; a < kAxes; ++a) {
      const Exact at = placed(g.at[a], a);
      from.at[a] = at.hi, from.low[a] = at.lo;
      from.written[a] = start.written[a] || g.written[a];
    }
    PieceReading again;
    read_piece(piece.substr(g.begin, g.end - g.begin), reading_, from, true, path_.tolerance, again);
    take(again, from, g.line - 1, named);
    for (const PieceVertex& v : again.vertices) append({{static_cast<float>(v.at[0]), static_cast<float>(v.at[1]),
                                                         static_cast<float>(v.at[2])}, v.move, lines_ + g.line - 1 + v.line});
    if (!g.to_end) return;
    end.modal = again.end_modal;
    for (int a = 0; a < kAxes; ++a) {
      end.at[a] = again.end[a].v, end.low[a] = again.end[a].lo;
      end.written[a] = from.written[a] || again.written[a];
    }
  };
  std::size_t done = 0;
  for (; s < r.segments.size(); ++s) {
    put(r, done, r.segments[s].before, start);
    done = r.segments[s].before;
    put_segment(r.segments[s]);
  }
  put(r, done, r.vertices.size(), start);
  std::stable_sort(named.begin(), named.end(), [](const NotFollowed& x, const NotFollowed& y) { return x.line < y.line; });
  for (NotFollowed& n : named) {
    if (path_.not_followed.size() >= kMaxNamed) break;
    path_.not_followed.push_back(std::move(n));
  }
  state_ = end;
  lines_ += r.lines;
  std::lock_guard lock(guess_mutex_);
  guess_ = state_.modal;
  // Kept for a later piece: allocating its room afresh, page by page, on
  // every worker at once costs more than reading it.
  if (spare_.size() < 64) spare_.push_back(std::move(reading));
}

// What a reading adds to the bounds and counts, its lines from line + 1.
void PathBuilder::take(const PieceReading& r, const State& start, std::size_t line, std::vector<NotFollowed>& named) {
  Bounds& b = path_.bounds;
  for (int a = 0; a < kAxes; ++a) {
    b.axes[a].add(r.absolute[a]);
    if (!r.relative[a].empty()) {
      b.axes[a].add(plus({start.at[a], start.low[a]}, r.relative[a].min).hi);
      b.axes[a].add(plus({start.at[a], start.low[a]}, r.relative[a].max).hi);
    }
    if (r.start_point[a] && start.written[a]) b.axes[a].add(start.at[a]);
  }
  b.moves += r.moves;
  b.not_followed += r.not_followed;
  b.inches = b.inches || r.inches;
  if (path_.not_followed.size() >= kMaxNamed) return;  // every line it names is told already
  for (const NotFollowed& n : r.named) named.push_back({lines_ + line + n.line, n.why, n.text});
}

Path PathBuilder::finish() { return std::move(path_); }

std::vector<Vertex> thinned(const std::vector<Vertex>& vertices, std::size_t max, double& tolerance, bool* sampled) {
  std::vector<Vertex> vs = vertices;
  max = std::max<std::size_t>(max, 2);
  if (vs.size() <= max) return vs;
  // The tolerance grows up to a thousandth of the drawing's extent: past
  // that a program of long moves (every one farther than it from the last)
  // would shrink to a few points.
  double extent = 0;
  for (int a = 0; a < 3; ++a) {
    const auto [lo, hi] = std::minmax_element(vs.begin(), vs.end(), [a](const Vertex& p, const Vertex& q) {
      return p.at[a] < q.at[a];
    });
    extent = std::max(extent, static_cast<double>(hi->at[a] - lo->at[a]));
  }
  while (vs.size() > max && tolerance * 2 <= std::max(extent / 1000, kFinestTolerance)) {
    tolerance *= 2;
    std::size_t kept = 1;
    for (std::size_t i = 1; i < vs.size(); ++i)
      if (kept == 1 || !close_to(vs[i], vs[kept - 1], tolerance)) vs[kept++] = vs[i];
    vs.resize(kept);
  }
  if (vs.size() <= max) return vs;
  // Still too many: every k-th point, and the last.
  if (sampled != nullptr) *sampled = true;
  const std::size_t stride = (vs.size() + max - 2) / (max - 1);
  std::size_t kept = 1;
  for (std::size_t i = stride; i < vs.size(); i += stride) vs[kept++] = vs[i];
  if (vs[kept - 1].line != vs.back().line || kept == 1) vs[kept++] = vs.back();
  vs.resize(kept);
  return vs;
}

Path read_path(std::string_view text, const Reading& reading) {
  PathBuilder builder(reading);
  PieceReadingPtr r(new PieceReading);
  read_piece(text, reading, State{}, true, kFinestTolerance, *r);
  builder.add(std::move(r), text);
  return builder.finish();
}

namespace {

struct Job {
  Piece piece;
  PieceReadingPtr reading;
  std::exception_ptr error;
  bool done = false;
};

void work(const PathBuilder& builder, Job& job) {
  try {
    if (job.piece.load) job.piece.load(job.piece);
    if (!job.piece.read_error.empty()) throw std::runtime_error(job.piece.read_error);
    job.reading = builder.read(job.piece.bytes);
  } catch (...) {
    job.error = std::current_exception();
  }
}

}  // namespace

Path read_path(PieceSource& source, const Reading& reading, unsigned workers) {
  PathBuilder builder(reading);
  std::deque<std::unique_ptr<Job>> flight;
  std::deque<Job*> queue;
  std::mutex mutex;
  std::condition_variable queued, done;
  bool closing = false;
  std::vector<std::thread> threads;
  auto worker = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      queued.wait(lock, [&] { return closing || !queue.empty(); });
      if (queue.empty()) return;
      Job* job = queue.front();
      queue.pop_front();
      lock.unlock();
      work(builder, *job);
      lock.lock();
      job->done = true;
      done.notify_all();
    }
  };
  struct Joiner {
    std::vector<std::thread>& threads;
    std::mutex& mutex;
    bool& closing;
    std::condition_variable& queued;
    ~Joiner() {
      {
        std::lock_guard lock(mutex);
        closing = true;
      }
      queued.notify_all();
      for (std::thread& t : threads) t.join();
    }
  } joiner{threads, mutex, closing, queued};
  // Jobs handed back keep their buffers' room, so that the pieces' bytes
  // are not a fresh allocation each.
  std::vector<std::unique_ptr<Job>> spare;
  bool more = true;
  for (;;) {
    while (more && flight.size() < std::max(1u, 2 * workers)) {
      std::unique_ptr<Job> job;
      if (spare.empty()) {
        job = std::make_unique<Job>();
      } else {
        job = std::move(spare.back());
        spare.pop_back();
      }
      if (!source.next(job->piece)) {
        more = false;
        break;
      }
      if (workers == 0) {
        work(builder, *job);
        job->done = true;
      } else {
        if (threads.size() < workers) threads.emplace_back(worker);
        std::lock_guard lock(mutex);
        queue.push_back(job.get());
        queued.notify_one();
      }
      flight.push_back(std::move(job));
    }
    if (flight.empty()) break;
    Job& oldest = *flight.front();
    {
      std::unique_lock lock(mutex);
      done.wait(lock, [&] { return oldest.done; });
    }
    if (oldest.error) std::rethrow_exception(oldest.error);
    builder.add(std::move(oldest.reading), oldest.piece.bytes);
    ByteBuffer bytes = std::move(oldest.piece.bytes);
    bytes.clear();
    oldest = Job{};
    oldest.piece.bytes = std::move(bytes);
    spare.push_back(std::move(flight.front()));
    flight.pop_front();
  }
  return builder.finish();
}

std::array<AxisComparison, kAxes> compare(const Bounds& source, const Bounds& result) {
  std::array<AxisComparison, kAxes> c;
  for (int a = 0; a < kAxes; ++a) {
    const Range &s = source.axes[a], &r = result.axes[a];
    c[a].source = !s.empty();
    c[a].result = !r.empty();
    if (c[a].source != c[a].result) {
      c[a].differs = true;
      continue;
    }
    if (!c[a].source) continue;
    constexpr double kMicrometre = 0.001 * (1 + 1e-9);
    // The ratio at the end that differs most, as a factor either way.
    double spread = 0;
    for (const auto& [sv, rv] : {std::pair{s.min, r.min}, std::pair{s.max, r.max}}) {
      if (std::fabs(sv - rv) <= kMicrometre) continue;
      c[a].differs = true;
      const double ratio = sv != 0 ? rv / sv : 0;
      const double how_far = ratio > 0 ? std::fabs(std::log(ratio)) : std::numeric_limits<double>::infinity();
      if (c[a].ratio == 0 || how_far > spread) c[a].ratio = ratio, spread = how_far;
    }
    if (!c[a].differs) c[a].ratio = 1;
  }
  return c;
}

}  // namespace engine::path
