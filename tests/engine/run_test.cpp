// The conversion run: pieces cut after line ends, converted by workers and
// taken in input order, the run stopping where the sink or an error says.
#include "engine/run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <system_error>
#include <thread>

#include "engine/convert.h"
#include "engine/line_text.h"

namespace engine {
namespace {

// piece_end looks for the first place after a line end that is at least least bytes past from, or
// else the end of the text. In "ab\ncd\n" a least of 3 ends at 3, while 4 goes on to 6. In
// "ab\r\ncd" place 3 lies between CR and LF, so the cut moves to 4.
TEST(Pieces, CutAfterALineEndAndNeverInsideCrLf) {
  struct Case {
    std::string_view text;
    std::size_t from, least, end;
  };
  const Case cases[] = {
      {"ab\ncd\n", 0, 1, 3},    {"ab\ncd\n", 0, 3, 3},   {"ab\ncd\n", 0, 4, 6},  {"ab\r\ncd", 0, 3, 4},
      {"ab\r\ncd", 0, 4, 4},    {"ab\rcd\n", 0, 3, 3},   {"abcd", 0, 2, 4},      {"ab\ncd", 3, 1, 5},
      {"ab\ncd", 0, 0, 3},      {"ab\n", 0, 99, 3},      {"\r\n\r\n", 0, 1, 2},  {"\n\r", 0, 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(piece_end(c.text, c.from, c.least), c.end) << c.text << " " << c.least;
  // A CR at the end of what is seen may be the start of a CR LF.
  EXPECT_EQ(after_last_line_end("ab\ncd"), 3u);
  EXPECT_EQ(after_last_line_end("ab\rcd\r"), 3u);
  EXPECT_EQ(after_last_line_end("ab\r\ncd\r\n"), 8u);
  // The only line end is that open CR, so there is no place to cut yet, and the answer is no value
  // instead of 0.
  EXPECT_EQ(after_last_line_end("abc\r"), std::nullopt);
  EXPECT_EQ(after_last_line_end("abc"), std::nullopt);
}

// What a sink saw: the pieces' outputs joined, their tags, the lines read.
class Joining : public ResultSink {
 public:
  // Output and line count are taken before the error is looked at, so nothing the failing piece
  // had already converted is lost. Returning false ends the run. Only an EngineError is caught
  // here; another exception leaves take.
  bool take(Piece& piece) override {
    tags.push_back(piece.tag);
    out.append(piece.output.view());
    lines += piece.lines_read;
    if (piece.error) {
      try {
        std::rethrow_exception(piece.error);
      } catch (const EngineError& e) {
        error = e.what();
      }
      return false;
    }
    // The piece just taken counts: with stop_after 2 the second call joins its output and then
    // returns false.
    return tags.size() < stop_after;
  }
  std::vector<std::size_t> tags;
  std::string out, error;
  std::size_t lines = 0, stop_after = SIZE_MAX;
};

std::string program(std::size_t lines) {
  std::mt19937 rng(24);
  std::string text;
  for (std::size_t i = 0; i < lines; ++i) {
    text += "N" + std::to_string(i) + "G01X" + std::to_string(rng() % 100000) + "Y-" + std::to_string(rng() % 999);
    // The three kinds of line end take turns. The next line starts with N, so a lone CR is never
    // joined with an LF and the text has exactly as many lines as asked for.
    text += i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r";
  }
  return text;
}

TEST(Run, PiecesComeBackInOrderWhateverTheWorkers) {
  DirectiveSet set;
  set.build_directives("XYZ", "NG");
  const Rules rules(Direction::ToMillimetres, set, ',');
  const std::string text = program(5000);
  std::string want;
  const std::size_t written = convert_text(Direction::ToMillimetres, set, ',', text, want);
  for (const unsigned workers : {0u, 1u, 4u}) {
    // A cut waits for a line end, so size 1 makes a piece of each line, while 1 << 20 is more than
    // the whole text and gives a single piece.
    for (const std::size_t piece_size : {1u, 7u, 4096u, 1u << 20}) {
      TextPieces source(text, piece_size);
      Joining sink;
      RunOptions options;
      options.workers = workers;
      run(rules, source, sink, options);
      EXPECT_EQ(sink.out, want) << workers << " workers, pieces of " << piece_size;
      EXPECT_EQ(sink.lines, 5000u);
      EXPECT_TRUE(std::is_sorted(sink.tags.begin(), sink.tags.end()));
      // Lines are written with CR LF whatever ended them in the input, so the LFs count the lines
      // that convert_text reports.
      EXPECT_EQ(std::count(want.begin(), want.end(), '\n'), static_cast<long>(written));
    }
  }
}

TEST(Run, StopsWhereTheSinkOrAnErrorSays) {
  DirectiveSet set;
  set.build_directives("XYZ", "NG");
  const Rules rules(Direction::ToMicrometres, set, ',');
  const std::string text = "X1\nX2\nX3\nX-\nX5\nX6\n";
  for (const unsigned workers : {0u, 3u}) {
    TextPieces source(text, 1);
    Joining sink;
    RunOptions options;
    options.workers = workers;
    run(rules, source, sink, options);
    EXPECT_EQ(sink.out, "X1000\r\nX2000\r\nX3000\r\n");
    EXPECT_EQ(sink.error, "'-' is not a valid floating point value");
    // A tag is the offset at which its piece starts, here three bytes a line. The failing X- at 9
    // still reaches the sink, with its error; X5 and X6 must not, however far the workers have
    // got.
    EXPECT_EQ(sink.tags, (std::vector<std::size_t>{0, 3, 6, 9}));
    TextPieces again(text, 1);
    Joining stopping;
    stopping.stop_after = 2;
    run(rules, again, stopping, options);
    EXPECT_EQ(stopping.out, "X1000\r\nX2000\r\n");
  }
}

// Pieces the source marks as small are converted on the run's thread, the
// others on the workers; all come back in input order.
TEST(Run, SmallPiecesAreConvertedOnTheRunsThread) {
  DirectiveSet set;
  set.build_directives("XYZ", "NG");
  const Rules rules(Direction::ToMillimetres, set, ',');
  const std::string text = program(400);
  std::string want;
  convert_text(Direction::ToMillimetres, set, ',', text, want);
  // Every third piece is marked.
  struct Marking : PieceSource {
    TextPieces text;
    std::size_t count = 0;
    explicit Marking(const std::string& t) : text(t, 64) {}
    bool next(Piece& piece) override {
      if (!text.next(piece)) return false;
      // Set after the inner source has filled the piece; pieces 0, 3, 6 and so on are marked.
      piece.here = count++ % 3 == 0;
      return true;
    }
  } source(text);
  struct Watching : Joining {
    // The sink is built on the thread that calls run below, so this is the id to compare with.
    std::thread::id run_thread = std::this_thread::get_id();
    // prepare is called on the workers and on the run's thread, possibly at the same time, so the
    // counters are atomic.
    std::atomic<int> here{0}, elsewhere{0}, wrong{0};
    void prepare(Piece& piece) override {
      const bool on_run_thread = std::this_thread::get_id() == run_thread;
      ++(on_run_thread ? here : elsewhere);
      if (on_run_thread != piece.here) ++wrong;
    }
  } sink;
  RunOptions options;
  options.workers = 3;
  run(rules, source, sink, options);
  EXPECT_EQ(sink.out, want);
  EXPECT_TRUE(std::is_sorted(sink.tags.begin(), sink.tags.end()));
  EXPECT_EQ(sink.wrong, 0);
  // wrong would also stay 0 if prepare were never called, so both kinds of piece must have been
  // seen.
  EXPECT_GT(sink.here, 0);
  EXPECT_GT(sink.elsewhere, 0);
}

// A worker that cannot start: the run goes on with the others, or alone.
TEST(Run, WorkersThatCannotStartAreDoneWithout) {
  DirectiveSet set;
  set.build_directives("X", "N");
  const Rules rules(Direction::ToMillimetres, set, ',');
  const std::string text = program(300);
  std::string want;
  convert_text(Direction::ToMillimetres, set, ',', text, want);
  for (const int may_start : {0, 1}) {
    std::atomic<int> started{0};
    RunOptions options;
    options.workers = 4;
    options.start_thread = [&](std::function<void()> work) {
      // fetch_add returns the count before this call: with may_start 1 the first call gets 0 and
      // starts a thread, and the later ones throw the error std::thread itself gives when the
      // system has no thread left.
      if (started.fetch_add(1) >= may_start) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(work));
    };
    TextPieces source(text, 64);
    Joining sink;
    run(rules, source, sink, options);
    EXPECT_EQ(sink.out, want) << may_start;
  }
}

// While the run waits for a worker it calls while_waiting: here the
// worker waits for that call (for five seconds at most).
TEST(Run, CallsWhileWaitingWhileAWorkerIsBusy) {
  DirectiveSet set;
  set.build_directives("X", "");
  const Rules rules(Direction::ToMillimetres, set, ',');
  struct Slow : Joining {
    std::atomic<bool> released{false};
    void prepare(Piece&) override {
      // The time limit lets a run that never calls while_waiting finish and fail on ticks instead
      // of hanging.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (!released && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
    }
  } sink;
  RunOptions options;
  options.workers = 2;
  int ticks = 0;
  options.while_waiting = [&] {
    ++ticks;
    // Set by the waiting run and read in prepare on a worker, hence the atomic.
    sink.released = true;
  };
  TextPieces source("X1\nX2\n", 1);
  run(rules, source, sink, options);
  EXPECT_GE(ticks, 1);
  EXPECT_EQ(sink.out, "X0,001 \r\nX0,002 \r\n");
}

}  // namespace
}  // namespace engine
