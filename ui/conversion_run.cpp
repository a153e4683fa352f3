#include "conversion_run.h"

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <string>

#include "busy.h"
#include "engine/convert.h"
#include "engine/line_text.h"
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

// The window's thread reads and appends; a few workers convert, so that
// the run keeps pace with the reading without taking the whole machine.
int worker_count() { return std::clamp(QThread::idealThreadCount() - 1, 1, 4); }

// Workers that are not needed any more: those not started yet never start,
// and the pool waits for the others as it goes.
struct Workers {
  QThreadPool pool;
  ~Workers() { pool.clear(); }
};

}  // namespace

void convert_pane(engine::Direction direction, const engine::DirectiveSet& set, char mark,
                  const WindowPane& source, WindowPane& result, Busy& busy, std::size_t piece_size) {
  Workers workers;
  workers.pool.setMaxThreadCount(worker_count());
  const std::size_t most_in_hand = 2 * static_cast<std::size_t>(worker_count());
  std::deque<std::future<Converted>> converting;  // in the source's order
  std::size_t offset = 0;
  bool ended = false;  // a NUL byte has ended the text, as it ends a line text
  auto start_next = [&] {
    std::string piece;
    offset = source.piece(offset, piece_size, piece);
    ended = engine::text_length(piece) < piece.size();
    auto promise = std::make_shared<std::promise<Converted>>();
    converting.push_back(promise->get_future());
    workers.pool.start([direction, &set, mark, promise, piece = std::move(piece)] {
      promise->set_value(convert_piece(direction, set, mark, piece));
    });
  };

  WindowPane::Appending appending(result);
  for (;;) {
    while (converting.size() < most_in_hand && !ended && offset < source.size()) start_next();
    if (converting.empty()) break;
    constexpr std::chrono::milliseconds kPaintEvery(20);
    while (converting.front().wait_for(kPaintEvery) != std::future_status::ready) busy.tick();
    Converted done = converting.front().get();
    converting.pop_front();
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
