#include "conversion_run.h"

#include <exception>
#include <string>

#include "busy.h"
#include "engine/convert.h"
#include "engine/line_text.h"
#include "in_order.h"
#include "store/line_store.h"
#include "window_pane.h"

namespace ui {
namespace {

// One piece's result lines, in a store as the result pane keeps them; on an
// error, those of the lines before the failing one, the error, and the
// failing line of the pane.
struct Converted {
  store::LineStore lines;
  std::exception_ptr error;
  std::size_t failed_line = 0;
};

// first_line: the pane's line the piece starts with.
Converted convert_piece(engine::Direction direction, const engine::DirectiveSet& set, char mark,
                        const std::string& piece, std::size_t first_line) {
  Converted done;
  std::string lines;
  std::size_t lines_read = 0;  // with the failing one
  try {
    engine::convert_text(direction, set, mark, piece, lines, &lines_read);
  } catch (...) {
    done.error = std::current_exception();
    done.failed_line = first_line + (lines_read > 0 ? lines_read - 1 : 0);
  }
  done.lines.assign(lines);
  return done;
}

}  // namespace

void convert_pane(engine::Direction direction, const engine::DirectiveSet& set, char mark,
                  const WindowPane& source, WindowPane& result, Busy& busy, std::size_t piece_size,
                  std::size_t* failed_line) {
  InOrder<Converted> converting;
  std::size_t offset = 0;
  bool ended = false;  // a NUL byte has ended the text, as it ends a line text
  WindowPane::Appending appending(result);
  for (;;) {
    while (converting.room() && !ended && offset < source.size()) {
      std::string piece;
      const std::size_t first_line = source.line_of(offset);
      offset = source.piece(offset, piece_size, piece);
      ended = engine::text_length(piece) < piece.size();
      converting.start([direction, &set, mark, piece = std::move(piece), first_line] {
        return convert_piece(direction, set, mark, piece, first_line);
      });
    }
    if (converting.empty()) break;
    Converted done = converting.take(busy);
    appending.add(std::move(done.lines));
    if (done.error) {
      appending.finish();
      if (failed_line != nullptr) *failed_line = done.failed_line;
      std::rethrow_exception(done.error);
    }
    busy.tick();
  }
  appending.finish();
}

}  // namespace ui
