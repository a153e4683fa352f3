#include "conversion_run.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

#include "busy.h"
#include "engine/line_text.h"
#include "findings_list.h"
#include "store/line_store.h"
#include "window_pane.h"

namespace ui {
namespace {

// The source pane's text in pieces that end after a line break, each
// tagged with the pane's line it starts with.
class PanePieces : public engine::PieceSource {
 public:
  PanePieces(const WindowPane& pane, std::size_t piece_size) : pane_(pane), piece_size_(piece_size) {}
  bool next(engine::Piece& piece) override {
    if (ended_ || offset_ >= pane_.size()) return false;
    piece.tag = pane_.line_of(offset_);
    offset_ = pane_.piece(offset_, piece_size_, text_);
    // A NUL byte ends the text, as it ends a line text.
    ended_ = engine::text_length(text_) < text_.size();
    piece.ends_text = ended_ || offset_ >= pane_.size();
    piece.bytes.assign(text_);
    return true;
  }

 private:
  const WindowPane& pane_;
  const std::size_t piece_size_;
  std::size_t offset_ = 0;
  bool ended_ = false;
  std::string text_;
};

// Each piece's result lines appended to the result pane, in order, as one
// append. Which form they come in is asked of the pane once: a store,
// built on the workers, where the pane will keep one; otherwise the result
// bytes as the conversion wrote them. The workers also place the piece's
// findings in both panes for the collector, and read the toolpath of its
// source and its result lines, when asked.
class PaneResults : public engine::ResultSink {
 public:
  PaneResults(WindowPane& pane, std::size_t coming, Busy& busy, FindingsCollector* found, RunPaths* paths)
      : appending_(pane), stores_(pane.keeps_store_for(coming)), busy_(busy), found_(found), paths_(paths) {}

  void prepare(engine::Piece& piece) override {
    auto prepared = std::make_shared<Prepared>();
    store::LineStore& lines = prepared->lines;
    if (stores_) lines.assign(piece.output);
    if (found_ != nullptr) {
      // The store has counted the lines already.
      const std::size_t output_lines = stores_ ? lines.line_count() - (lines.ends_at_line_start() ? 1 : 0)
                                               : result_lines_in(piece.output.view());
      prepared->places = found_->places(piece, output_lines);
    }
    if (paths_ != nullptr) {
      prepared->source_path = paths_->source.read(piece.bytes);
      prepared->result_path = paths_->result.read(piece.output);
    }
    piece.prepared = std::move(prepared);
  }
  bool take(engine::Piece& piece) override {
    // A piece whose preparing failed has its error, and nothing prepared.
    Prepared none;
    Prepared& prepared = piece.prepared ? *static_cast<Prepared*>(piece.prepared.get()) : none;
    if (found_ != nullptr) found_->take(piece, prepared.places);
    if (stores_) {
      appending_.add(std::move(prepared.lines));
    } else {
      appending_.add(piece.output.view());
    }
    // A failed run shows no path: only whole pieces are read.
    if (paths_ != nullptr && !piece.error) {
      paths_->source.add(std::move(prepared.source_path), piece.bytes);
      paths_->result.add(std::move(prepared.result_path), piece.output);
    }
    if (piece.error) {
      error = piece.error;
      failed_line = piece.tag + (piece.lines_read > 0 ? piece.lines_read - 1 : 0);
      return false;
    }
    busy_.tick();
    // A stop asked while the last piece came in is too late: the run is done.
    if (busy_.stop_asked() && !piece.ends_text) {
      stopped = true;
      stopped_line = piece.tag + piece.lines_read;
      return false;
    }
    return true;
  }
  void finish() { appending_.finish(); }

  std::exception_ptr error;
  std::size_t failed_line = 0;
  bool stopped = false;
  std::size_t stopped_line = 0;  // the first line not converted

 private:
  WindowPane::Appending appending_;
  const bool stores_;
  Busy& busy_;
  FindingsCollector* const found_;
  RunPaths* const paths_;
  struct Prepared {
    store::LineStore lines;  // when the pane keeps a store
    PiecePlaces places;
    engine::path::PieceReadingPtr source_path, result_path;  // when paths are read
  };
};

// The result pane's line that the next appended line goes to.
std::size_t next_result_line(const WindowPane& pane) {
  const std::size_t at = pane.append_offset();
  return at > pane.size() ? pane.line_of(pane.size()) + 1 : pane.line_of(at);
}

}  // namespace

void convert_pane(const engine::Rules& rules, const engine::PieceConversion& how, const WindowPane& source,
                  WindowPane& result, Busy& busy, std::size_t piece_size, std::size_t* failed_line,
                  FindingsCollector* found, RunPaths* paths) {
  PanePieces pieces(source, piece_size);
  if (found != nullptr) found->start(next_result_line(result));
  PaneResults results(result, source.size(), busy, found, paths);
  const StopAllowed stoppable(busy);
  engine::RunOptions options;
  options.conversion = how;
  // A few workers: the window's thread reads and appends, they convert, so
  // that the run keeps pace without taking the whole machine.
  options.workers = static_cast<unsigned>(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  options.while_waiting = [&busy] { busy.tick(); };
  engine::run(rules, pieces, results, options);
  results.finish();
  if (results.error) {
    if (failed_line != nullptr) *failed_line = results.failed_line;
    std::rethrow_exception(results.error);
  }
  if (results.stopped) {
    if (failed_line != nullptr) *failed_line = results.stopped_line;
    throw Stopped(QStringLiteral("Перевод остановлен на строке %1: она и строки после неё не переведены. "
                                 "В правой панели только результат строк до неё; в рабочий файл он не записан.")
                      .arg(results.stopped_line + 1));
  }
}

}  // namespace ui
