// umconv's file reader (FilePieces) on arbitrary texts with long lines,
// tape leaders and trailers, NULs and byte-order marks, read by places from
// a file in blocks of any size, or in turn from a pipe written in chunks of
// any size, converted by the run on no worker or on two.
//
// Property: the pieces, converted and taken in order, give what converting
// the whole text in one piece gives: the same output bytes, lines read,
// lines cut, error and its line; a NUL inside the text stops at its line,
// after the lines before it; the leader's and the trailer's NULs are told,
// never converted; a UTF-8 mark is taken where the encoding reads UTF-8, and
// a UTF-16 mark is refused.
//
// Input: a byte of switches (keep every other byte, UTF-8, a pipe, two
// workers, to micrometres), the block size, the leader's and the trailer's
// lengths, a long line (its length and where it goes), up to eight chunk
// sizes for the pipe, then the text.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "check.h"
#include "engine/codepage.h"
#include "engine/directives.h"
#include "engine/file_io.h"
#include "engine/rules.h"
#include "engine/run.h"
#include "file_pieces.h"

namespace {

using engine::Direction;

// What a run gave, told as umconv's writer would tell it.
struct Outcome {
  std::string out, error, read_error;
  long long lines = 0, error_line = 0;
  std::vector<long long> cut;
  bool nul = false, mark = false;
  std::size_t leader = 0, trailer = 0;
  bool in_order = true;  // the leader told before the first output, the trailer after the last
  bool operator==(const Outcome&) const = default;
};

std::string describe(const Outcome& o) {
  std::string s = "out " + fuzz::shown(o.out.substr(0, 300)) + " (" + std::to_string(o.out.size()) + " bytes), lines " +
                  std::to_string(o.lines) + ", error " + fuzz::shown(o.error) + " at " + std::to_string(o.error_line) +
                  ", read error " + fuzz::shown(o.read_error) + ", nul " + std::to_string(o.nul) + ", mark " +
                  std::to_string(o.mark) + ", leader " + std::to_string(o.leader) + ", trailer " +
                  std::to_string(o.trailer) + (o.in_order ? "" : ", told out of order") + ", cut";
  for (const long long l : o.cut) s += " " + std::to_string(l);
  return s;
}

std::string message_of(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  }
}

// Takes the pieces in order, as umconv's writer does, up to the first failure.
class Collect : public engine::ResultSink {
 public:
  bool take(engine::Piece& piece) override {
    const umconv::PieceNote& note = umconv::note_of(piece);
    if ((note.leader > 0 && (!got.out.empty() || got.lines > 0)) || (got.trailer > 0 && !piece.output.empty()))
      got.in_order = false;
    got.leader += note.leader;
    got.trailer += note.trailer;
    got.mark = got.mark || note.mark;
    if (!piece.read_error.empty()) {
      got.read_error = piece.read_error;
      return false;
    }
    got.out.append(piece.output.view());
    for (const std::size_t l : piece.cut_lines) got.cut.push_back(got.lines + static_cast<long long>(l));
    if (piece.error) {
      got.error = message_of(piece.error);
      got.error_line = got.lines + static_cast<long long>(piece.lines_read);
      got.lines = 0;  // the error's line tells them
      return false;
    }
    got.lines += static_cast<long long>(piece.lines_read);
    got.nul = piece.ends_text;
    return !piece.ends_text;
  }
  Outcome got;
};

// The whole text in one piece, as the tape, the marks and a NUL leave it.
Outcome whole_text(const engine::Rules& rules, const engine::PieceConversion& how, std::string_view bytes, bool utf8) {
  Outcome want;
  const std::size_t text = bytes.find_first_not_of('\0');
  if (text == std::string_view::npos) {
    want.leader = bytes.size();
    return want;
  }
  want.leader = text;
  want.trailer = bytes.size() - bytes.find_last_not_of('\0') - 1;
  bytes = bytes.substr(want.leader, bytes.size() - want.leader - want.trailer);
  if (engine::starts_with_utf16_mark(bytes)) {
    want.read_error = umconv::kUtf16;
    want.leader = want.trailer = 0;  // the refusal is all that is told
    return want;
  }
  if (utf8 && bytes.starts_with(engine::kUtf8Mark)) {
    want.mark = true;
    bytes.remove_prefix(engine::kUtf8Mark.size());
  }
  // A NUL inside: the text ends at the start of its line, and the trailer
  // is never reached.
  if (const std::size_t nul = bytes.find('\0'); nul != std::string_view::npos) {
    const std::size_t end = bytes.substr(0, nul).find_last_of("\r\n");
    bytes = bytes.substr(0, end == std::string_view::npos ? 0 : end + 1);
    want.nul = true;
    want.trailer = 0;
  }
  engine::Piece piece;
  piece.bytes.assign(bytes);
  piece.utf8 = utf8;
  engine::convert_piece(rules, how, piece);
  want.out = std::string(piece.output.view());
  want.cut.assign(piece.cut_lines.begin(), piece.cut_lines.end());
  if (piece.error) {
    want.error = message_of(piece.error);
    want.error_line = static_cast<long long>(piece.lines_read);
    want.nul = false;
    want.trailer = 0;
  } else {
    want.lines = static_cast<long long>(piece.lines_read);
  }
  return want;
}

struct TempFile {
  TempFile() {
    char name[] = "/tmp/file_pieces_fuzz.XXXXXX";
    fd = ::mkstemp(name);
    path = name;
  }
  ~TempFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  int fd;
  std::string path;
};

// Reads standard input from a pipe that a thread writes in the given chunks.
class PipedInput {
 public:
  PipedInput(std::string bytes, std::vector<std::size_t> chunks) {
    int p[2];
    if (::pipe(p) != 0) std::abort();
    saved_ = ::dup(STDIN_FILENO);
    ::dup2(p[0], STDIN_FILENO);
    ::close(p[0]);
    writer_ = std::thread([w = p[1], bytes = std::move(bytes), chunks = std::move(chunks)] {
      std::size_t at = 0, k = 0;
      while (at < bytes.size()) {
        const std::size_t n = std::min(bytes.size() - at, std::max<std::size_t>(1, chunks[k++ % chunks.size()]));
        if (engine::write_all(w, std::string_view(bytes).substr(at, n)) != 0) break;  // the reader has stopped
        at += n;
      }
      ::close(w);
    });
  }
  ~PipedInput() {
    ::dup2(saved_, STDIN_FILENO);  // closes the pipe's reading end: a writer still waiting stops
    ::close(saved_);
    writer_.join();
  }

 private:
  int saved_;
  std::thread writer_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool no_sigpipe = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)no_sigpipe;
  FuzzedDataProvider in(data, size);
  const auto how = in.ConsumeIntegral<std::uint8_t>();
  const bool keep_other = (how & 1) != 0, utf8 = (how & 2) != 0, piped = (how & 4) != 0, workers = (how & 8) != 0;
  const Direction d = (how & 16) != 0 ? Direction::ToMicrometres : Direction::ToMillimetres;
  const std::size_t block = in.ConsumeIntegralInRange<std::size_t>(2, 700);
  const std::size_t leader = in.ConsumeIntegralInRange<std::size_t>(0, 3) == 0 ? in.ConsumeIntegral<std::uint8_t>() : 0;
  const std::size_t trailer = in.ConsumeIntegralInRange<std::size_t>(0, 3) == 0 ? in.ConsumeIntegral<std::uint8_t>() : 0;
  // A line past the line read limit, made of one token again and again.
  const std::size_t long_line = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(4000, 9000) : 0;
  std::string token = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(1, 6));
  if (token.empty()) token = "X1 ";  // the input has run out
  const std::size_t long_at = in.ConsumeIntegral<std::uint16_t>();
  std::vector<std::size_t> chunks(in.ConsumeIntegralInRange<std::size_t>(1, 8));
  for (std::size_t& c : chunks) c = in.ConsumeIntegralInRange<std::size_t>(1, 5000);
  std::string text = in.ConsumeRemainingBytesAsString();
  if (long_line > 0) {
    std::string line;
    while (line.size() < long_line) line += token;
    text.insert(std::min<std::size_t>(long_at, text.size()), line);
  }
  const std::string bytes = std::string(leader, '\0') + text + std::string(trailer, '\0');

  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGF");
  const engine::Rules rules(d, set, ',');
  umconv::Options o;
  o.direction = d;
  o.keep_other = keep_other;
  o.encoding = utf8 ? umconv::Options::Encoding::Utf8 : umconv::Options::Encoding::Cp1251;
  engine::RunOptions run;
  run.conversion.keep_other = keep_other;
  run.workers = workers ? 2 : 0;

  TempFile file;
  if (engine::write_all(file.fd, bytes) != 0) std::abort();
  o.files = {piped ? std::string("-") : file.path};
  Collect got;
  {
    const std::optional<PipedInput> pipe = piped ? std::optional<PipedInput>(std::in_place, bytes, chunks) : std::nullopt;
    umconv::FilePieces pieces(o, block);
    engine::run(rules, pieces, got, run);
  }
  const Outcome want = whole_text(rules, run.conversion, bytes, utf8);
  FUZZ_CHECK(got.got == want, std::string(piped ? "piped" : "by places") + ", block " + std::to_string(block) +
                                  (keep_other ? ", keeping other bytes" : "") + (utf8 ? ", UTF-8" : "") +
                                  (workers ? ", two workers" : "") + "\ngot  " + describe(got.got) + "\nwant " +
                                  describe(want) + "\ntext " + fuzz::shown(bytes.substr(0, 600)));
  return 0;
}
