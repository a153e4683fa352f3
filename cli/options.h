// umconv's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/basics.h"

namespace umconv {

struct Options {
  engine::Direction direction = engine::Direction::ToMillimetres;
  std::string divisible, non_divisible;  // Windows-1251 bytes
  char mark = '.';
  std::optional<std::string> output;  // none: standard output
  // Each FILE's result to its own file: DIR/its name, or FILE itself
  // (keeping FILE + in_place_suffix as a backup when that is not empty).
  std::optional<std::string> output_dir;
  bool in_place = false;
  std::string in_place_suffix;
  // -r: a FILE that is a folder stands for the regular files of its tree
  // (take_folder_trees puts them in its place).
  bool recursive = false;
  std::vector<std::string> files;
  // With --output-dir, each FILE's name in DIR: the FILE's own name, or the
  // path below its tree of a file found there (set by take_folder_trees).
  std::vector<std::string> result_names;
  int jobs = 1;
  enum class Report { None, Text, Json } report = Report::None;
  bool strict = false;  // exit status 3 when there is any finding
  bool check = false;   // convert every line back and compare the numbers
  bool keep_comments = false;
  bool keep_other = false;  // only the numbers of divisible directives rewritten
  bool point = false;       // whole millimetre values get the mark; no exponent form
  int places = 3;           // increments per unit as a power of ten (--factor)
  // --settings: the file the letter lists come from where the command line
  // gives none (read by take_settings_letters).
  std::optional<std::string> settings_file;
  bool divisible_given = false, non_divisible_given = false;
  bool mark_given = false, factor_given = false;  // --decimal-mark, --factor: over the settings file's
  // Of the input and the output; auto: each file as its first non-ASCII
  // bytes show it (valid UTF-8 or not), written as it was read.
  enum class Encoding { Cp1251, Utf8, Auto } encoding = Encoding::Cp1251;
  // --bounds: the toolpath's bounds of source and result, whole numbers
  // without a point on the millimetre side read as increments (standard)
  // or as millimetres (calculator); --plot: its drawing into an SVG file.
  enum class Bounds { None, Standard, Calculator } bounds = Bounds::None;
  std::optional<std::string> plot;
};

// What the command line asks for: a run with options, or the end of umconv
// before any file is read, with status: 0 after --help or --version (shown
// holds their text for standard output), 2 on a usage error (error says
// what is wrong).
struct Parsed {
  std::optional<Options> options;
  int status = 0;
  std::string shown;
  std::string error;
};

// Reads the command line (and no file).
Parsed parse_options(int argc, char** argv);

// At least one letter in o's lists, or a UsageError.
void check_some_letters(const Options& o);

// With --settings: the letter lists and the conversion options the command
// line did not give, from the settings file (--keep-other and --point given
// or set there count). False when the file cannot be read (said on standard
// error: the run ends with status 1); a UsageError when no letter is left.
bool take_settings_letters(Options& o);

}  // namespace umconv
