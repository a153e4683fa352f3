// umconv: converts NC program files between micrometres and millimetres from
// the shell, with the same engine and rules as the window.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cleanup.h"
#include "converted_list.h"
#include "engine/byte_buffer.h"
#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/convert.h"
#include "engine/file_io.h"
#include "engine/line_text.h"
#include "engine/report.h"
#include "file_identity.h"
#include "messages.h"
#include "options.h"
#include "ordered_hand_off.h"
#include "targets.h"
#include "test_pause.h"

namespace umconv {
namespace {

// Where result bytes go: standard output, or OUT through a writer that
// replaces OUT only when the whole run has succeeded. While the temporary
// file exists, a signal that ends the run removes it.
class Output {
 public:
  explicit Output(const std::optional<std::string>& path) : path_(path) {}
  ~Output() {
    file_.discard();
    cleanup::forget();
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  bool open() {
    if (!path_) return true;
    const int err = file_.open(*path_);
    if (err != 0) return fail(err);
    if (!file_.temp_path().empty()) cleanup::remember(file_.temp_path());
    return true;
  }
  bool write(std::string_view bytes) {
    const int err = path_ ? file_.write(bytes) : engine::write_all(STDOUT_FILENO, bytes);
    return err == 0 || fail(err);
  }
  bool commit() {
    if (!path_) return true;
    const int err = file_.commit();
    cleanup::forget();
    return err == 0 || fail(err);
  }

 private:
  bool fail(int err) {
    if (!path_) {
      say("standard output: " + engine::system_reason(err));
    } else if (file_.folder_refused()) {
      say_about(*path_, 0, "cannot create a file in " + file_.folder() + ": " + engine::system_reason(err));
    } else {
      say_about(*path_, 0, engine::system_reason(err));
    }
    return false;
  }

  std::optional<std::string> path_;
  engine::AtomicFileWriter file_;
};

// An input file open for reading, closed when the last block that reads
// from it is done.
struct Source {
  Source(int fd, bool owned, std::optional<FileIdentity> opened) : fd(fd), owned(owned), opened(opened) {}
  ~Source() {
    if (owned) ::close(fd);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  const int fd;
  const bool owned;
  // A regular file as it was when opened: it must be so still when read.
  const std::optional<FileIdentity> opened;
};

// What a file that is not text, or not as it was, gets instead of a result.
constexpr const char* kChanged = "changed while it was read";
constexpr const char* kUtf16 = "starts with a UTF-16 byte-order mark: UTF-16 text, which umconv does not read";

// A piece of one input file that starts at a line start and ends after a
// line end (or at the end of the file), and what converting it gave.
struct Block {
  std::size_t file = 0;
  engine::ByteBuffer bytes;
  // Where the bytes are still to be read from, by the converting thread:
  // length bytes at offset of source.
  std::shared_ptr<const Source> source;
  off_t offset = 0;
  std::size_t length = 0;
  bool utf8 = false;  // the bytes are UTF-8: decoded before, encoded after conversion
  bool mark = false;  // the result starts with the UTF-8 byte-order mark
  // A NUL byte is in the line after the block's lines: the file is not
  // text (or is UTF-16), and the run fails there.
  bool nul = false;
  // No bytes: the source has been read to its end, and must be unchanged.
  bool end_of_file = false;
  std::string read_error;  // why the file could not be read: reported in turn
  // Filled by the conversion:
  engine::ByteBuffer output;
  long long line_count = 0;          // lines converted, the failing one included
  std::vector<long long> long_lines;  // numbers (from 1) of the lines cut
  std::vector<engine::Finding> findings;  // with --report, --check, --strict; lines from 1
  std::string error;                  // conversion error message (UTF-8)
};

// Byte buffers handed back once written, so that the next blocks reuse
// memory that is already mapped instead of faulting in fresh pages.
template <class Buffer>
class Pool {
 public:
  Buffer take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return {};
    Buffer s = std::move(free_.back());
    free_.pop_back();
    s.clear();
    return s;
  }
  void give(Buffer&& s) {
    std::lock_guard lock(mutex_);
    if (free_.size() < kMaxKept && s.capacity() > 0) free_.push_back(std::move(s));
  }

 private:
  static constexpr std::size_t kMaxKept = 64;
  std::mutex mutex_;
  std::vector<Buffer> free_;
};

// The buffers of both sides of a block: the bytes read, the bytes converted.
struct BufferPool {
  Pool<engine::ByteBuffer> read;
  Pool<engine::ByteBuffer> converted;

  void give_back(Block& b) {
    read.give(std::move(b.bytes));
    converted.give(std::move(b.output));
  }
};

// The findings of the lines of a block, for --report, --strict and --check.
class Finder {
 public:
  Finder(const Options& o, const engine::DirectiveSet& set) : o_(o), set_(set) {
    if (o.report != Options::Report::None || o.strict) reading_.emplace(o.direction, set, o.mark);
    if (o.check) round_trip_.emplace(o.direction, set, o.mark);
  }
  // result: what converting line gave, with its line end when it has one.
  // With --keep-comments the comments are carried as they stand: what is
  // read and reported is the line without them.
  [[gnu::noinline]] void take(std::string_view line, std::string_view result, long long line_number, bool cut,
                              std::vector<engine::Finding>& out) {
    if (o_.keep_comments) {
      code_ = engine::without_comments(line, engine::comment_spans(line));
      code_result_.clear();
      engine::convert_line(o_.direction, set_, o_.mark, code_, code_result_);
      line = code_;
      result = code_result_;
    }
    if (reading_) {
      reading_->read(line);
      engine::report_line(*reading_, line, line_number, cut, out);
    }
    if (round_trip_) {
      if (result.ends_with("\r\n")) result.remove_suffix(2);
      round_trip_->check(line, result, line_number, out);
    }
  }

 private:
  const Options& o_;
  const engine::DirectiveSet& set_;
  std::optional<engine::LineReading> reading_;
  std::optional<engine::RoundTrip> round_trip_;
  std::string code_, code_result_;
};

// Runs one conversion step of a block; an error it raises becomes the
// block's error message (UTF-8), reported in turn by the writer.
template <class Step>
void converting(Block& b, Step step) {
  try {
    step();
  } catch (const engine::EngineError& e) {
    b.error = engine::cp1251_to_utf8(e.what());
  } catch (const std::exception& e) {
    b.error = e.what();
  }
}

// Converts the lines of a block; with a finder, also gathers their findings.
// Two instances, so that the plain conversion carries no test per line.
template <bool kFind, bool kKeepComments>
void convert_lines(const Options& o, const engine::DirectiveSet& set, Finder* finder, Block& b) {
  constexpr auto convert = kKeepComments ? engine::convert_line_keeping_comments : engine::convert_line;
  // One byte more than the converters see, to tell a cut line.
  engine::LineSplitter lines(engine::kMaxLineRead + 1);
  std::string result;
  auto on_line = [&](std::string_view line) __attribute__((always_inline)) {
    if (!b.error.empty()) return;
    ++b.line_count;
    const bool cut = line.size() > engine::kMaxLineRead;
    if (cut) [[unlikely]] {
      b.long_lines.push_back(b.line_count);
      line = line.substr(0, engine::kMaxLineRead);
    }
    converting(b, [&] {
      result.clear();
      if (convert(o.direction, set, o.mark, line, result)) result.append("\r\n", 2);
      b.output.append(result);
      if constexpr (kFind) finder->take(line, result, b.line_count, cut, b.findings);
    });
  };
  lines.feed(b.bytes, on_line);
  lines.finish(on_line);
}

// The plain conversion: the engine's whole-text walk over the block, which
// also names the lines it cut.
void convert_plain(const Options& o, const engine::DirectiveSet& set, Block& b) {
  std::size_t lines_read = 0;
  std::vector<std::size_t> cut;
  converting(b, [&] {
    engine::convert_text_to_buffer(o.direction, set, o.mark, b.bytes, b.output, &lines_read, &cut);
  });
  b.line_count = static_cast<long long>(lines_read);
  b.long_lines.assign(cut.begin(), cut.end());
}

// The longest UTF-8 text of kMaxLineRead + 1 characters.
constexpr std::size_t kMaxUtf8LineRead = 4 * (engine::kMaxLineRead + 1);

// The part of a UTF-8 line that the converters read: a line the splitter cut
// at kMaxUtf8LineRead bytes, maybe inside a character, loses its last one.
std::string_view utf8_line_read(std::string_view raw) {
  if (raw.size() >= kMaxUtf8LineRead) {
    while (!raw.empty() && (static_cast<unsigned char>(raw.back()) & 0xC0) == 0x80) raw.remove_suffix(1);
    if (!raw.empty()) raw.remove_suffix(1);
  }
  return raw;
}

// convert_lines for UTF-8 text: each line decoded to the code page (an
// error naming the line when it cannot be), converted, and encoded again.
void convert_utf8_lines(const Options& o, const engine::DirectiveSet& set, Finder* finder, Block& b) {
  engine::LineSplitter lines(kMaxUtf8LineRead);
  std::string result;
  auto on_line = [&](std::string_view raw) {
    if (!b.error.empty()) return;
    ++b.line_count;
    std::optional<std::string> line = engine::utf8_to_cp1251(utf8_line_read(raw));
    if (!line) {
      b.error = "the line is not UTF-8 or holds a character that Windows-1251 cannot hold";
      return;
    }
    const bool cut = line->size() > engine::kMaxLineRead;
    if (cut) {
      b.long_lines.push_back(b.line_count);
      line->resize(engine::kMaxLineRead);
    }
    converting(b, [&] {
      result.clear();
      const bool appends = o.keep_comments ? engine::convert_line_keeping_comments(o.direction, set, o.mark, *line, result)
                                           : engine::convert_line(o.direction, set, o.mark, *line, result);
      if (finder) finder->take(*line, result, b.line_count, cut, b.findings);
      if (!appends) return;
      b.output.append(engine::cp1251_to_utf8(result));
      b.output.append("\r\n");
    });
  };
  lines.feed(b.bytes, on_line);
  lines.finish(on_line);
}

// The input files are cut into blocks of about kBlockBytes at line ends. A
// line end is taken as a cut only where it is certain: a LF, or a CR
// with a byte after it (a CR at the end of a read may be the start of
// CR LF). A line longer than the line-read limit keeps only the bytes the
// converters will see, so memory stays bounded whatever the line length.
constexpr std::size_t kBlockBytes = 256 * 1024;

// Room for n bytes of a block, rounded up to a whole block: a buffer
// handed back then fits the next block whatever its cut, instead of being
// replaced by fresh memory that faults in page by page.
std::size_t block_room(std::size_t n) { return std::max(n, kBlockBytes); }

// The offset after the last certain line end in bytes (see above), or
// none when bytes hold none.
std::optional<std::size_t> after_last_line_end(std::string_view bytes) {
  const char* d = bytes.data();
  const auto* lf = static_cast<const char*>(::memrchr(d, '\n', bytes.size()));
  const auto* cr = bytes.size() > 1 ? static_cast<const char*>(::memrchr(d, '\r', bytes.size() - 1)) : nullptr;
  const char* last = lf != nullptr && (cr == nullptr || lf > cr) ? lf : cr;
  if (last == nullptr) return std::nullopt;
  return static_cast<std::size_t>(last - d) + 1;
}

// A NUL byte in bytes from `from` on: the bytes are cut back to the start of
// its line, and the block is marked. Returns whether there was one.
bool cut_at_nul(engine::ByteBuffer& bytes, std::size_t from, Block& b) {
  const std::string_view all = bytes.view();
  const std::size_t at = from + engine::text_length(all.substr(from));
  if (at == all.size()) return false;
  // A CR right before the NUL ends a line: no LF can follow it.
  const bool after_cr = at > 0 && all[at - 1] == '\r';
  bytes.set_size(after_cr ? at : after_last_line_end(all.substr(0, at)).value_or(0));
  b.nul = true;
  return true;
}

// Reads a block given by its place in the file. A file that has become
// shorter since it was placed is an error.
void read_placed(BufferPool& pool, Block& b) {
  b.bytes = pool.read.take();
  b.bytes.reserve(block_room(b.length));
  std::size_t got = 0;
  while (got < b.length) {
    const ssize_t n =
        engine::read_some_at(b.source->fd, b.bytes.data() + got, b.length - got, b.offset + static_cast<off_t>(got));
    if (n <= 0) {
      b.read_error = n < 0 ? engine::system_reason(errno) : kChanged;
      return;
    }
    got += static_cast<std::size_t>(n);
  }
  b.bytes.set_size(got);
  cut_at_nul(b.bytes, 0, b);
}

void convert_block(const Options& o, const engine::DirectiveSet& set, BufferPool& pool, Block& b) {
  if (b.end_of_file) return;
  if (b.source) {
    read_placed(pool, b);
    if (!b.read_error.empty()) return;
  }
  b.output = pool.converted.take();
  const std::size_t room = block_room(b.bytes.size());
  b.output.reserve(room + room / 2);
  if (b.mark) b.output.append(engine::kUtf8Mark);
  if (b.utf8) {
    std::optional<Finder> finder;
    if (o.finds()) finder.emplace(o, set);
    convert_utf8_lines(o, set, finder ? &*finder : nullptr, b);
  } else if (o.finds()) {
    Finder finder(o, set);
    if (o.keep_comments) convert_lines<true, true>(o, set, &finder, b);
    else convert_lines<true, false>(o, set, &finder, b);
  } else if (o.keep_comments) {
    convert_lines<false, true>(o, set, nullptr, b);
  } else {
    convert_plain(o, set, b);
  }
}

// --encoding auto: whether a file is UTF-8, told by the first line of bytes
// (which end at a line end) that holds a byte outside ASCII: that line, as
// far as the converters read it, must be well-formed UTF-8. None while
// every byte is ASCII, which reads the same either way.
std::optional<bool> reads_as_utf8(std::string_view bytes) {
  const auto high = std::find_if(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
  if (high == bytes.end()) return std::nullopt;
  const std::size_t at = static_cast<std::size_t>(high - bytes.begin());
  const std::size_t begin = after_last_line_end(bytes.substr(0, at)).value_or(0);
  const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
  return engine::is_utf8(utf8_line_read(bytes.substr(begin, end - begin)));
}

// What the first bytes of a file say of its encoding.
enum class Mark { None, Utf8, Utf16 };
Mark mark_of(std::string_view head) {
  if (engine::starts_with_utf16_mark(head)) return Mark::Utf16;
  return head.starts_with(engine::kUtf8Mark) ? Mark::Utf8 : Mark::None;
}

// Where reading a file in turn starts: whether its first bytes are still to
// be looked at for a byte-order mark, whether the mark is still to be
// written, and its encoding when known.
struct ReadingStart {
  bool look_for_mark = false;
  bool mark = false;
  std::optional<bool> utf8;
};

// The encoding a file's mark decides (the mark is then taken off the text),
// when it is not Windows-1251 by the command line.
bool mark_is_taken(const Options& o, Mark mark) {
  return mark == Mark::Utf8 && o.encoding != Options::Encoding::Cp1251;
}

// A regular file is cut by places: the reading thread reads only a few
// bytes before each cut to find a line end, and the converting threads read
// the blocks themselves, side by side. Starts at `at` (after a byte-order
// mark), the first block then carrying start.mark. Returns where reading in
// turn takes over (the file's size when done: a stretch without a line end,
// or a read that fails, is left to it), or none when emit stopped the run.
template <class Emit>
std::optional<off_t> place_blocks(const std::shared_ptr<const Source>& source, std::size_t file, ReadingStart& start,
                                  off_t at, off_t size, Emit& emit) {
  constexpr std::size_t kWindow = 4096;
  static_assert(kBlockBytes > kWindow);
  char window[kWindow];
  // A file of its mark alone still gets its mark.
  while (at < size || start.mark) {
    off_t end = size;
    if (size - at > static_cast<off_t>(kBlockBytes)) {
      const off_t from = at + static_cast<off_t>(kBlockBytes - kWindow);
      if (engine::read_some_at(source->fd, window, kWindow, from) != static_cast<ssize_t>(kWindow)) return at;
      const std::optional<std::size_t> cut = after_last_line_end(std::string_view(window, kWindow));
      if (!cut) return at;
      end = from + static_cast<off_t>(*cut);
    }
    Block b;
    b.file = file;
    b.source = source;
    b.offset = at;
    b.length = static_cast<std::size_t>(end - at);
    b.utf8 = start.utf8.value_or(false);
    b.mark = std::exchange(start.mark, false);
    if (!emit(std::move(b))) return std::nullopt;
    at = end;
  }
  return at;
}

// Hands on why a file cannot be read, to be said in turn. Returns false:
// the run stops there.
template <class Emit>
bool stop_reading(Emit& emit, std::size_t file, std::string reason) {
  Block b;
  b.file = file;
  b.read_error = std::move(reason);
  emit(std::move(b));
  return false;
}

// Reads the rest of a file in turn. Returns false when the run stops: emit
// stopped it, or the file cannot be read or is not text.
template <class Emit>
bool read_in_turn(const Options& o, BufferPool& pool, const Source& source, std::size_t file, ReadingStart start,
                  Emit& emit) {
  const std::size_t kKeep = o.encoding == Options::Encoding::Cp1251 ? engine::kMaxLineRead + 1 : kMaxUtf8LineRead;
  auto fail = [&](std::string reason) { return stop_reading(emit, file, std::move(reason)); };
  engine::ByteBuffer buffer;  // the carried start of a line, then the bytes read
  bool at_end = false;
  auto read_more = [&] {
    const std::size_t had = buffer.size();
    buffer.reserve(had + kBlockBytes);
    const ssize_t got = engine::read_some(source.fd, buffer.data() + had, kBlockBytes);
    if (got < 0) return false;
    buffer.set_size(had + static_cast<std::size_t>(got));
    at_end = got == 0;
    return true;
  };
  if (start.look_for_mark) {
    while (!at_end && buffer.size() < engine::kUtf8Mark.size())
      if (!read_more()) return fail(engine::system_reason(errno));
    const Mark mark = mark_of(buffer.view());
    if (mark == Mark::Utf16) return fail(kUtf16);
    if (mark_is_taken(o, mark)) {
      engine::ByteBuffer rest;
      rest.assign(buffer.view().substr(engine::kUtf8Mark.size()));
      buffer = std::move(rest);
      start.utf8 = true;
      start.mark = file == 0;
    }
  }
  std::size_t fresh = 0;  // where the bytes not yet looked at for a NUL start
  for (bool last = false; !last;) {
    if (fresh == buffer.size() && !at_end && !read_more()) return fail(engine::system_reason(errno));
    last = at_end;
    Block b;
    b.file = file;
    if (cut_at_nul(buffer, fresh, b)) last = true;
    const std::size_t cut = last ? buffer.size() : after_last_line_end(buffer.view()).value_or(0);
    engine::ByteBuffer rest = pool.read.take();
    const std::string_view tail = buffer.view().substr(cut);
    if (tail.size() > kKeep + 1) {
      // No line end in sight: keep the start of the line and a final CR.
      rest.assign(tail.substr(0, kKeep));
      if (tail.back() == '\r') rest.push_back('\r');
    } else {
      rest.assign(tail);
    }
    if (cut > 0 || b.nul || start.mark) {
      buffer.set_size(cut);
      b.bytes = std::move(buffer);
      if (!start.utf8) start.utf8 = reads_as_utf8(b.bytes);
      b.utf8 = start.utf8.value_or(false);
      b.mark = std::exchange(start.mark, false);
      const bool nul = b.nul;
      if (!emit(std::move(b)) || nul) return false;
    }
    buffer = std::move(rest);
    fresh = buffer.size();
    buffer.reserve(kBlockBytes + kKeep + 2);
  }
  return true;
}

// Reads one input file and hands its blocks to emit. Returns false when the
// run stops.
template <class Emit>
bool read_file(const Options& o, BufferPool& pool, std::size_t f, Emit& emit) {
  const std::string& name = o.files[f];
  const bool is_stdin = name == "-";
  const int fd = is_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  auto fail = [&](std::string reason) { return stop_reading(emit, f, std::move(reason)); };
  if (fd < 0) return fail(engine::system_reason(errno));
  std::optional<FileIdentity> opened = identity_of(fd);
  if (opened && !opened->regular) opened.reset();
  const auto source = std::make_shared<const Source>(fd, !is_stdin, opened);
  // Standard input may have been read before: only its start has a mark.
  const off_t offset = is_stdin ? ::lseek(fd, 0, SEEK_CUR) : 0;
  ReadingStart start;
  start.look_for_mark = offset <= 0;
  if (o.encoding != Options::Encoding::Auto) start.utf8 = o.encoding == Options::Encoding::Utf8;
  if (o.encoding != Options::Encoding::Auto && opened && offset == 0) {
    char head[3];
    const ssize_t n = engine::read_some_at(fd, head, sizeof head, 0);
    if (n < 0) return fail(engine::system_reason(errno));
    const Mark mark = mark_of(std::string_view(head, static_cast<std::size_t>(n)));
    if (mark == Mark::Utf16) return fail(kUtf16);
    start.look_for_mark = false;
    start.mark = mark_is_taken(o, mark) && f == 0;
    const off_t from = mark_is_taken(o, mark) ? static_cast<off_t>(engine::kUtf8Mark.size()) : 0;
    const std::optional<off_t> rest = place_blocks(source, f, start, from, opened->size, emit);
    if (!rest) return false;
    if (*rest < opened->size && ::lseek(fd, *rest, SEEK_SET) != *rest) return fail(engine::system_reason(errno));
    if (*rest < opened->size && !read_in_turn(o, pool, *source, f, start, emit)) return false;
  } else if (!read_in_turn(o, pool, *source, f, start, emit)) {
    return false;
  }
  if (!opened) return true;
  Block end;
  end.file = f;
  end.source = source;
  end.end_of_file = true;
  return emit(std::move(end));
}

// Reads the input files in order and hands their blocks to emit, which
// returns false to stop.
template <class Emit>
void read_blocks(const Options& o, BufferPool& pool, Emit&& emit) {
  for (std::size_t f = 0; f < o.files.size(); ++f) {
    if (!read_file(o, pool, f, emit)) return;
  }
}

// Writes converted blocks in input order, reports the first error, and
// tells the findings file by file; line numbers count from the start of
// each file.
class BlockWriter {
 public:
  BlockWriter(const Options& o, Output& out) : o_(o), out_(out) {}

  // Returns false once the run has failed.
  bool take(const Block& b) {
    if (failed_) return false;
    while (file_ < b.file) end_file();
    const std::string& name = o_.files[b.file];
    if (b.end_of_file) return check_unchanged(name, *b.source);
    if (!b.read_error.empty()) {
      say_about(name, 0, b.read_error);
      return fail();
    }
    if (!out_.write(b.output)) return fail();
    for (const long long line : b.long_lines)
      say_about(name, line_base_ + line, "line longer than " + std::to_string(engine::kMaxLineRead) + " characters, cut",
                Severity::Warning);
    take_findings(b);
    if (!b.error.empty()) {
      say_about(name, line_base_ + b.line_count, b.error);
      return fail();
    }
    line_base_ += b.line_count;
    if (b.nul) {
      say_about(name, 0, "holds a NUL byte at line " + std::to_string(line_base_ + 1) + ": not a text file, or UTF-16");
      return fail();
    }
    if (!paused_) {
      paused_ = true;
      test_pause(name);
    }
    return true;
  }

  // After the last block: the report of each file not yet told (after a
  // failure, only of the file it stopped in).
  void finish() {
    if (failed_) {
      end_file();
      return;
    }
    while (file_ < o_.files.size()) end_file();
  }

  bool failed() const { return failed_; }
  bool fail() {
    failed_ = true;
    return false;
  }
  // Findings of the whole run, shown or not.
  long long findings() const { return findings_; }
  // The last regular file read whole, as it was when opened and still was
  // when its last block was written.
  const std::optional<FileIdentity>& last_read() const { return last_read_; }

 private:
  bool check_unchanged(const std::string& name, const Source& source) {
    const std::optional<FileIdentity> now = identity_of(source.fd);
    if (!now || !unchanged(*source.opened, *now)) {
      say_about(name, 0, kChanged);
      return fail();
    }
    last_read_ = source.opened;
    return true;
  }
  // Round-trip findings are shown with --check; the rest with --report.
  bool shown(const engine::Finding& f) const {
    return o_.report != Options::Report::None || f.kind == engine::Finding::Kind::RoundTrip;
  }
  void take_findings(const Block& b) {
    const std::string& name = o_.files[b.file];
    for (engine::Finding f : b.findings) {
      ++findings_;
      if (!shown(f)) continue;
      f.line += line_base_;
      if (o_.report == Options::Report::Json) std::fputs((engine::finding_json(name, f) + "\n").c_str(), stderr);
      report_.add(f);
    }
  }
  void end_file() {
    if (file_ >= o_.files.size()) return;
    const std::string& name = o_.files[file_];
    if (o_.report == Options::Report::Json) {
      std::fputs((report_.json_summary(name) + "\n").c_str(), stderr);
    } else {
      // The lines come as "FILE: ..." in the code page; the name is put in
      // front as it is, not taken through the code page.
      for (const std::string& line : report_.lines("")) say(name + engine::cp1251_to_utf8(line));
    }
    report_ = engine::FileReport();
    ++file_;
    line_base_ = 0;
    paused_ = false;
  }

  const Options& o_;
  Output& out_;
  std::size_t file_ = 0;
  long long line_base_ = 0;
  bool paused_ = false;  // the test hook has had the current file
  bool failed_ = false;
  long long findings_ = 0;
  std::optional<FileIdentity> last_read_;
  engine::FileReport report_;
};

// One thread reads (the caller), up to `jobs` threads convert, and one
// writes the results in input order. At most twice as many blocks as
// converting threads are in flight, so memory stays bounded whatever the
// input size. Threads that cannot start are done without; the destructor
// stops and joins whatever runs.
class Pipeline {
 public:
  Pipeline(const Options& o, const engine::DirectiveSet& set, BlockWriter& writer, BufferPool& pool)
      : o_(o), set_(set), writer_(writer), pool_(pool) {}
  ~Pipeline() {
    {
      std::lock_guard lock(mutex_);
      reading_over_ = true;
      stop_ = true;
    }
    done_.stop();
    join_all();
  }
  Pipeline(const Pipeline&) = delete;
  Pipeline& operator=(const Pipeline&) = delete;

  // Whether the writing thread and the first converting thread run. The
  // others start as the blocks come, one for each block up to `jobs`: the
  // first block is converted while they start, and a short input starts no
  // more threads than it has blocks.
  bool start() {
    {
      // Only the calling thread takes the signals that remove the temporary file.
      const cleanup::SignalsHeldHere held;
      try {
        writing_ = std::thread([this] { write_loop(); });
      } catch (const std::system_error&) {
        return false;
      }
    }
    return add_worker();
  }

  // Queues a block; false once the run has stopped.
  bool push(Block&& b) {
    if (next_seq_ >= static_cast<long long>(workers_.size()) && workers_.size() < static_cast<std::size_t>(o_.jobs) &&
        more_workers_)
      add_worker();
    std::unique_lock lock(mutex_);
    slot_free_.wait(lock, [&] { return in_flight_ < max_in_flight_ || stop_; });
    if (stop_) return false;
    ++in_flight_;
    work_.emplace_back(next_seq_++, std::move(b));
    work_ready_.notify_one();
    return true;
  }

  // After the last block: waits until every block is written.
  void finish() {
    {
      std::lock_guard lock(mutex_);
      reading_over_ = true;
    }
    join_all();
  }

 private:
  void join_all() {
    work_ready_.notify_all();
    for (auto& t : workers_) {
      if (t.joinable()) t.join();
    }
    {
      std::lock_guard lock(mutex_);
      done_.close(next_seq_);
    }
    if (writing_.joinable()) writing_.join();
  }

  // Starts one more converting thread; when it cannot start, the run goes
  // on with those that run and starts no more.
  bool add_worker() {
    {
      const cleanup::SignalsHeldHere held;
      try {
        workers_.emplace_back([this] { convert_loop(); });
      } catch (const std::system_error&) {
        more_workers_ = false;
        return false;
      }
    }
    std::lock_guard lock(mutex_);
    max_in_flight_ = 2 * workers_.size();
    return true;
  }

  void convert_loop() {
    for (;;) {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [&] { return !work_.empty() || reading_over_ || stop_; });
      if (work_.empty()) return;
      auto [seq, block] = std::move(work_.front());
      work_.pop_front();
      const bool convert = block.read_error.empty() && !stop_;
      lock.unlock();
      if (convert) convert_block(o_, set_, pool_, block);
      done_.put(seq, std::move(block));
    }
  }

  void write_loop() {
    while (std::optional<Block> next = done_.take()) {
      Block& block = *next;
      bool ok = false;
      try {
        ok = writer_.take(block);
        pool_.give_back(block);
      } catch (const std::exception& e) {
        say(e.what());
        ok = writer_.fail();
      }
      std::lock_guard lock(mutex_);
      --in_flight_;
      if (!ok) {
        stop_ = true;
        work_ready_.notify_all();
      }
      slot_free_.notify_one();
      if (!ok) return;
    }
  }

  const Options& o_;
  const engine::DirectiveSet& set_;
  BlockWriter& writer_;
  BufferPool& pool_;

  OrderedHandOff<Block> done_;  // converted blocks, to be written in order
  std::mutex mutex_;  // guards everything below but the threads
  std::condition_variable work_ready_, slot_free_;
  std::size_t max_in_flight_ = 0;
  std::deque<std::pair<long long, Block>> work_;
  std::size_t in_flight_ = 0;
  bool reading_over_ = false, stop_ = false;
  long long next_seq_ = 0;

  // Started and joined by the reading thread only.
  std::vector<std::thread> workers_;
  bool more_workers_ = true;
  std::thread writing_;
};

// What a run came to: whether it succeeded, how many findings it had, and
// the last regular file it read whole.
struct RunResult {
  bool ok;
  long long findings;
  std::optional<FileIdentity> last_read;
};

RunResult convert_all(const Options& o, const engine::DirectiveSet& set, Output& out) {
  BlockWriter writer(o, out);
  auto result = [&writer] { return RunResult{!writer.failed(), writer.findings(), writer.last_read()}; };
  BufferPool pool;
  if (o.jobs > 1) {
    Pipeline pipeline(o, set, writer, pool);
    if (pipeline.start()) {
      read_blocks(o, pool, [&](Block&& b) { return pipeline.push(std::move(b)); });
      pipeline.finish();
      writer.finish();
      return result();
    }
  }
  read_blocks(o, pool, [&](Block&& b) {
    if (b.read_error.empty()) convert_block(o, set, pool, b);
    const bool ok = writer.take(b);
    pool.give_back(b);
    return ok;
  });
  writer.finish();
  return result();
}

// Converts o.files[i] alone into its own file. Returns whether it was
// replaced; adds its findings. A file converted in place is replaced only
// while its name still stands for the file that was read, as it was read.
bool convert_one(const Options& o, const engine::DirectiveSet& set, std::size_t i, long long& findings) {
  Options one = o;
  one.files = {o.files[i]};
  const std::string& name = o.files[i];
  one.output = o.in_place ? name : (std::filesystem::path(*o.output_dir) / std::filesystem::path(name).filename()).string();
  Output out(one.output);
  if (!out.open()) return false;
  const RunResult result = convert_all(one, set, out);
  findings += result.findings;
  if (!result.ok) return false;
  if (o.in_place && result.last_read) {
    const std::optional<FileIdentity> now = identity_at(name);
    if (!now || !unchanged(*result.last_read, *now)) {
      say_about(name, 0, "replaced or changed while it was converted: left as it is now");
      return false;
    }
  }
  // The file counts as converted once it is replaced: a signal waits until
  // the count says so.
  const cleanup::SignalsHeldHere held;
  if (o.in_place && !o.in_place_suffix.empty()) {
    if (const int err = engine::keep_backup(name, name + o.in_place_suffix)) {
      say_about(name + o.in_place_suffix, 0, engine::system_reason(err));
      return false;
    }
  }
  if (!out.commit()) return false;
  cleanup::set_converted(i + 1);
  return true;
}

// --output-dir and --in-place: each file in turn, each replaced only when
// it was converted whole; the first failure, or a signal that ends the run,
// ends it saying which files were converted and which were left as they were.
int convert_each(const Options& o, const engine::DirectiveSet& set) {
  if (o.output_dir && !make_output_folder(*o.output_dir)) return 1;
  const ConvertedList converted(o.files, using_json());
  long long findings = 0;
  std::size_t done = 0;
  {
    const cleanup::ToldOnSignal told(converted);
    while (done < o.files.size() && convert_one(o, set, done, findings)) ++done;
  }
  if (done < o.files.size()) {
    converted.write(STDERR_FILENO, done);
    return 1;
  }
  return o.strict && findings > 0 ? 3 : 0;
}

int run(int argc, char** argv) {
  Options o = parse_options(argc, argv);
  use_json(o.report == Options::Report::Json);
  refuse_overwriting_inputs(o);
  take_settings_letters(o);
  engine::DirectiveSet set;
  set.build_directives(o.divisible, o.non_divisible);
  cleanup::install();
  if (o.output_dir || o.in_place) return convert_each(o, set);
  Output out(o.output);
  if (!out.open()) return 1;
  const RunResult result = convert_all(o, set, out);
  if (!result.ok || !out.commit()) return 1;
  return o.strict && result.findings > 0 ? 3 : 0;
}

}  // namespace
}  // namespace umconv

int main(int argc, char** argv) {
  try {
    return umconv::run(argc, argv);
  } catch (const std::exception& e) {
    umconv::say(e.what());
  } catch (...) {
    umconv::say("unexpected error");
  }
  return 1;
}
