#include "file_pieces.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "engine/codepage.h"
#include "engine/file_io.h"
#include "engine/line_text.h"

namespace umconv {
namespace {

// The input files are cut into pieces of about a block (kBlockBytes) at line ends.
// A line end is taken as a cut only where it is certain: a LF, or a CR with
// a byte after it (a CR at the end of a read may be the start of CR LF). A
// line longer than the line read limit keeps only the bytes the converters
// will see, so memory stays bounded whatever the line length; when every
// other byte is kept, no line is cut, and memory grows with the longest.
// A piece up to this size is read and converted on the run's thread:
// waking a worker for it would cost more than the work.
constexpr std::size_t kHereBytes = 8 * 1024;
// The longest UTF-8 text of kMaxLineRead + 1 characters.
constexpr std::size_t kMaxUtf8LineRead = 4 * (engine::kMaxLineRead + 1);

// Room for n bytes of a piece, rounded up to a whole block: a buffer handed
// back then fits the next piece whatever its cut, instead of being replaced
// by fresh memory that faults in page by page.
std::size_t block_room(std::size_t n, std::size_t block) { return std::max(n, block); }

// A NUL byte in bytes from `from` on: the bytes are cut back to the start of
// its line. Returns whether there was one.
bool cut_at_nul(engine::ByteBuffer& bytes, std::size_t from) {
  const std::string_view all = bytes.view();
  const std::size_t at = from + engine::text_length(all.substr(from));
  if (at == all.size()) return false;
  // A CR right before the NUL ends a line: no LF can follow it.
  const bool after_cr = at > 0 && all[at - 1] == '\r';
  bytes.set_size(after_cr ? at : engine::after_last_line_end(all.substr(0, at)).value_or(0));
  return true;
}

// Reads a piece given by its place in the file, on a worker. A file that
// has become shorter since it was placed is an error.
void read_placed(const Source& source, off_t offset, std::size_t length, std::size_t block, engine::Piece& p) {
  p.bytes.reserve(block_room(length, block));
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = engine::read_some_at(source.fd, p.bytes.data() + got, length - got, offset + static_cast<off_t>(got));
    if (n <= 0) {
      p.read_error = n < 0 ? engine::system_reason(errno) : kChanged;
      return;
    }
    got += static_cast<std::size_t>(n);
  }
  p.bytes.set_size(got);
  p.ends_text = cut_at_nul(p.bytes, 0);
}

// The part of a UTF-8 line that the converters read: a line cut at
// kMaxUtf8LineRead bytes, maybe inside a character, loses its last one.
std::string_view utf8_line_read(std::string_view raw) {
  if (raw.size() >= kMaxUtf8LineRead) {
    while (!raw.empty() && (static_cast<unsigned char>(raw.back()) & 0xC0) == 0x80) raw.remove_suffix(1);
    if (!raw.empty()) raw.remove_suffix(1);
  }
  return raw;
}

// --encoding auto: whether a file is UTF-8, told by the first line of bytes
// (which end at a line end) that holds a byte outside ASCII: that line, as
// far as the converters read it, must be well-formed UTF-8. None while
// every byte is ASCII, which reads the same either way.
std::optional<bool> reads_as_utf8(std::string_view bytes, bool whole_lines) {
  const auto high =
      std::find_if(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
  if (high == bytes.end()) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(high - bytes.begin());
  const std::size_t begin = engine::after_last_line_end(bytes.substr(0, at)).value_or(0);
  const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
  const std::string_view line = bytes.substr(begin, end - begin);
  return engine::is_utf8(whole_lines ? line : utf8_line_read(line));
}

// The NUL bytes of a regular file's tape leader (from `from` on) and
// trailer (before `end`, not before `floor`), read by places; -1 when a
// read fails.
off_t nuls_from(int fd, off_t from, off_t end) {
  char chunk[16 * 1024];
  for (off_t at = from; at < end;) {
    const ssize_t n = engine::read_some_at(fd, chunk, static_cast<std::size_t>(std::min<off_t>(sizeof chunk, end - at)), at);
    if (n <= 0) return n < 0 ? -1 : at - from;
    const std::size_t nuls = engine::nul_run(std::string_view(chunk, static_cast<std::size_t>(n)));
    if (nuls < static_cast<std::size_t>(n)) return at + static_cast<off_t>(nuls) - from;
    at += n;
  }
  return end - from;
}
off_t nuls_before(int fd, off_t floor, off_t end) {
  char chunk[16 * 1024];
  for (off_t at = end; at > floor;) {
    const off_t from = std::max<off_t>(floor, at - static_cast<off_t>(sizeof chunk));
    const ssize_t n = engine::read_some_at(fd, chunk, static_cast<std::size_t>(at - from), from);
    if (n != at - from) return -1;
    const std::string_view got(chunk, static_cast<std::size_t>(n));
    const std::size_t text = got.find_last_not_of('\0');
    if (text != std::string_view::npos) return end - (from + static_cast<off_t>(text) + 1);
    at = from;
  }
  return end - floor;
}

// What the first bytes of a file say of its encoding.
enum class Mark { None, Utf8, Utf16 };
Mark mark_of(std::string_view head) {
  if (engine::starts_with_utf16_mark(head)) return Mark::Utf16;
  return head.starts_with(engine::kUtf8Mark) ? Mark::Utf8 : Mark::None;
}

// The encoding a file's mark decides (the mark is then taken off the text),
// when it is not Windows-1251 by the command line.
bool mark_is_taken(const Options& o, Mark mark) { return mark == Mark::Utf8 && o.encoding != Options::Encoding::Cp1251; }

}  // namespace

Source::~Source() {
  if (owned) ::close(fd);
}

const PieceNote& note_of(const engine::Piece& piece) {
  static const PieceNote kNone;
  return piece.note ? *static_cast<const PieceNote*>(piece.note.get()) : kNone;
}

// The file being read, and where its reading stands.
struct FilePieces::File {
  std::size_t block = kBlockBytes;
  std::size_t index = 0;
  std::shared_ptr<const Source> source;
  enum class Phase { Place, LookForMark, InTurn, End, Done } phase = Phase::InTurn;
  bool mark = false;         // the mark is still to be written
  std::optional<bool> utf8;  // the encoding, when known
  off_t at = 0;              // by places: where the next piece starts
  // In turn: the carried start of a line, then the bytes read; where the
  // bytes not yet looked at for a NUL start; whether the read has ended;
  // where the next read starts in the file, and whether reading goes back
  // to places once the line that could not be placed has ended.
  engine::ByteBuffer buffer, rest;
  std::size_t fresh = 0;
  bool at_end = false, last = false;
  off_t read_to = 0;
  bool back_to_places = false;
  // A file cut by places has its text end here (before its tape trailer):
  // reading in turn stops there. -1 for the others.
  off_t text_end = -1;
  // The tape leader and trailer: their NUL bytes, to be told; in turn, the
  // reading of the bytes that tells them.
  std::size_t leader = 0, trailer = 0;
  engine::TapeEnds tape;
  bool nul_put = false;  // the NUL inside, put back where it stood
  bool leader_taken = false;

  bool read_more() {
    const std::size_t had = buffer.size();
    // The room doubles, so that a line of any length is read in linear time.
    if (buffer.capacity() - had < block) buffer.reserve(std::max(had + block, 2 * buffer.capacity()));
    const std::size_t want =
        text_end < 0 ? block : static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(block), text_end - read_to));
    const ssize_t got = want == 0 ? 0 : engine::read_some(source->fd, buffer.data() + had, want);
    if (got < 0) return false;
    buffer.set_size(had + static_cast<std::size_t>(got));
    read_to += got;
    at_end = got == 0;
    take_tape(had);
    return true;
  }
  // Takes the NUL bytes of a tape leader and trailer out of the bytes read
  // from had on. A NUL inside the text ends it as one NUL where it stood,
  // which the reading stops at.
  void take_tape(std::size_t had) {
    const std::string_view text = tape.text_in(buffer.view().substr(had));
    if (text.data() != buffer.data() + had && !text.empty()) std::memmove(buffer.data() + had, text.data(), text.size());
    buffer.set_size(had + text.size());
    if (tape.nul_inside() && !nul_put) {
      buffer.push_back('\0');
      nul_put = true;
    }
    // The leader is known once the text starts, before the first piece.
    if (!leader_taken && (!text.empty() || tape.ended() || at_end)) {
      leader += static_cast<std::size_t>(tape.leader());
      leader_taken = true;
    }
    if (at_end && !tape.nul_inside()) trailer += static_cast<std::size_t>(tape.trailer());
  }

  // Hands over a piece of this file with the note it carries; the last
  // piece has no bytes.
  void hand(engine::Piece& piece, bool last_piece = false) {
    auto note = std::make_shared<PieceNote>();
    note->source = source;
    note->mark = std::exchange(mark, false);
    note->end_of_file = last_piece && source->opened;
    note->leader = std::exchange(leader, 0);  // known before the first piece
    if (last_piece) note->trailer = trailer;
    piece.note = std::move(note);
    piece.here = last_piece;
    piece.tag = index;
    piece.utf8 = utf8.value_or(false);
  }
};

FilePieces::FilePieces(const Options& o, std::size_t block_bytes) : o_(o), block_(std::max<std::size_t>(block_bytes, 2)) {}
FilePieces::~FilePieces() = default;

bool FilePieces::next(engine::Piece& piece) {
  while (!stopped_) {
    if (!file_) {
      if (next_file_ == o_.files.size()) return false;
      if (open_file(piece)) return true;  // it cannot be read: said in turn
    }
    if (next_of_file(piece)) return true;
    file_.reset();
    ++next_file_;
  }
  return false;
}

bool FilePieces::fail(engine::Piece& piece, std::string reason) {
  piece.tag = next_file_;
  piece.read_error = std::move(reason);
  stopped_ = true;
  return true;
}

// Opens the next FILE; true when it cannot be read (the piece says why).
bool FilePieces::open_file(engine::Piece& piece) {
  const std::string& name = o_.files[next_file_];
  const bool is_stdin = name == "-";
  const int fd = is_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(piece, engine::system_reason(errno));
  std::optional<FileIdentity> opened = identity_of(fd);
  if (opened && !opened->regular) opened.reset();
  file_ = std::make_unique<File>();
  File& f = *file_;
  f.block = block_;
  f.index = next_file_;
  f.source = std::make_shared<const Source>(fd, !is_stdin, opened);
  // Standard input may have been read before: only its start has a mark.
  const off_t offset = is_stdin ? ::lseek(fd, 0, SEEK_CUR) : 0;
  if (o_.encoding != Options::Encoding::Auto) f.utf8 = o_.encoding == Options::Encoding::Utf8;
  f.phase = offset <= 0 ? File::Phase::LookForMark : File::Phase::InTurn;
  f.tape = engine::TapeEnds(offset <= 0);
  if (o_.encoding == Options::Encoding::Auto || !opened || offset != 0) return false;
  // Cut by places: the text lies between the tape leader and trailer.
  const off_t leader = nuls_from(fd, 0, opened->size);
  const off_t trailer = leader < 0 ? -1 : nuls_before(fd, leader, opened->size);
  if (trailer < 0) return fail(piece, engine::system_reason(errno));
  f.leader = static_cast<std::size_t>(leader);
  f.trailer = static_cast<std::size_t>(trailer);
  f.text_end = opened->size - trailer;
  f.tape = engine::TapeEnds(false);
  char head[3];
  const ssize_t n = engine::read_some_at(fd, head, static_cast<std::size_t>(std::min<off_t>(3, f.text_end - leader)), leader);
  if (n < 0) return fail(piece, engine::system_reason(errno));
  const Mark mark = mark_of(std::string_view(head, static_cast<std::size_t>(n)));
  if (mark == Mark::Utf16) return fail(piece, kUtf16);
  f.mark = mark_is_taken(o_, mark) && starts_a_result(f.index);
  f.at = leader + (mark_is_taken(o_, mark) ? static_cast<off_t>(engine::kUtf8Mark.size()) : 0);
  f.phase = File::Phase::Place;
  return false;
}

bool FilePieces::next_of_file(engine::Piece& piece) {
  File& f = *file_;
  for (;;) {
    switch (f.phase) {
      case File::Phase::Place:
        if (place(piece)) return true;
        break;
      case File::Phase::LookForMark:
        if (look_for_mark(piece)) return true;
        f.phase = File::Phase::InTurn;
        break;
      case File::Phase::InTurn:
        if (in_turn(piece)) return true;
        if (stopped_) return false;
        f.phase = File::Phase::End;
        break;
      case File::Phase::End:
        f.phase = File::Phase::Done;
        // A regular file read whole is looked at once more when its last
        // piece is written: it must be as it was. A tape leader or trailer
        // is told then too.
        if (!f.source->opened && f.leader == 0 && f.trailer == 0) break;  // a leader alone
        f.hand(piece, true);
        return true;
      case File::Phase::Done:
        return false;
    }
  }
}

// A regular file is cut by places: the run's thread reads only a few bytes
// before each cut to find a line end, and the workers read the pieces. A
// stretch without a line end, or a read that fails, is left to reading in
// turn from there.
bool FilePieces::place(engine::Piece& piece) {
  constexpr std::size_t kWindow = 4096;
  const std::size_t window_bytes = std::min(kWindow, block_ / 2);
  File& f = *file_;
  const off_t size = f.text_end;
  // A file of its mark alone still gets its mark.
  if (f.at >= size && !f.mark) {
    f.phase = File::Phase::End;
    return false;
  }
  off_t end = size;
  if (size - f.at > static_cast<off_t>(block_)) {
    char window[kWindow];
    const off_t from = f.at + static_cast<off_t>(block_ - window_bytes);
    const bool seen =
        engine::read_some_at(f.source->fd, window, window_bytes, from) == static_cast<ssize_t>(window_bytes);
    const std::optional<std::size_t> cut =
        seen ? engine::after_last_line_end(std::string_view(window, window_bytes)) : std::nullopt;
    if (!cut) {
      if (::lseek(f.source->fd, f.at, SEEK_SET) != f.at) return fail(piece, engine::system_reason(errno));
      f.buffer.clear();
      f.fresh = 0;
      f.at_end = f.last = false;
      f.read_to = f.at;
      f.back_to_places = true;
      f.phase = File::Phase::InTurn;
      return false;
    }
    end = from + static_cast<off_t>(*cut);
  }
  f.hand(piece);
  const auto length = static_cast<std::size_t>(end - f.at);
  if (length <= kHereBytes) {
    read_placed(*f.source, f.at, length, block_, piece);
    piece.here = true;
  } else {
    piece.load = [source = f.source, offset = f.at, length, block = block_](engine::Piece& p) {
      read_placed(*source, offset, length, block, p);
    };
  }
  f.at = end;
  return true;
}

// Reading in turn starts with a look for a byte-order mark.
bool FilePieces::look_for_mark(engine::Piece& piece) {
  File& f = *file_;
  while (!f.at_end && f.buffer.size() < engine::kUtf8Mark.size())
    if (!f.read_more()) return fail(piece, engine::system_reason(errno));
  const Mark mark = mark_of(f.buffer.view());
  if (mark == Mark::Utf16) return fail(piece, kUtf16);
  if (mark_is_taken(o_, mark)) {
    f.rest.assign(f.buffer.view().substr(engine::kUtf8Mark.size()));
    std::swap(f.buffer, f.rest);
    f.utf8 = true;
    f.mark = starts_a_result(f.index);
  }
  f.fresh = 0;
  return false;
}

// Where bytes read in turn are cut: after their last certain line end, or
// 0. Only the bytes from fresh on are new: those before it are the carried
// start of a line, whose only line end can be a CR at their end.
std::size_t cut_in_turn(std::string_view bytes, std::size_t fresh) {
  const std::size_t from = fresh > 0 && !bytes.empty() ? std::min(fresh, bytes.size()) - 1 : 0;
  const std::optional<std::size_t> cut = engine::after_last_line_end(bytes.substr(from));
  return cut ? from + *cut : 0;
}

// The next piece read in turn; false when the file is done. A NUL byte
// ends the file's text, and the run after that piece.
bool FilePieces::in_turn(engine::Piece& piece) {
  File& f = *file_;
  // How much of a line that has no end in sight is kept: the bytes the
  // converters read and one more, to tell a cut line; all of it when every
  // other byte is kept.
  const std::size_t keep = o_.keep_other                                ? std::string_view::npos
                           : o_.encoding == Options::Encoding::Cp1251 ? engine::kMaxLineRead + 1
                                                                       : kMaxUtf8LineRead;
  while (!f.last) {
    if (f.fresh == f.buffer.size() && !f.at_end && !f.read_more()) return fail(piece, engine::system_reason(errno));
    f.last = f.at_end;
    const bool nul = cut_at_nul(f.buffer, f.fresh);
    if (nul) f.last = true;
    const std::size_t cut = f.last ? f.buffer.size() : cut_in_turn(f.buffer.view(), f.fresh);
    const std::string_view tail = f.buffer.view().substr(cut);
    // The start of the line and a final CR, when the line is cut.
    const bool cut_line = keep != std::string_view::npos && tail.size() > keep + 1;
    const bool ends_in_cr = !tail.empty() && tail.back() == '\r';
    if (cut == 0 && !nul && !f.mark) {
      // No line end yet: the line goes on in the next read.
      if (cut_line) {
        f.buffer.set_size(keep);
        if (ends_in_cr) f.buffer.push_back('\r');
      }
      f.fresh = f.buffer.size();
      continue;
    }
    f.rest.assign(cut_line ? tail.substr(0, keep) : tail);
    if (cut_line && ends_in_cr) f.rest.push_back('\r');
    f.buffer.set_size(cut);
    std::swap(piece.bytes, f.buffer);
    if (!f.utf8) f.utf8 = reads_as_utf8(piece.bytes, o_.keep_other);
    f.hand(piece);
    piece.here = piece.bytes.size() <= kHereBytes;
    piece.ends_text = nul;
    if (nul) stopped_ = true;
    std::swap(f.buffer, f.rest);
    f.fresh = f.buffer.size();
    if (f.back_to_places && !cut_line && !f.last && !f.tape.ended()) {
      // The line that could not be placed has ended, and the bytes carried
      // are as the file holds them (no NULs held back behind them): the
      // rest of the file is cut by places again, from those bytes on.
      f.at = f.read_to - static_cast<off_t>(f.buffer.size());
      f.back_to_places = false;
      f.phase = File::Phase::Place;
    }
    return true;
  }
  return false;
}

}  // namespace umconv
