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
#include "engine/byte_buffer.h"
#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/convert.h"
#include "engine/file_io.h"
#include "engine/line_text.h"
#include "engine/report.h"
#include "messages.h"
#include "options.h"
#include "ordered_hand_off.h"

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
    say((path_ ? *path_ : std::string("standard output")) + ": " + engine::system_reason(err));
    return false;
  }

  std::optional<std::string> path_;
  engine::AtomicFileWriter file_;
};

// An input file open for reading, closed when the last block that reads
// from it is done.
struct Source {
  Source(int fd, bool owned, std::string label) : fd(fd), owned(owned), label(std::move(label)) {}
  ~Source() {
    if (owned) ::close(fd);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  std::string reason(int err) const { return label + ": " + engine::system_reason(err); }

  const int fd;
  const bool owned;
  const std::string label;  // the file's name, or "standard input"
};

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
  bool ends_file = false;  // the text ends in this block: the rest of the file is not text
  bool utf8 = false;  // the bytes are UTF-8: decoded before, encoded after conversion
  std::string read_error;  // the file could not be read: reported in turn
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

// convert_lines for UTF-8 text: each line decoded to the code page (an
// error naming the line when it cannot be), converted, and encoded again.
void convert_utf8_lines(const Options& o, const engine::DirectiveSet& set, Finder* finder, Block& b) {
  engine::LineSplitter lines(kMaxUtf8LineRead);
  std::string result;
  auto on_line = [&](std::string_view raw) {
    if (!b.error.empty()) return;
    ++b.line_count;
    if (raw.size() >= kMaxUtf8LineRead) {
      // Cut by the splitter, maybe inside a character: drop the last one.
      while (!raw.empty() && (static_cast<unsigned char>(raw.back()) & 0xC0) == 0x80) raw.remove_suffix(1);
      if (!raw.empty()) raw.remove_suffix(1);
    }
    std::optional<std::string> line = engine::utf8_to_cp1251(raw);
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

// Reads a block given by its place in the file. Text ends at the first NUL
// byte, and where the file has become shorter.
void read_placed(BufferPool& pool, Block& b) {
  b.bytes = pool.read.take();
  b.bytes.reserve(block_room(b.length));
  std::size_t got = 0;
  while (got < b.length) {
    const ssize_t n =
        engine::read_some_at(b.source->fd, b.bytes.data() + got, b.length - got, b.offset + static_cast<off_t>(got));
    if (n < 0) {
      b.read_error = b.source->reason(errno);
      return;
    }
    if (n == 0) {
      b.ends_file = true;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  b.bytes.set_size(got);
  if (const std::size_t length = engine::text_length(b.bytes); length < got) {
    b.bytes.set_size(length);
    b.ends_file = true;
  }
}

void convert_block(const Options& o, const engine::DirectiveSet& set, BufferPool& pool, Block& b) {
  if (b.source) {
    read_placed(pool, b);
    if (!b.read_error.empty()) return;
  }
  b.output = pool.converted.take();
  const std::size_t room = block_room(b.bytes.size());
  b.output.reserve(room + room / 2);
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

bool has_non_ascii(std::string_view bytes) {
  return std::any_of(bytes.begin(), bytes.end(), [](char c) { return (static_cast<unsigned char>(c) & 0x80) != 0; });
}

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

// A regular file is cut by places: the reading thread reads only a few
// bytes before each cut to find a line end, and the converting threads read
// the blocks themselves, side by side. Returns where reading in turn takes
// over (the file's size when done: a stretch without a line end, or a read
// that fails, is left to it), or none when emit stopped the run.
template <class Emit>
std::optional<off_t> place_blocks(const std::shared_ptr<const Source>& source, std::size_t file, bool utf8, off_t size,
                                  Emit& emit) {
  constexpr std::size_t kWindow = 4096;
  static_assert(kBlockBytes > kWindow);
  char window[kWindow];
  off_t at = 0;
  while (at < size) {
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
    b.utf8 = utf8;
    if (!emit(std::move(b))) return std::nullopt;
    at = end;
  }
  return at;
}

// Reads the rest of a file in turn. Returns false when emit stopped the run.
template <class Emit>
bool read_in_turn(const Options& o, BufferPool& pool, const Source& source, std::size_t file, Emit& emit) {
  const std::size_t kKeep = o.encoding == Options::Encoding::Cp1251 ? engine::kMaxLineRead + 1 : kMaxUtf8LineRead;
  // --encoding auto: undecided while the file holds only ASCII, which
  // reads the same either way.
  std::optional<bool> utf8;
  if (o.encoding != Options::Encoding::Auto) utf8 = o.encoding == Options::Encoding::Utf8;
  engine::ByteBuffer buffer;  // the carried start of a line, then the bytes read
  bool at_end = false;
  while (!at_end) {
    const std::size_t carried = buffer.size();
    buffer.reserve(carried + kBlockBytes);
    const ssize_t got = engine::read_some(source.fd, buffer.data() + carried, kBlockBytes);
    if (got < 0) {
      Block b;
      b.file = file;
      b.read_error = source.reason(errno);
      emit(std::move(b));
      return false;
    }
    buffer.set_size(carried + static_cast<std::size_t>(got));
    if (got == 0) at_end = true;
    if (const std::size_t length = engine::text_length(buffer.view().substr(carried)); length < std::size_t(got)) {
      buffer.set_size(carried + length);
      at_end = true;
    }
    const std::size_t cut = at_end ? buffer.size() : after_last_line_end(buffer.view()).value_or(0);
    engine::ByteBuffer rest = pool.read.take();
    const std::string_view tail = buffer.view().substr(cut);
    if (tail.size() > kKeep + 1) {
      // No line end in sight: keep the start of the line and a final CR.
      rest.assign(tail.substr(0, kKeep));
      if (tail.back() == '\r') rest.push_back('\r');
    } else {
      rest.assign(tail);
    }
    if (cut > 0) {
      buffer.set_size(cut);
      Block b;
      b.file = file;
      b.bytes = std::move(buffer);
      if (!utf8 && has_non_ascii(b.bytes)) utf8 = engine::is_utf8(b.bytes);
      b.utf8 = utf8.value_or(false);
      if (!emit(std::move(b))) return false;
    }
    buffer = std::move(rest);
    buffer.reserve(kBlockBytes + kKeep + 2);
  }
  return true;
}

// Reads the input files in order and hands their blocks to emit, which
// returns false to stop.
template <class Emit>
void read_blocks(const Options& o, BufferPool& pool, Emit&& emit) {
  for (std::size_t f = 0; f < o.files.size(); ++f) {
    const std::string& name = o.files[f];
    const bool is_stdin = name == "-";
    const int fd = is_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    const std::string label = is_stdin ? std::string("standard input") : name;
    if (fd < 0) {
      Block b;
      b.file = f;
      b.read_error = label + ": " + engine::system_reason(errno);
      emit(std::move(b));
      return;
    }
    const auto source = std::make_shared<const Source>(fd, !is_stdin, label);
    struct stat st {};
    if (o.encoding != Options::Encoding::Auto && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      const off_t start = is_stdin ? ::lseek(fd, 0, SEEK_CUR) : 0;
      if (start == 0) {
        const std::optional<off_t> rest = place_blocks(source, f, o.encoding == Options::Encoding::Utf8, st.st_size, emit);
        if (!rest) return;
        if (*rest == st.st_size) continue;
        if (::lseek(fd, *rest, SEEK_SET) != *rest) {
          Block b;
          b.file = f;
          b.read_error = source->reason(errno);
          emit(std::move(b));
          return;
        }
      }
    }
    if (!read_in_turn(o, pool, *source, f, emit)) return;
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
    if (text_ended_) return true;  // what follows a NUL byte is not text
    if (!b.read_error.empty()) {
      say(b.read_error);
      return fail();
    }
    if (!out_.write(b.output)) return fail();
    const std::string& name = o_.files[b.file];
    for (const long long line : b.long_lines)
      say(name + ":" + std::to_string(line_base_ + line) + ": line longer than " +
          std::to_string(engine::kMaxLineRead) + " characters, cut");
    take_findings(b);
    if (!b.error.empty()) {
      say(name + ":" + std::to_string(line_base_ + b.line_count) + ": " + b.error);
      return fail();
    }
    line_base_ += b.line_count;
    text_ended_ = b.ends_file;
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

 private:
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
      for (const std::string& line : report_.lines(name)) say(engine::cp1251_to_utf8(line));
    }
    report_ = engine::FileReport();
    ++file_;
    line_base_ = 0;
    text_ended_ = false;
  }

  const Options& o_;
  Output& out_;
  std::size_t file_ = 0;
  long long line_base_ = 0;
  bool text_ended_ = false;  // the current file's text has ended
  bool failed_ = false;
  long long findings_ = 0;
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

// What a run came to: whether it succeeded, and how many findings it had.
struct RunResult {
  bool ok;
  long long findings;
};

RunResult convert_all(const Options& o, const engine::DirectiveSet& set, Output& out) {
  BlockWriter writer(o, out);
  auto result = [&writer] { return RunResult{!writer.failed(), writer.findings()}; };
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
// replaced; adds its findings.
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
  if (o.in_place && !o.in_place_suffix.empty()) {
    if (const int err = engine::keep_backup(name, name + o.in_place_suffix)) {
      say(name + o.in_place_suffix + ": " + engine::system_reason(err));
      return false;
    }
  }
  return out.commit();
}

// --output-dir and --in-place: each file in turn, each replaced only when
// it was converted whole; the first failure ends the run, saying which
// files were converted and which were left as they were.
int convert_each(const Options& o, const engine::DirectiveSet& set) {
  if (o.output_dir) {
    std::error_code ec;
    std::filesystem::create_directories(*o.output_dir, ec);
    if (ec) {
      say(*o.output_dir + ": " + ec.message());
      return 1;
    }
  }
  long long findings = 0;
  for (std::size_t i = 0; i < o.files.size(); ++i) {
    if (convert_one(o, set, i, findings)) continue;
    auto list = [&](std::size_t from, std::size_t to) {
      std::string s;
      for (std::size_t k = from; k < to; ++k) s += (k > from ? ", " : "") + o.files[k];
      return s.empty() ? std::string("none") : s;
    };
    say("converted: " + list(0, i) + "; not converted: " + list(i, o.files.size()));
    return 1;
  }
  return o.strict && findings > 0 ? 3 : 0;
}

int run(int argc, char** argv) {
  Options o = parse_options(argc, argv);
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
