// umconv's input: the FILEs read in order and handed out as pieces that
// each start at a line start and end after a line end. A regular file is
// cut by places, and the workers read its pieces themselves, side by side;
// standard input, a pipe and the stretches that cannot be placed are read
// in turn. The encoding is decided here (--encoding, a byte-order mark, the
// first line outside ASCII), and a NUL byte ends a file's text, but for
// the runs of NUL at its very start and end: the leader and trailer of a
// tape, which are skipped.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "engine/run.h"
#include "file_identity.h"
#include "options.h"

namespace umconv {

// An input file open for reading, closed when the last piece that reads
// from it is done.
struct Source {
  Source(int fd, bool owned, std::optional<FileIdentity> opened) : fd(fd), owned(owned), opened(opened) {}
  ~Source();
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  const int fd;
  const bool owned;
  // A regular file as it was when opened: it must be so still when read.
  const std::optional<FileIdentity> opened;
};

// What a piece carries for the writer beside its bytes (Piece::note; its
// tag is the index of its FILE). A NUL byte in the line after the piece's
// lines sets Piece::ends_text: the file is not text, or is UTF-16.
struct PieceNote {
  std::shared_ptr<const Source> source;
  bool mark = false;         // the result starts with the UTF-8 byte-order mark
  bool end_of_file = false;  // no bytes: the source has been read to its end, and must be unchanged
  // The NUL bytes of a tape leader and trailer, runs of NUL at the file's
  // very start and end, which are no text: the leader's with the file's
  // first piece, the trailer's with its last, which has no bytes.
  std::size_t leader = 0, trailer = 0;
};
const PieceNote& note_of(const engine::Piece& piece);

// What a file that is not text, or not as it was, gets instead of a result.
inline constexpr const char* kChanged = "changed while it was read";
inline constexpr const char* kUtf16 = "starts with a UTF-16 byte-order mark: UTF-16 text, which umconv does not read";

// The size of the blocks files are read and cut in.
inline constexpr std::size_t kBlockBytes = 256 * 1024;

class FilePieces : public engine::PieceSource {
 public:
  // block_bytes: smaller blocks for the tests and the fuzz target, so that
  // small texts cross many block edges.
  explicit FilePieces(const Options& o, std::size_t block_bytes = kBlockBytes);
  ~FilePieces() override;
  bool next(engine::Piece& piece) override;

 private:
  struct File;
  // The next piece of the current file; false when it has none left.
  bool next_of_file(engine::Piece& piece);
  bool open_file(engine::Piece& piece);
  bool place(engine::Piece& piece);
  bool in_turn(engine::Piece& piece);
  bool look_for_mark(engine::Piece& piece);
  // Why the file cannot be read: the piece says so, and nothing follows it.
  bool fail(engine::Piece& piece, std::string reason);
  // Whether the file's result starts an output, and so gets the byte-order
  // mark the file had: the first FILE's, or each one's in a file of its own.
  bool starts_a_result(std::size_t file) const { return file == 0 || o_.in_place || o_.output_dir; }

  const Options& o_;
  const std::size_t block_;
  std::size_t next_file_ = 0;
  std::unique_ptr<File> file_;  // the file being read
  bool stopped_ = false;
};

}  // namespace umconv
