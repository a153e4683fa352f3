#include "toolpath_read.h"

#include <QThread>

#include <algorithm>
#include <string>
#include <string_view>

#include "busy.h"
#include "conversion_run.h"
#include "engine/run.h"
#include "window_pane.h"

namespace ui {
namespace {

// The pane's text in pieces that end after a line break, handed out on the
// window's thread, which paints between them.
class PanePathPieces : public engine::PieceSource {
 public:
  PanePathPieces(const WindowPane& pane, std::size_t from, Busy& busy) : pane_(pane), offset_(from), busy_(busy) {}
  bool next(engine::Piece& piece) override {
    busy_.tick();
    if (offset_ >= pane_.size()) return false;
    offset_ = pane_.piece(offset_, kRunPiece, text_);
    piece.bytes.assign(text_);
    return true;
  }

 private:
  const WindowPane& pane_;
  std::size_t offset_;
  Busy& busy_;
  std::string text_;
};

}  // namespace

engine::path::Path read_pane_path(const WindowPane& pane, std::size_t from, const engine::path::Reading& reading,
                                  Busy& busy) {
  if (!pane.is_large()) {
    // Qt's pane gives its text whole, a few megabytes at most: the lines
    // before from are left out of it.
    busy.tick();
    const std::string text = pane.text();
    std::size_t at = 0;
    for (std::size_t skip = pane.line_of(from); skip > 0 && at < text.size(); --skip) {
      const std::size_t end = text.find('\n', at);
      at = end == std::string::npos ? text.size() : end + 1;
    }
    return engine::path::read_path(std::string_view(text).substr(at), reading);
  }
  PanePathPieces pieces(pane, from, busy);
  const auto workers = static_cast<unsigned>(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
  return engine::path::read_path(pieces, reading, workers);
}

}  // namespace ui
