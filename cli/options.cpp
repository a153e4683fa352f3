#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/codepage.h"
#include "engine/locale_mark.h"
#include "engine/scan_rules.h"
#include "engine/number_text.h"
#include "messages.h"
#include "option_table.h"

namespace umconv {
namespace {

// Letters given on the command line must be able to start a directive: a
// digit, a sign, a blank or a point there belongs to a number, and "(" and
// ";" start a comment, which is never read.
void check_letters(const char* option, const std::optional<std::string>& letters, const char* given, char mark) {
  if (!letters) return;
  for (const char ch : *letters) {
    if (engine::scan::refused_in_lists(mark, ch))
      usage_error(std::string(option) + " takes letters, not digits, signs, blanks, points or comment marks: \"" +
                  given + "\"");
  }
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
  for (const std::string& f : o.files)
    if (f == "-") usage_error("standard input cannot be converted in place or into a folder");
}

// The locale's decimal mark, where --decimal-mark gives none. Only "." and
// "," are marks (see set_mark): another one, such as the Arabic decimal
// separator of a locale of the user's own, gives "." and a warning.
char mark_of_locale() {
  const std::string radix = engine::locale_radix();
  if (radix == ",") return ',';
  if (radix != "." && !radix.empty())
    say("the locale's decimal mark \"" + radix + "\" is neither \".\" nor \",\"; writing \".\" (--decimal-mark chooses)",
        Severity::Warning);
  return '.';
}

}  // namespace

void check_some_letters(const Options& o) {
  // --keep-other converts the divisible letters' numbers and nothing else.
  if (o.keep_other && o.divisible.empty()) usage_error("no divisible letters: nothing would be converted");
  if (o.divisible.empty() && o.non_divisible.empty())
    usage_error("no directive letters: give --divisible/--non-divisible or --settings");
}

namespace {

// getopt's long options and short ones made from the option table.
struct GetoptTable {
  std::vector<option> longs;
  std::string shorts = ":";  // a missing value is told apart from an unknown option
  GetoptTable() {
    const std::span<const OptionDef> table = option_table();
    for (std::size_t i = 0; i < table.size(); ++i) {
      const OptionDef& d = table[i];
      const int has = d.value == OptionDef::Value::None       ? no_argument
                      : d.value == OptionDef::Value::Required ? required_argument
                                                              : optional_argument;
      // A short name is its letter; a long one alone has a number past them.
      const int id = d.letter != 0 ? d.letter : 256 + static_cast<int>(i);
      if (d.name != nullptr) longs.push_back({d.name, has, nullptr, id});
      if (d.letter != 0) shorts += std::string(1, d.letter) + (has == required_argument ? ":" : has == optional_argument ? "::" : "");
    }
    longs.push_back({nullptr, 0, nullptr, 0});
  }
  const OptionDef* find(int id) const {
    const std::span<const OptionDef> table = option_table();
    if (id >= 256 && id - 256 < static_cast<int>(table.size())) return &table[static_cast<std::size_t>(id - 256)];
    for (const OptionDef& d : table)
      if (d.letter != 0 && d.letter == id) return &d;
    return nullptr;
  }
};

}  // namespace

namespace {

// The options of a run, or a UsageError; r.shown set ends the reading early.
Options read_options(int argc, char** argv, Reading& r) {
  static const GetoptTable getopt_table;
  Options& o = r.o;
  o.jobs = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  opterr = 0;
  optind = 0;  // getopt from the start, however often the command line is read
  int c;
  while ((c = getopt_long(argc, argv, getopt_table.shorts.c_str(), getopt_table.longs.data(), nullptr)) != -1) {
    if (c == ':') usage_error("option " + option_without_value(argv) + " needs a value");
    const OptionDef* d = getopt_table.find(c);
    if (c == '?' || d == nullptr) {
      const std::string name = unknown_option(argv);
      usage_error("unknown option " + name +
                  (name.starts_with("--") ? "" : " (put -- before file names that start with \"-\")"));
    }
    d->apply(r, optarg);
    if (r.shown) return o;
  }
  if (!r.have_direction) usage_error("--to mm or --to um is required");
  check_letters("--divisible", r.divisible, r.divisible_given, o.mark);
  check_letters("--non-divisible", r.non_divisible, r.non_divisible_given, o.mark);
  o.settings_file = r.settings_file;
  o.divisible_given = r.divisible.has_value();
  o.non_divisible_given = r.non_divisible.has_value();
  o.mark_given = r.mark_given;
  o.divisible = r.divisible.value_or("");
  o.non_divisible = r.non_divisible.value_or("");
  if (!r.settings_file) check_some_letters(o);
  if (o.output == "-") o.output.reset();
  for (int i = optind; i < argc; ++i) o.files.emplace_back(argv[i]);
  if (o.output_dir || o.in_place) check_one_output_per_file(o);
  if (o.plot && (o.files.size() > 1 || o.recursive)) usage_error("--plot draws the toolpath of one FILE");
  if (o.files.empty()) o.files.emplace_back("-");
  if (!r.mark_given) {
    use_json(o.report == Options::Report::Json);  // the warning in the form of the run's messages
    o.mark = mark_of_locale();
  }
  return o;
}

}  // namespace

Parsed parse_options(int argc, char** argv) {
  Options o;
  Reading r(o);
  try {
    read_options(argc, argv, r);
  } catch (const UsageError& e) {
    return {.options = std::nullopt, .status = kUsageErrorStatus, .shown = {}, .error = e.what()};
  }
  if (r.shown) return {.options = std::nullopt, .status = 0, .shown = *r.shown, .error = {}};
  return {.options = std::move(o), .status = 0, .shown = {}, .error = {}};
}

}  // namespace umconv
