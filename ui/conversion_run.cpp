#include "conversion_run.h"

#include <exception>
#include <string>

#include "busy.h"
#include "engine/convert.h"
#include "engine/line_text.h"
#include "in_order.h"
#include "line_store.h"
#include "window_pane.h"

namespace ui {
namespace {

// One piece's result lines, in a store as the result pane keeps them; on an
// error, those of the lines before the failing one, and the error.
struct Converted {
  LineStore lines;
  std::exception_ptr error;
};

Converted convert_piece(engine::Direction direction, const engine::DirectiveSet& set, char mark,
                        const std::string& piece) {
  Converted done;
  std::string lines;
  try {
    engine::convert_text(direction, set, mark, piece, lines);
  } catch (...) {
    done.error = std::current_exception();
  }
  done.lines.assign(lines);
  return done;
}

}  // namespace

void convert_pane(engine::Direction direction, const engine::DirectiveSet& set, char mark,
                  const WindowPane& source, WindowPane& result, Busy& busy, std::size_t piece_size) {
  InOrder<Converted> converting;
  std::size_t offset = 0;
  bool ended = false;  // a NUL byte has ended the text, as it ends a line text
  WindowPane::Appending appending(result);
  for (;;) {
    while (converting.room() && !ended && offset < source.size()) {
      std::string piece;
      offset = source.piece(offset, piece_size, piece);
      ended = engine::text_length(piece) < piece.size();
      converting.start([direction, &set, mark, piece = std::move(piece)] {
        return convert_piece(direction, set, mark, piece);
      });
    }
    if (converting.empty()) break;
    Converted done = converting.take(busy);
    appending.add(std::move(done.lines));
    if (done.error) {
      appending.finish();
      std::rethrow_exception(done.error);
    }
    busy.tick();
  }
  appending.finish();
}

}  // namespace ui
