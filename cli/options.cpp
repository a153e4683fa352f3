#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "engine/codepage.h"
#include "engine/locale_mark.h"
#include "engine/scan_rules.h"
#include "engine/number_text.h"
#include "messages.h"

namespace umconv {
namespace {

constexpr const char* kHelp =
    "Usage: umconv --to mm|um [OPTION]... [FILE]...\n"
    "Convert the lines of NC programs (Windows-1251 text) between micrometres and\n"
    "millimetres. Each FILE is read in order; with no FILE, or when FILE is -,\n"
    "standard input is read. The result lines, each ending in CR LF, go to\n"
    "standard output or to OUT.\n"
    "\n"
    "  --to mm|um               mm: divide divisible numbers by 1000; um: multiply\n"
    "  --divisible LETTERS      letters whose numbers are scaled\n"
    "  --non-divisible LETTERS  letters whose numbers are copied unchanged\n"
    "  --settings INI           take both letter lists from the window's setting.ini\n"
    "  --decimal-mark C         decimal mark of the numbers (default: the locale's)\n"
    "  -o OUT                   write to OUT, replaced only when the run succeeds\n"
    "      --output-dir DIR     write each FILE's result to DIR, under its own name\n"
    "  -i, --in-place[=SUFFIX]  replace each FILE; with SUFFIX (-i.bak) keep a backup\n"
    "      --keep-comments      copy (comments) and ; comments into the result\n"
    "      --encoding ENC       cp1251 (default), utf-8 or auto, for input and output\n"
    "      --report[=json]      tell on standard error what the conversion dropped\n"
    "      --check              convert back and report numbers that do not survive\n"
    "      --strict             exit with status 3 when there is anything to report\n"
    "  -j, --jobs N             convert with N threads (default: one per core)\n"
    "  -h, --help               display this help and exit\n"
    "      --version            output version information and exit\n"
    "\n"
    "At least one letter is needed, from --divisible, --non-divisible or --settings;\n"
    "letters given on the command line win over the settings file. Comments are\n"
    "never read, and characters that belong to no listed letter are dropped. To\n"
    "micrometres . and , are both read as the point. Lines longer than 4096\n"
    "characters are cut, with a warning. OUT may be - or a descriptor such as\n"
    "/dev/stdout, which is written in place. Put -- before file names that start\n"
    "with -.\n"
    "\n"
    "Examples:\n"
    "  umconv --to mm --divisible XYZIJK --non-divisible NGFS part.nc > part-mm.txt\n"
    "  umconv --to um --settings setting.ini -o part-um.nc part-mm.txt\n"
    "  umconv --to mm --settings setting.ini --report --check --strict part.nc\n"
    "  umconv --to mm --settings setting.ini --output-dir mm/ programs/*.nc\n"
    "  umconv --to um --settings setting.ini -i.bak programs/*.nc\n"
    "\n"
    "Exit status: 0 success, 1 conversion or file error, 2 wrong usage,\n"
    "3 success but something to report (with --strict).\n";

std::string letters_in_code_page(const char* option, const char* utf8) {
  auto bytes = engine::utf8_to_cp1251(utf8);
  if (!bytes) usage_error(std::string(option) + ": \"" + utf8 + "\" holds a character that Windows-1251 cannot hold");
  return *bytes;
}

// Letters given on the command line must be able to start a directive: a
// digit, a sign, a blank or a point there belongs to a number, and "(" and
// ";" start a comment, which is never read.
void check_letters(const char* option, const std::optional<std::string>& letters, const char* given, char mark) {
  if (!letters) return;
  for (const char ch : *letters) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c <= ' ' || c == 0x7F || engine::scan::is_point(mark, ch) ||
        engine::scan::is_comment_start(ch))
      usage_error(std::string(option) + " takes letters, not digits, signs, blanks, points or comment marks: \"" +
                  given + "\"");
  }
}

int jobs_from(const char* text) {
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || n < 1 || n > 1024)
    usage_error(std::string("-j takes a number of threads from 1 to 1024, not \"") + text + "\"");
  return static_cast<int>(n);
}

// The option the parser could not take, as the user typed it. An unknown
// short option may sit inside a word ("-lx"): getopt names it in optopt and
// leaves optind behind; an unknown long one is the last word read. An option
// that lacks its value is always the last word of the command line.
std::string unknown_option(char** argv) {
  if (optopt != 0) return std::string("-") + static_cast<char>(optopt);
  const std::string_view last = argv[optind - 1];
  return std::string(last.substr(0, last.find('=')));
}
std::string option_without_value(char** argv) {
  const std::string_view last = argv[optind - 1];
  if (last.starts_with("--") || optopt >= 256) return std::string(last);
  return std::string("-") + static_cast<char>(optopt);
}

// --output-dir and --in-place write each FILE to a file of its own.
void check_one_output_per_file(const Options& o) {
  if (o.output_dir && o.in_place) usage_error("--output-dir and --in-place exclude each other");
  if (o.output) usage_error("-o cannot be combined with --output-dir or --in-place");
  if (o.files.empty()) usage_error("--output-dir and --in-place need FILE names");
  std::vector<std::string> names;
  for (const std::string& f : o.files) {
    if (f == "-") usage_error("standard input cannot be converted in place or into a folder");
    names.push_back(std::filesystem::path(f).filename().string());
  }
  std::sort(names.begin(), names.end());
  const auto twice = std::adjacent_find(names.begin(), names.end());
  if (o.output_dir && twice != names.end()) usage_error("two files named \"" + *twice + "\" for one folder");
}

}  // namespace

void check_some_letters(const Options& o) {
  if (o.divisible.empty() && o.non_divisible.empty())
    usage_error("no directive letters: give --divisible/--non-divisible or --settings");
}

Options parse_options(int argc, char** argv) {
  enum { kTo = 256, kDivisible, kNonDivisible, kDecimalMark, kVersion, kSettings, kReport, kStrict, kCheck, kOutputDir, kKeepComments, kEncoding };
  static const option long_options[] = {
      {"to", required_argument, nullptr, kTo},
      {"divisible", required_argument, nullptr, kDivisible},
      {"non-divisible", required_argument, nullptr, kNonDivisible},
      {"decimal-mark", required_argument, nullptr, kDecimalMark},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {"jobs", required_argument, nullptr, 'j'},
      {"settings", required_argument, nullptr, kSettings},
      {"report", optional_argument, nullptr, kReport},
      {"strict", no_argument, nullptr, kStrict},
      {"check", no_argument, nullptr, kCheck},
      {"output-dir", required_argument, nullptr, kOutputDir},
      {"keep-comments", no_argument, nullptr, kKeepComments},
      {"encoding", required_argument, nullptr, kEncoding},
      {"in-place", optional_argument, nullptr, 'i'},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  o.mark = engine::locale_decimal_mark();
  o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  bool have_direction = false;
  std::optional<std::string> divisible, non_divisible, settings_file;
  const char *divisible_given = "", *non_divisible_given = "";
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, ":o:j:hi::", long_options, nullptr)) != -1) {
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
        divisible_given = optarg;
        break;
      case kNonDivisible:
        non_divisible = letters_in_code_page("--non-divisible", optarg);
        non_divisible_given = optarg;
        break;
      case kDecimalMark: {
        const std::string mark = letters_in_code_page("--decimal-mark", optarg);
        // The mark must not be a character that a number text already uses,
        // nor a line end.
        if (mark.size() != 1 || !engine::is_plain_mark(mark[0]) || mark[0] == '\r' || mark[0] == '\n')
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
      case kReport:
        if (optarg == nullptr || std::strcmp(optarg, "text") == 0) {
          o.report = Options::Report::Text;
        } else if (std::strcmp(optarg, "json") == 0) {
          o.report = Options::Report::Json;
        } else {
          usage_error(std::string("--report takes text or json, not \"") + optarg + "\"");
        }
        break;
      case kStrict:
        o.strict = true;
        break;
      case kCheck:
        o.check = true;
        break;
      case kEncoding:
        if (std::strcmp(optarg, "cp1251") == 0) o.encoding = Options::Encoding::Cp1251;
        else if (std::strcmp(optarg, "utf-8") == 0 || std::strcmp(optarg, "utf8") == 0) o.encoding = Options::Encoding::Utf8;
        else if (std::strcmp(optarg, "auto") == 0) o.encoding = Options::Encoding::Auto;
        else usage_error(std::string("--encoding takes cp1251, utf-8 or auto, not \"") + optarg + "\"");
        break;
      case kKeepComments:
        o.keep_comments = true;
        break;
      case kOutputDir:
        if (*optarg == '\0') usage_error("--output-dir needs a folder name");
        o.output_dir = optarg;
        break;
      case 'i':
        o.in_place = true;
        o.in_place_suffix = optarg != nullptr ? optarg : "";
        break;
      case 'j':
        o.jobs = jobs_from(optarg);
        break;
      case 'h':
        std::fputs(kHelp, stdout);
        std::exit(0);
      case kVersion:
        std::fputs("umconv " UMCONV_VERSION "\n", stdout);
        std::exit(0);
      case ':':
        usage_error("option " + option_without_value(argv) + " needs a value");
      default: {
        const std::string name = unknown_option(argv);
        usage_error("unknown option " + name +
                    (name.starts_with("--") ? "" : " (put -- before file names that start with \"-\")"));
      }
    }
  }
  if (!have_direction) usage_error("--to mm or --to um is required");
  check_letters("--divisible", divisible, divisible_given, o.mark);
  check_letters("--non-divisible", non_divisible, non_divisible_given, o.mark);
  o.settings_file = settings_file;
  o.divisible_given = divisible.has_value();
  o.non_divisible_given = non_divisible.has_value();
  o.divisible = divisible.value_or("");
  o.non_divisible = non_divisible.value_or("");
  if (!settings_file) check_some_letters(o);
  if (o.output == "-") o.output.reset();
  for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (o.output_dir || o.in_place) check_one_output_per_file(o);
  if (o.files.empty()) o.files.emplace_back("-");
  return o;
}

}  // namespace umconv
