// umconv: converts NC program files between micrometres and millimetres from
// the shell, with the same engine and rules as the window.
#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/codepage.h"
#include "engine/convert.h"
#include "engine/file_io.h"
#include "engine/line_text.h"
#include "engine/locale_mark.h"

namespace {

constexpr const char* kUsage =
    "Usage: umconv --to mm|um [--divisible LETTERS] [--non-divisible LETTERS]\n"
    "              [--decimal-mark C] [-o OUT] [FILE ...]\n"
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
    "  --decimal-mark C        decimal mark for reading and writing numbers\n"
    "                          (default: the locale's)\n"
    "  -o OUT                  write to OUT; it is replaced only when the run succeeds\n"
    "  --help                  show this text\n"
    "\n"
    "Exit status: 0 success, 1 conversion or file error, 2 wrong usage.\n";

struct Options {
  engine::Direction direction = engine::Direction::ToMillimetres;
  std::string divisible, non_divisible;
  char mark = '.';
  std::optional<std::string> output;
  std::vector<std::string> files;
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
  enum { kTo = 256, kDivisible, kNonDivisible, kDecimalMark, kHelp };
  static const option long_options[] = {
      {"to", required_argument, nullptr, kTo},
      {"divisible", required_argument, nullptr, kDivisible},
      {"non-divisible", required_argument, nullptr, kNonDivisible},
      {"decimal-mark", required_argument, nullptr, kDecimalMark},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  o.mark = engine::locale_decimal_mark();
  bool have_direction = false;
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":o:", long_options, nullptr)) != -1) {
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
        o.divisible = letters_in_code_page("--divisible", optarg);
        break;
      case kNonDivisible:
        o.non_divisible = letters_in_code_page("--non-divisible", optarg);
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
      case 'o':
        o.output = optarg;
        break;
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
    const int err = path_ ? file_.write(bytes) : write_stdout(bytes);
    return err == 0 || fail(err);
  }
  bool commit() {
    if (!path_) return true;
    const int err = file_.commit();
    return err == 0 || fail(err);
  }

 private:
  static int write_stdout(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return 0;
  }
  bool fail(int err) {
    std::fprintf(stderr, "umconv: %s: %s\n", path_ ? path_->c_str() : "standard output",
                 engine::system_reason(err).c_str());
    return false;
  }

  std::optional<std::string> path_;
  engine::AtomicFileWriter file_;
};

// Converts one input file into out; returns false after reporting an error.
bool convert_file(const Options& o, const engine::DirectiveSet& set, const std::string& name,
                  Output& out) {
  const bool is_stdin = name == "-";
  const int fd = is_stdin ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "umconv: %s: %s\n", name.c_str(), engine::system_reason(errno).c_str());
    return false;
  }
  constexpr std::size_t kChunk = 1 << 20;
  std::vector<char> chunk(kChunk);
  std::string results;
  results.reserve(kChunk + kChunk / 2);
  engine::LineSplitter lines(engine::kMaxLineRead);
  long long line_number = 0;
  std::string error;
  bool ok = true;

  auto on_line = [&](std::string_view line) {
    if (!error.empty()) return;
    ++line_number;
    try {
      if (engine::convert_line(o.direction, set, o.mark, line, results)) results += "\r\n";
    } catch (const engine::EngineError& e) {
      error = engine::cp1251_to_utf8(e.what());
    }
  };
  for (;;) {
    const ssize_t got = ::read(fd, chunk.data(), chunk.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "umconv: %s: %s\n", is_stdin ? "standard input" : name.c_str(),
                   engine::system_reason(errno).c_str());
      ok = false;
      break;
    }
    if (got == 0) {
      lines.finish(on_line);
      break;
    }
    lines.feed(std::string_view(chunk.data(), static_cast<std::size_t>(got)), on_line);
    if (!error.empty() || lines.ended()) break;
    if (results.size() >= kChunk) {
      if (!out.write(results)) {
        ok = false;
        break;
      }
      results.clear();
    }
  }
  if (!is_stdin) ::close(fd);
  if (ok && !out.write(results)) ok = false;
  if (ok && !error.empty()) {
    std::fprintf(stderr, "umconv: %s:%lld: %s\n", name.c_str(), line_number, error.c_str());
    ok = false;
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = parse_options(argc, argv);
  engine::DirectiveSet set;
  set.build_directives(o.divisible, o.non_divisible);
  Output out(o.output);
  if (!out.open()) return 1;
  for (const auto& name : o.files)
    if (!convert_file(o, set, name, out)) return 1;
  return out.commit() ? 0 : 1;
}
