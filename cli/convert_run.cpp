#include "convert_run.h"

#include "block_writer.h"
#include "cleanup.h"
#include "engine/run.h"
#include "file_pieces.h"
#include "path_pass.h"

namespace umconv {

RunResult convert_all(const Options& o, const engine::Rules& rules, ResultFiles& files) {
  FilePieces pieces(o);
  BlockWriter writer(o, files);
  engine::RunOptions options;
  options.conversion.keep_comments = o.keep_comments;
  options.conversion.keep_other = o.keep_other;
  options.conversion.report = o.report != Options::Report::None || o.strict;
  options.conversion.check = o.check;
  // With one thread the run's own converts.
  options.workers = o.jobs > 1 ? static_cast<unsigned>(o.jobs) : 0;
  // Only the main thread takes the signals that remove the temporary files.
  options.start_thread = cleanup::start_thread;
  if (o.bounds == Options::Bounds::None && !o.plot) {
    engine::run(rules, pieces, writer, options);
    writer.finish();
    return RunResult{!writer.failed(), writer.findings()};
  }
  // --bounds, --plot: the toolpaths read beside the conversion.
  PathPass paths(o, writer);
  engine::run(rules, pieces, paths, options);
  writer.finish();
  const bool ok = !writer.failed() && paths.finish();
  return RunResult{ok, writer.findings() + paths.differing()};
}

}  // namespace umconv
