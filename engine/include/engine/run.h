// One conversion run, for umconv and the window alike: a source hands out
// pieces of text that each end after a line break, a few workers convert
// them by rules compiled once, and a sink takes the results in input order.
// The run owns the workers, the bound on the pieces in flight and the order.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "engine/byte_buffer.h"
#include "engine/report.h"
#include "engine/rules.h"

namespace engine {

// A piece of a text: it starts at a line start and ends after a line end,
// or where the text ends.
struct Piece {
  std::size_t tag = 0;  // the source's own: which file, where in the pane
  ByteBuffer bytes;     // the text, or filled by load on a worker
  // A read the source put off: run on a worker before the piece is
  // converted. It fills bytes, or sets read_error.
  std::function<void(Piece&)> load;
  bool ends_text = false;  // the text ends in this piece: what follows is no text
  bool utf8 = false;       // the bytes are UTF-8: decoded before, encoded after conversion
  // So small that handing it to a worker costs more than converting it:
  // the run's thread converts it (and loads and prepares it) itself.
  bool here = false;
  std::string read_error;  // the piece could not be read: it is not converted
  // What the source hands the sink with the piece (umconv: the file it is of).
  std::shared_ptr<const void> note;

  // What converting it gave.
  ByteBuffer output;                   // result lines, each with CR LF
  std::size_t lines_read = 0;          // the failing line included
  std::vector<std::size_t> cut_lines;  // lines longer than the line read limit, from 1
  std::vector<Finding> findings;       // lines from 1 within the piece
  WholeValues whole_values;            // with the findings of the report; lines from 1 within the piece
  std::exception_ptr error;            // what stopped the conversion at its last line read
  std::shared_ptr<void> prepared;      // the sink's own form of the output (ResultSink::prepare)
};

class PieceSource {
 public:
  virtual ~PieceSource() = default;
  // Fills the next piece (one handed back by an earlier take, its buffers'
  // room kept, or a new one); false when the text is done. Called on the
  // run's thread.
  virtual bool next(Piece& piece) = 0;
};

class ResultSink {
 public:
  virtual ~ResultSink() = default;
  // On a worker, after the conversion: turns the output into what take()
  // wants (the window builds its pane's store there).
  virtual void prepare(Piece& /*piece*/) {}
  // Takes each piece, in input order, on the run's thread; false stops the
  // run, and no piece after it is taken.
  virtual bool take(Piece& piece) = 0;
};

// How each piece is converted, beside the rules.
struct PieceConversion {
  // Every byte but the numbers of divisible directives kept as it stands
  // (keep_other.h): comments, line ends and all.
  bool keep_other = false;
  bool keep_comments = false;  // comments copied into the result as they stand
  bool report = false;         // findings of what the conversion dropped
  bool check = false;          // findings of numbers that do not survive the way back
};

struct RunOptions {
  PieceConversion conversion;
  unsigned workers = 0;  // worker threads at most; with none the run's thread converts
  // Called about every 20 ms while the run's thread waits for a worker.
  std::function<void()> while_waiting;
  // Starts a worker thread (umconv holds its signals meanwhile). A worker
  // that cannot start (std::system_error) is done without: the run goes on
  // with those that run, or on its own thread.
  std::function<std::thread(std::function<void()>)> start_thread;
};

// Converts every piece of source by rules and hands them to sink in order.
// At most twice as many pieces as workers are in flight. An exception from
// the sink or the source stops the workers and propagates.
void run(const Rules& rules, PieceSource& source, ResultSink& sink, const RunOptions& options);

// Converts one piece as the run does.
void convert_piece(const Rules& rules, const PieceConversion& how, Piece& piece);

// A source over a text in memory: pieces of at least piece_size bytes, each
// cut after the line end that reaches its size (piece_end), their tags the
// offset where each starts; a NUL byte ends the text, as in a line text.
class TextPieces : public PieceSource {
 public:
  TextPieces(std::string_view text, std::size_t piece_size);
  bool next(Piece& piece) override;

 private:
  std::string_view text_;
  std::size_t piece_size_;
  std::size_t at_ = 0;
};

}  // namespace engine
