// umconv's options, each defined once: its names, its value, its line of
// --help, its paragraph of the manual page, what bash completes for its
// value, how it sets the options, and its place in the manual's SYNOPSIS.
// getopt's table and --help are made from it at run time; the manual page
// and the bash completion at build time (docs_main.cpp).
#pragma once

#include <optional>
#include <span>
#include <string>

#include "options.h"

namespace umconv {

// The command line as it is being read: the options, and what the reading
// keeps until the last word.
struct Reading {
  explicit Reading(Options& options) : o(options) {}
  Options& o;
  bool have_direction = false;
  bool mark_given = false;  // --decimal-mark; otherwise the locale's mark
  std::optional<std::string> divisible, non_divisible, settings_file;
  const char* divisible_given = "";
  const char* non_divisible_given = "";
  // --help or --version: the text for standard output; the command line is
  // read no further.
  std::optional<std::string> shown;
};

// What bash completes for an option's value: nothing, the value's words,
// file names (of the extension in words, when it names one), folder names,
// or a number of threads; Ends: the option ends the command (--help).
enum class Complete { Nothing, Words, Files, Folders, Threads, Ends };

// How the manual page's SYNOPSIS shows the option: in brackets, bare (every
// run needs it), or in one bracket with the options of this kind next to it
// in the table, apart by "|" (at most one of them is given). An option that
// ends the command (Complete::Ends) has a line of its own.
enum class InSynopsis { Optional, Required, OneOf };

struct OptionDef {
  const char* name;  // the long name without "--", or null
  char letter;       // the short name, or 0
  enum class Value { None, Required, Optional } value;
  // As --help shows it: in capitals a name for the value ("LETTERS"), in
  // small letters the words themselves ("mm|um").
  const char* value_name;
  const char* help;        // its line of --help
  const char* manual;      // its paragraph of the manual page (roff)
  Complete complete;
  const char* words;  // the value's words ("mm um"), or the files' extension
  void (*apply)(Reading& r, const char* value);
  InSynopsis synopsis = InSynopsis::Optional;
};

std::span<const OptionDef> option_table();

// The text of --help.
std::string help_text();

}  // namespace umconv
