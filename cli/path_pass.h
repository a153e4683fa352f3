// --bounds and --plot: beside the conversion, the toolpath of each FILE's
// source and of its result, read on the run's workers from the same pieces
// and put together in order; the bounds told after each file's report, the
// drawing written after the run.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "engine/run.h"
#include "engine/toolpath.h"
#include "options.h"

namespace umconv {

class PathPass : public engine::ResultSink {
 public:
  PathPass(const Options& o, engine::ResultSink& inner);
  void prepare(engine::Piece& piece) override;
  bool take(engine::Piece& piece) override;
  // After a run that succeeded: the last file's bounds, and the drawing;
  // false when the drawing could not be written.
  bool finish();
  // Axes that differ between source and result, over every file.
  long long differing() const { return differing_; }

 private:
  struct Sides {
    Sides(const engine::path::Reading& s, const engine::path::Reading& r) : source(s), result(r) {}
    engine::path::PathBuilder source, result;
  };
  Sides& sides_of(std::size_t file);
  void end_file();

  const Options& o_;
  engine::ResultSink& inner_;
  engine::path::Reading source_reading_, result_reading_;
  std::mutex mutex_;
  std::map<std::size_t, std::unique_ptr<Sides>> files_;
  std::size_t file_ = 0;  // the file being taken
  bool failed_ = false;
  long long differing_ = 0;
  std::string plot_;  // the drawing of the file, once it is read
};

// What a file's bounds are, as text lines ("FILE: ...") and as one JSON
// object; the SVG drawing of the two paths.
struct FileBounds {
  const std::string& name;
  const engine::path::Path& source;
  const engine::path::Path& result;
  bool calculator;
};
void tell_bounds(const FileBounds& b, bool json);
std::string bounds_json(const FileBounds& b);
std::string plot_svg(const FileBounds& b);

}  // namespace umconv
