/*
 * Wraps another result sink and builds each file's source and result toolpaths from the pieces
 * that pass through it. prepare reads a piece's paths and stores them in the piece around the
 * inner sink's own prepared form; take unwraps them and adds them to the file's builders. When a
 * later file's piece arrives, or at finish, the earlier files are closed and their bounds
 * compared. The map of builders is shared between threads under a mutex.
 */
#include "path_pass.h"

#include <cstdio>

#include "cleanup.h"
#include "output.h"

namespace umconv {
namespace {

using engine::path::Reading;
using engine::path::Side;
using engine::path::WholeNumbers;

// What the pass keeps in a piece beside the sink's own prepared form.
struct Prepared {
  std::shared_ptr<void> inner;
  engine::path::PieceReadingPtr source, result;
};

}  // namespace

PathPass::PathPass(const Options& o, engine::ResultSink& inner) : o_(o), inner_(inner) {
  const WholeNumbers whole =
      o.bounds == Options::Bounds::Calculator ? WholeNumbers::Millimetres : WholeNumbers::Increments;
  const Reading increments{Side::Increments, whole, o.places}, millimetres{Side::Millimetres, whole, o.places};
  const bool to_mm = o.direction == engine::Direction::ToMillimetres;
  source_reading_ = to_mm ? increments : millimetres;
  result_reading_ = to_mm ? millimetres : increments;
}

PathPass::Sides& PathPass::sides_of(std::size_t file) {
  std::lock_guard lock(mutex_);
  // The mutex covers the map alone; the reference outlives the lock because each Sides sits behind
  // its own pointer until end_file erases it.
  std::unique_ptr<Sides>& s = files_[file];
  if (!s) s = std::make_unique<Sides>(source_reading_, result_reading_);
  return *s;
}

void PathPass::prepare(engine::Piece& piece) {
  inner_.prepare(piece);
  if (!piece.read_error.empty()) return;
  auto p = std::make_shared<Prepared>();
  Sides& sides = sides_of(piece.tag);
  p->source = sides.source.read(piece.bytes);
  p->result = sides.result.read(piece.output);
  p->inner = std::move(piece.prepared);
  piece.prepared = std::move(p);
}

bool PathPass::take(engine::Piece& piece) {
  auto p = std::static_pointer_cast<Prepared>(piece.prepared);
  // The inner sink gets back the form it stored itself, not the wrapper.
  if (p) piece.prepared = p->inner;
  const bool ok = inner_.take(piece);
  if (!ok || failed_) {
    failed_ = true;
    return false;
  }
  while (file_ < piece.tag) end_file();
  if (p && !piece.error) {
    Sides& sides = sides_of(piece.tag);
    sides.source.add(std::move(p->source), piece.bytes);
    sides.result.add(std::move(p->result), piece.output);
  }
  return true;
}

// Also runs for a file that sent no pieces: with file_ at 0 and a piece tagged 2, take closes 0
// and 1 first.
void PathPass::end_file() {
  Sides& sides = sides_of(file_);
  const engine::path::Path source = sides.source.finish(), result = sides.result.finish();
  {
    // Workers may be adding later files to the map meanwhile.
    std::lock_guard lock(mutex_);
    files_.erase(file_);
  }
  const FileBounds b{o_.files[file_], source, result, o_.bounds == Options::Bounds::Calculator};
  for (const engine::path::AxisComparison& c : engine::path::compare(source.bounds, result.bounds))
    differing_ += c.differs && o_.bounds != Options::Bounds::None ? 1 : 0;
  if (o_.bounds != Options::Bounds::None) tell_bounds(b, o_.report == Options::Report::Json);
  if (o_.plot) plot_ = plot_svg(b);
  ++file_;
}

bool PathPass::finish() {
  if (failed_) return true;
  while (file_ < o_.files.size()) end_file();
  if (!o_.plot) return true;
  // Its temporary file in a slot of its own, past those of the results.
  Output out(*o_.plot == "-" ? std::nullopt : o_.plot, cleanup::kTempSlots - 1);
  return out.open() && out.write(plot_) && out.commit();
}

}  // namespace umconv
