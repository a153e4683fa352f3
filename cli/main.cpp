// umconv: converts NC program files between micrometres and millimetres from
// the shell, with the same engine and rules as the window.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/codepage.h"
#include "engine/convert.h"
#include "engine/file_io.h"
#include "engine/line_text.h"
#include "engine/locale_mark.h"
#include "settings/settings_store.h"

namespace {

constexpr const char* kUsage =
    "Usage: umconv --to mm|um [--divisible LETTERS] [--non-divisible LETTERS]\n"
    "              [--decimal-mark C] [--settings INI] [-j N] [-o OUT] [FILE ...]\n"
    "\n"
    "Converts the lines of NC programs (Windows-1251 text) between micrometres\n"
    "and millimetres. Reads each FILE in order, or standard input when there is\n"
    "none or FILE is \"-\", and writes the result lines, each ending in CR LF, to\n"
    "standard output or to OUT.\n"
    "\n"
    "  --to mm|um              mm: divide the numbers of divisible directives by 1000;\n"
    "                          um: multiply them by 1000\n"
    "  --divisible LETTERS     letters whose numbers are scaled (default: none)\n"
    "  --non-divisible LETTERS letters whose numbers are copied (default: none)\n"
    "  --settings INI          take both letter lists from the window's settings file\n"
    "                          (setting.ini); the two options above override it\n"
    "  --decimal-mark C        decimal mark for reading and writing numbers\n"
    "                          (default: the locale's)\n"
    "  -o OUT                  write to OUT; it is replaced only when the run succeeds\n"
    "  -j, --jobs N            convert with N threads (default: the number of cores);\n"
    "                          the output keeps the input's order\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 success, 1 conversion or file error, 2 wrong usage.\n";

struct Options {
  engine::Direction direction = engine::Direction::ToMillimetres;
  std::string divisible, non_divisible;
  char mark = '.';
  std::optional<std::string> output;
  std::vector<std::string> files;
  int jobs = 1;
};

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "umconv: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

std::string letters_in_code_page(const char* option, const char* utf8) {
  auto bytes = engine::utf8_to_cp1251(utf8);
  if (!bytes) usage_error(std::string(option) + ": \"" + utf8 + "\" holds a character that Windows-1251 cannot hold");
  return *bytes;
}

Options parse_options(int argc, char** argv) {
  enum { kTo = 256, kDivisible, kNonDivisible, kDecimalMark, kHelp, kJobs, kSettings };
  static const option long_options[] = {
      {"to", required_argument, nullptr, kTo},
      {"divisible", required_argument, nullptr, kDivisible},
      {"non-divisible", required_argument, nullptr, kNonDivisible},
      {"decimal-mark", required_argument, nullptr, kDecimalMark},
      {"help", no_argument, nullptr, kHelp},
      {"jobs", required_argument, nullptr, kJobs},
      {"settings", required_argument, nullptr, kSettings},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  o.mark = engine::locale_decimal_mark();
  o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool have_direction = false;
  std::optional<std::string> divisible, non_divisible, settings_file;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":o:j:", long_options, nullptr)) != -1) {
    switch (c) {
      case kTo:
        if (std::strcmp(optarg, "mm") == 0) {
          o.direction = engine::Direction::ToMillimetres;
        } else if (std::strcmp(optarg, "um") == 0) {
          o.direction = engine::Direction::ToMicrometres;
        } else {
          usage_error(std::string("--to takes mm or um, not \"") + optarg + "\"");
        }
        have_direction = true;
        break;
      case kDivisible:
        divisible = letters_in_code_page("--divisible", optarg);
        break;
      case kNonDivisible:
        non_divisible = letters_in_code_page("--non-divisible", optarg);
        break;
      case kDecimalMark: {
        const std::string mark = letters_in_code_page("--decimal-mark", optarg);
        // The mark must not be a character that a number text already uses.
        if (mark.size() != 1 || std::strchr("0123456789+-eE \r\n", mark[0]) != nullptr)
          usage_error(std::string("--decimal-mark takes one character other than a digit, sign, "
                                  "E or blank, not \"") + optarg + "\"");
        o.mark = mark[0];
        break;
      }
      case kSettings:
        settings_file = optarg;
        break;
      case 'o':
        o.output = optarg;
        break;
      case 'j':
      case kJobs: {
        char* end = nullptr;
        const long n = std::strtol(optarg, &end, 10);
        if (end == optarg || *end != '\0' || n < 1 || n > 1024)
          usage_error(std::string("-j takes a number of threads from 1 to 1024, not \"") + optarg + "\"");
        o.jobs = static_cast<int>(n);
        break;
      }
      case kHelp:
        std::fputs(kUsage, stdout);
        std::exit(0);
      case ':':
        usage_error(std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        usage_error(std::string("unknown option ") + argv[optind - 1]);
    }
  }
  if (!have_direction) usage_error("--to mm or --to um is required");
  if (settings_file) {
    // The lists come from the settings file (read only); letters given on
    // the command line win.
    std::string probe;
    if (const int err = engine::read_whole_file(*settings_file, probe)) {
      std::fprintf(stderr, "umconv: %s: %s\n", settings_file->c_str(), engine::system_reason(err).c_str());
      std::exit(1);
    }
    const settings::SettingsStore store(*settings_file);
    o.divisible = store.ReadText(settings::names::kDivisible, settings::names::kDelDirect, "");
    o.non_divisible = store.ReadText(settings::names::kNonDivisible, settings::names::kBukDirect, "");
  }
  if (divisible) o.divisible = *divisible;
  if (non_divisible) o.non_divisible = *non_divisible;
  for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (o.files.empty()) o.files.emplace_back("-");
  return o;
}

// Where result bytes go: standard output, or OUT through a writer that
// replaces OUT only when the whole run has succeeded.
class Output {
 public:
  explicit Output(const std::optional<std::string>& path) : path_(path) {}

  bool open() {
    if (!path_) return true;
    const int err = file_.open(*path_);
    if (err != 0) return fail(err);
    return true;
  }
  bool write(std::string_view bytes) {
    const int err = path_ ? file_.write(bytes) : engine::write_all(STDOUT_FILENO, bytes);
    return err == 0 || fail(err);
  }
  bool commit() {
    if (!path_) return true;
    const int err = file_.commit();
    return err == 0 || fail(err);
  }

 private:
  bool fail(int err) {
    std::fprintf(stderr, "umconv: %s: %s\n", path_ ? path_->c_str() : "standard output",
                 engine::system_reason(err).c_str());
    return false;
  }

  std::optional<std::string> path_;
  engine::AtomicFileWriter file_;
};

// A piece of one input file that starts at a line start and ends after a
// line end (or at the end of the file), and what converting it gave.
struct Block {
  std::size_t file = 0;
  std::string bytes;
  std::string read_error;  // the file could not be read: reported in turn
  // Filled by the conversion:
  std::string output;
  long long line_count = 0;  // lines converted, the failing one included
  std::string error;         // conversion error message (UTF-8)
};

// Byte buffers handed back once written, so that the next blocks reuse
// memory that is already mapped instead of faulting in fresh pages.
class BufferPool {
 public:
  std::string take() {
    std::lock_guard lock(mutex_);
    if (free_.empty()) return {};
    std::string s = std::move(free_.back());
    free_.pop_back();
    s.clear();
    return s;
  }
  void give(std::string&& s) {
    std::lock_guard lock(mutex_);
    if (free_.size() < kMaxKept && s.capacity() > 0) free_.push_back(std::move(s));
  }

 private:
  static constexpr std::size_t kMaxKept = 64;
  std::mutex mutex_;
  std::vector<std::string> free_;
};

void convert_block(const Options& o, const engine::DirectiveSet& set, BufferPool& pool, Block& b) {
  b.output = pool.take();
  b.output.reserve(b.bytes.size() + b.bytes.size() / 2);
  std::size_t lines_read = 0;
  try {
    engine::convert_text(o.direction, set, o.mark, b.bytes, b.output, &lines_read);
  } catch (const engine::EngineError& e) {
    b.error = engine::cp1251_to_utf8(e.what());
  }
  b.line_count = static_cast<long long>(lines_read);
}

// Reads the input files in order and cuts them into blocks of about
// kBlockBytes at line ends; hands each block to emit, which returns false to
// stop. A line end is taken as a cut only where it is certain: a LF, or a CR
// with a byte after it (a CR at the end of a read may be the start of
// CR LF). A line longer than the line-read limit keeps only the bytes the
// converters will see, so memory stays bounded whatever the line length.
constexpr std::size_t kBlockBytes = 256 * 1024;

template <class Emit>
void read_blocks(const Options& o, BufferPool& pool, Emit&& emit) {
  constexpr std::size_t kKeep = engine::kMaxLineRead + 1;
  for (std::size_t f = 0; f < o.files.size(); ++f) {
    const std::string& name = o.files[f];
    const bool is_stdin = name == "-";
    const int fd = is_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    auto failed = [&](int err) {
      Block b;
      b.file = f;
      b.read_error = std::string(is_stdin ? "standard input" : name.c_str()) + ": " + engine::system_reason(err);
      emit(std::move(b));
    };
    if (fd < 0) return failed(errno);
    std::string buffer;  // the carried start of a line, then the bytes read
    bool go_on = true, at_end = false;
    while (go_on && !at_end) {
      const std::size_t carried = buffer.size();
      buffer.resize(carried + kBlockBytes);
      const ssize_t got = ::read(fd, buffer.data() + carried, kBlockBytes);
      if (got < 0) {
        buffer.resize(carried);
        if (errno == EINTR) continue;
        const int err = errno;
        if (!is_stdin) ::close(fd);
        return failed(err);
      }
      buffer.resize(carried + static_cast<std::size_t>(got));
      if (got == 0) at_end = true;
      // Text ends at the first NUL byte.
      if (const void* nul = std::memchr(buffer.data() + carried, '\0', static_cast<std::size_t>(got))) {
        buffer.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.data()));
        at_end = true;
      }
      std::size_t cut = 0;
      if (at_end) {
        cut = buffer.size();
      } else {
        const char* d = buffer.data();
        const auto* lf = static_cast<const char*>(::memrchr(d, '\n', buffer.size()));
        const auto* cr = buffer.size() > 1 ? static_cast<const char*>(::memrchr(d, '\r', buffer.size() - 1)) : nullptr;
        const char* last = lf != nullptr && (cr == nullptr || lf > cr) ? lf : cr;
        if (last != nullptr) cut = static_cast<std::size_t>(last - d) + 1;
      }
      std::string rest = pool.take();
      rest.assign(buffer, cut);
      if (rest.size() > kKeep + 1) {
        // No line end in sight: keep the start of the line and a final CR.
        const bool cr_last = rest.back() == '\r';
        rest.resize(kKeep);
        if (cr_last) rest += '\r';
      }
      if (cut > 0) {
        buffer.resize(cut);
        Block b;
        b.file = f;
        b.bytes = std::move(buffer);
        go_on = emit(std::move(b));
      }
      buffer = std::move(rest);
      buffer.reserve(kBlockBytes + kKeep + 2);
    }
    if (!is_stdin) ::close(fd);
    if (!go_on) return;
  }
}

// Writes converted blocks in input order and reports the first error; line
// numbers count from the start of each file.
class BlockWriter {
 public:
  BlockWriter(const Options& o, Output& out) : o_(o), out_(out) {}

  // Returns false once the run has failed.
  bool take(const Block& b) {
    if (failed_) return false;
    if (b.file != file_) {
      file_ = b.file;
      line_base_ = 0;
    }
    if (!b.read_error.empty()) {
      std::fprintf(stderr, "umconv: %s\n", b.read_error.c_str());
      return fail();
    }
    if (!out_.write(b.output)) return fail();
    if (!b.error.empty()) {
      std::fprintf(stderr, "umconv: %s:%lld: %s\n", o_.files[b.file].c_str(), line_base_ + b.line_count,
                   b.error.c_str());
      return fail();
    }
    line_base_ += b.line_count;
    return true;
  }
  bool failed() const { return failed_; }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }
  const Options& o_;
  Output& out_;
  std::size_t file_ = 0;
  long long line_base_ = 0;
  bool failed_ = false;
};

// One thread reads, `jobs` threads convert, and the results are written in
// input order. At most 2 * jobs blocks are in flight, so memory stays
// bounded whatever the input size.
bool convert_all(const Options& o, const engine::DirectiveSet& set, Output& out) {
  BlockWriter writer(o, out);
  BufferPool pool;
  auto recycle = [&pool](Block& b) {
    pool.give(std::move(b.bytes));
    pool.give(std::move(b.output));
  };
  if (o.jobs <= 1) {
    read_blocks(o, pool, [&](Block&& b) {
      if (b.read_error.empty()) convert_block(o, set, pool, b);
      const bool ok = writer.take(b);
      recycle(b);
      return ok;
    });
    return !writer.failed();
  }

  std::mutex mutex;
  std::condition_variable work_ready, done_ready, slot_free;
  std::deque<std::pair<long long, Block>> work;
  std::map<long long, Block> done;
  const std::size_t max_in_flight = static_cast<std::size_t>(2 * o.jobs);
  std::size_t in_flight = 0;
  bool reading_over = false, stop = false;
  long long next_seq = 0;

  std::vector<std::thread> workers;
  for (int i = 0; i < o.jobs; ++i) {
    workers.emplace_back([&] {
      for (;;) {
        std::unique_lock lock(mutex);
        work_ready.wait(lock, [&] { return !work.empty() || reading_over || stop; });
        if (work.empty()) return;
        auto [seq, block] = std::move(work.front());
        work.pop_front();
        lock.unlock();
        if (block.read_error.empty() && !stop) convert_block(o, set, pool, block);
        lock.lock();
        done.emplace(seq, std::move(block));
        done_ready.notify_one();
      }
    });
  }
  std::thread writing([&] {
    long long want = 0;
    for (;;) {
      std::unique_lock lock(mutex);
      done_ready.wait(lock, [&] { return done.count(want) != 0 || (reading_over && want == next_seq); });
      auto it = done.find(want);
      if (it == done.end()) return;
      Block block = std::move(it->second);
      done.erase(it);
      lock.unlock();
      const bool ok = writer.take(block);
      recycle(block);
      lock.lock();
      --in_flight;
      ++want;
      if (!ok) {
        stop = true;
        work_ready.notify_all();
      }
      slot_free.notify_one();
      if (!ok) return;
    }
  });

  read_blocks(o, pool, [&](Block&& b) {
    std::unique_lock lock(mutex);
    slot_free.wait(lock, [&] { return in_flight < max_in_flight || stop; });
    if (stop) return false;
    ++in_flight;
    work.emplace_back(next_seq++, std::move(b));
    work_ready.notify_one();
    return true;
  });
  {
    std::lock_guard lock(mutex);
    reading_over = true;
  }
  work_ready.notify_all();
  done_ready.notify_all();
  for (auto& t : workers) t.join();
  {
    std::lock_guard lock(mutex);
    done_ready.notify_all();
  }
  writing.join();
  return !writer.failed();
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  engine::DirectiveSet set;
  set.build_directives(o.divisible, o.non_divisible);
  Output out(o.output);
  if (!out.open()) return 1;
  if (!convert_all(o, set, out)) return 1;
  return out.commit() ? 0 : 1;
}
