/*
 * Holds the command line's options as rows of data, each with a small setter. read_options gets an
 * id from getopt, finds the row for it and calls the row's apply, which checks the value and
 * stores it in Reading or in the Options behind it. A refused value leaves through usage_error,
 * which throws, so nothing is stored for it. Rules that depend on several options, such as a
 * missing --to, wait in read_options until the last word, because options may come in any order.
 * help_text lists the same rows between a fixed head and tail.
 */
#include "option_table.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/codepage.h"
#include "messages.h"

namespace umconv {
namespace {

using V = OptionDef::Value;

// Letter lists are compared byte by byte later on (check_letters walks them char by char), so each
// letter has to be one byte. A Cyrillic letter is two bytes in UTF-8: U+0416 arrives as D0 96 and
// becomes the single byte C6. The message quotes the argument as it was typed, not the converted
// bytes. usage_error throws, so the dereference below is reached only with a converted value.
std::string letters_in_code_page(const char* option, const char* utf8) {
  auto bytes = engine::utf8_to_cp1251(utf8);
  if (!bytes) usage_error(std::string(option) + ": \"" + utf8 + "\" holds a character that Windows-1251 cannot hold");
  return *bytes;
}

// Exact and case-sensitive, so "MM" is not "mm". Neither argument may be null: setters of options
// whose value is optional test for nullptr before they call this.
bool is(const char* value, const char* word) { return std::strcmp(value, word) == 0; }

void set_direction(Reading& r, const char* v) {
  if (is(v, "mm")) {
    r.o.direction = engine::Direction::ToMillimetres;
  } else if (is(v, "um")) {
    r.o.direction = engine::Direction::ToMicrometres;
  } else {
    usage_error(std::string("--to takes mm or um, not \"") + v + "\"");
  }
  // Lets read_options tell a missing --to from a given one, since the direction field alone cannot
  // say whether it was set. When --to is repeated, the last one stands.
  r.have_direction = true;
}

// Only "." and "," are decimal marks: any other character would be read
// back as something else (";" and "(" start comments, "#" a macro variable,
// a letter a directive).
void set_mark(Reading& r, const char* v) {
  // The whole string is compared, not just its first character, so an empty value or ".," is
  // refused and v[0] below is the complete value.
  if (!is(v, ".") && !is(v, ",")) usage_error(std::string("--decimal-mark takes \".\" or \",\", not \"") + v + "\"");
  r.o.mark = v[0];
  // Without this flag read_options would replace the mark with the locale's at the end of its
  // work.
  r.mark_given = true;
}

// Records the choice only; the form of the messages is switched by use_json once the command line
// has been read. A usage error found during the reading is therefore still said as text, even
// behind --report=json.
void set_report(Reading& r, const char* v) {
  // A bare --report arrives as a null pointer, because getopt sees no value attached with "=".
  // This test must come first, as strcmp may not be given null. The word "text" is accepted too
  // and means the same as no value.
  if (v == nullptr || is(v, "text")) {
    r.o.report = Options::Report::Text;
  } else if (is(v, "json")) {
    r.o.report = Options::Report::Json;
  } else {
    usage_error(std::string("--report takes text or json, not \"") + v + "\"");
  }
}

void set_encoding(Reading& r, const char* v) {
  if (is(v, "cp1251")) r.o.encoding = Options::Encoding::Cp1251;
  else if (is(v, "utf-8") || is(v, "utf8")) r.o.encoding = Options::Encoding::Utf8;
  else if (is(v, "auto")) r.o.encoding = Options::Encoding::Auto;
  else usage_error(std::string("--encoding takes cp1251, utf-8 or auto, not \"") + v + "\"");
}

void set_jobs(Reading& r, const char* v) {
  // strtol leaves errno alone when it succeeds, so an old error has to be cleared here or a good
  // number could be refused.
  char* end = nullptr;
  errno = 0;
  const long n = std::strtol(v, &end, 10);
  // Each test catches a different bad value: end == v means no digits at all ("" or "x"), *end a
  // tail behind the number ("8x" stops at the x), errno a number too large for long, and the range
  // 0, negative and oversized counts. With n at most 1024, the cast to int below cannot lose
  // anything.
  if (end == v || *end != '\0' || errno != 0 || n < 1 || n > 1024)
    usage_error(std::string("-j takes a number of threads from 1 to 1024, not \"") + v + "\"");
  r.o.jobs = static_cast<int>(n);
}

// Stores the factor as its power of ten, not as the factor itself: "1000" is kFactors[2], found at
// places = 3. Only these four spellings match, so "0100" and "1e3" are refused. A match returns
// from inside the loop, and reaching the end of the loop means that none fitted.
void set_factor(Reading& r, const char* v) {
  static constexpr const char* kFactors[] = {"10", "100", "1000", "10000"};
  for (int places = 1; places <= 4; ++places) {
    if (is(v, kFactors[places - 1])) {
      r.o.places = places;
      // Kept apart from places because asking for 1000 explicitly must differ from leaving the
      // default: a factor given on the command line overrides the one in the settings file.
      r.o.factor_given = true;
      return;
    }
  }
  usage_error(std::string("--factor takes 10, 100, 1000 or 10000, not \"") + v + "\"");
}

void set_bounds(Reading& r, const char* v) {
  // Null stands for a bare --bounds and has to be tested before is, which cannot take it.
  if (v == nullptr || is(v, "standard")) r.o.bounds = Options::Bounds::Standard;
  else if (is(v, "calculator")) r.o.bounds = Options::Bounds::Calculator;
  else usage_error(std::string("--bounds takes standard or calculator, not \"") + v + "\"");
}

// Setting r.shown makes read_options return at once, so neither later words nor the checks after
// the loop are looked at: --help works without --to. Words before it have already been applied, so
// "--to xx --help" still ends as a usage error. main prints the text on standard output with
// status 0.
void show_help(Reading& r, const char*) { r.shown = help_text(); }

// The pieces are joined as adjacent string literals at compile time, so UMCONV_VERSION has to be
// defined as a quoted string.
void show_version(Reading& r, const char*) { r.shown = "umconv " UMCONV_VERSION "\n"; }

// Row order counts. --help lists the options in this order, the OneOf rows must stay next to each
// other, and a row without a short letter gets the getopt id 256 plus its index (row 0, --to, is
// 256). Fields follow OptionDef, and a row that stops after its setter is InSynopsis::Optional.
// apply is called without a null test, so every row needs one; its lambdas must not capture, or
// they would not convert to a function pointer. A row that takes a value also needs a value_name,
// which help_head appends unchecked.
const OptionDef kTable[] = {
    {"to", 0, V::Required, "mm|um", "mm: numbers divided by 1000; um: multiplied",
     ".BR mm :\ndivide the numbers of divisible directives by 1000 (or the\n.BR \\-\\-factor );\n.BR um :\n"
     "multiply them.\nRequired.",
     Complete::Words, "mm um", set_direction, InSynopsis::Required},
    {"factor", 0, V::Required, "N", "increments per unit: 10, 100, 1000 (default), 10000",
     "Increments per unit:\n.BR 10 ,\n.BR 100 ,\n.B 1000\n(the default) or\n.BR 10000 .\n"
     "The numbers are read, rounded and printed by the same rules whatever the\nfactor.\n.B 10000\n"
     "serves metric programs in 0.1 micrometre, and inch programs in 0.0001 in: the units\nstay inches then, only "
     "the increments change.",
     Complete::Words, "10 100 1000 10000", set_factor},
    {"divisible", 0, V::Required, "LETTERS", "letters whose numbers are scaled",
     "Letters whose numbers are scaled (default: none).", Complete::Nothing, nullptr,
     [](Reading& r, const char* v) {
       // Only the code page is checked here. Whether each letter may start a directive depends on
       // the decimal mark, which a later word can still change, so check_letters runs after the
       // whole command line.
       r.divisible = letters_in_code_page("--divisible", v);
       // The typed text is kept beside the converted bytes so that check_letters can quote it in
       // its message. It points into argv, which outlives the reading.
       r.divisible_given = v;
     }},
    {"non-divisible", 0, V::Required, "LETTERS", "letters whose numbers are copied unchanged",
     "Letters whose numbers are copied (default: none).", Complete::Nothing, nullptr,
     [](Reading& r, const char* v) {
       r.non_divisible = letters_in_code_page("--non-divisible", v);
       r.non_divisible_given = v;
     }},
    {"settings", 0, V::Required, "INI", "letter lists and options from setting.ini",
     "Take both letter lists, and the conversion options the window's settings\ndialog sets, from its settings "
     "file\n.RB ( setting.ini ):\n.BR \\-\\-keep\\-other ,\n.BR \\-\\-point ,\n.B \\-\\-factor\nand\n"
     ".BR \\-\\-decimal\\-mark ,\nso that one file gives the output of the window. Letters,\n.B \\-\\-factor\n"
     "and\n.B \\-\\-decimal\\-mark\ngiven on the command line override the file's;\n.B \\-\\-keep\\-other\n"
     "and\n.B \\-\\-point\nare on when either sets them.",
     Complete::Files, "ini", [](Reading& r, const char* v) { r.settings_file = v; }},
    {"decimal-mark", 0, V::Required, ".|,", "decimal mark written (default: the locale's)",
     "The decimal mark the results are written with:\n.B .\nor\n.BR , .\nNumbers are read with either, whatever "
     "the mark.\nThe default is the locale's\n.RB ( LC_NUMERIC );\na locale whose mark is neither gives\n.BR . ,\n"
     "with a warning.",
     Complete::Words, ". ,", set_mark},
    {nullptr, 'o', V::Required, "OUT", "write to OUT, replaced only when the run succeeds",
     "Write to\n.IR OUT ;\nit is replaced only when the run succeeds.", Complete::Files, nullptr,
     [](Reading& r, const char* v) { r.o.output = v; }, InSynopsis::OneOf},
    {"output-dir", 0, V::Required, "DIR", "each FILE's result to DIR, under its name",
     "Write the result of each\n.I FILE\nto\n.IR DIR ,\nunder the file's own name;\n.I DIR\nis created when "
     "missing.",
     Complete::Folders, nullptr,
     [](Reading& r, const char* v) {
       // getopt passes an empty value on as a valid one (--output-dir= or a quoted empty word), so
       // it has to be refused here.
       if (*v == '\0') usage_error("--output-dir needs a folder name");
       r.o.output_dir = v;
     },
     InSynopsis::OneOf},
    {"in-place", 'i', V::Optional, "SUFFIX", "replace each FILE; keep a backup with SUFFIX",
     "Replace each\n.I FILE\nwith its result; with a\n.I SUFFIX\n(attached:\n.BR \\-i.bak )\nthe old file is "
     "kept as\n.IR FILE SUFFIX.\nEvery file is replaced atomically: a failed run leaves each file it had not\n"
     "finished as it was, and says which files were converted and which not.",
     Complete::Nothing, nullptr,
     [](Reading& r, const char* v) {
       r.o.in_place = true;
       // The suffix arrives only when attached: in "-i .bak" the option has no value and .bak is
       // read as a FILE. in_place is a field of its own because an empty suffix is a valid choice.
       // Each -i sets the suffix afresh, so "-i.bak -i" ends with none.
       r.o.in_place_suffix = v != nullptr ? v : "";
     },
     InSynopsis::OneOf},
    {"recursive", 'r', V::None, nullptr, "convert the files of each FILE that is a folder",
     "Convert the files of each\n.I FILE\nthat is a folder, and of its subfolders, in the order of their names:\n"
     "into\n.I DIR\n(with\n.BR \\-\\-output\\-dir ),\nwhere the subfolders are made again, or in place (with\n"
     ".BR \\-i ).\nOnly regular files are taken; names that start with \\(lq.\\(rq (hidden files\nand folders) "
     "and symbolic links found in the tree are left alone. Without this\noption a folder among the\n.I FILE\n"
     "names is refused before anything is written.",
     Complete::Nothing, nullptr, [](Reading& r, const char*) { r.o.recursive = true; }},
    {"keep-comments", 0, V::None, nullptr, "copy (comments) and ; comments into the result",
     "Copy comments (text in parentheses, or after\n.BR ; )\ninto the result line where they stood. Without this "
     "option they are dropped;\ntheir letters are never read as directives.",
     Complete::Nothing, nullptr, [](Reading& r, const char*) { r.o.keep_comments = true; }},
    {"keep-other", 0, V::None, nullptr, "rewrite only the numbers; keep every other byte",
     "Rewrite only the number behind each divisible directive and keep every other\nbyte of the line as it "
     "stands: spacing, case, the words of other letters,\ncomments,\n.BR % ,\nprogramme numbers, block "
     "skips, macro variables, line ends. A divisible\nletter counts only where a number follows it (blanks "
     "aside) and only outside\ncomments:\n.B X#100\nand\n.B X[#1+2]\nstay as they are, and\n"
     ".B \\-\\-report\nnames them (not a number, kept). A\n.B +\nright behind the letter is the number's "
     "sign and stays as written\n.RB ( X+5000\ngives\n.BR X+5 );\nblanks with a digit or point behind them are "
     "inside the number, as a\ncontroller that passes over blanks reads it\n.RB ( \"X 1 2\"\nis X12, named blank "
     "inside a number); a letter right after another letter is\npart of a word, not a directive\n.RB ( \"DEF "
     "REAL\" ,\n.BR %_N_PART_MPF ).\nThe numbers are read and printed as\nwithout "
     "this option, fractions included in both directions; no line is cut.\n.B \\-\\-non\\-divisible\n"
     "plays no part (a divisible letter is needed), and comments are kept. Converting\nto um and back to mm gives a "
     "program with at most "
     "three decimals back byte for byte, except values written\nanother way: X1.50 comes back as X1.5.",
     Complete::Nothing, nullptr, [](Reading& r, const char*) { r.o.keep_other = true; }},
    {"point", 0, V::None, nullptr, "whole mm values get the mark (Z50.); no exponents",
     "Print every whole millimetre value with the decimal mark\n.RB ( Z50000\ngives\n.B Z50.\\&\nwith the "
     "mark \\(lq.\\(rq), so that no controller reads it in increments;\nfractional values are unchanged. A "
     "value that would be printed in the\nexponent form stops the run with an error naming the line, in either\n"
     "direction. With or without\n.BR \\-\\-keep\\-other .",
     Complete::Nothing, nullptr, [](Reading& r, const char*) { r.o.point = true; }},
    {"encoding", 0, V::Required, "ENC", "cp1251 (default), utf-8 or auto",
     ".B cp1251\n(the default),\n.B utf\\-8\nor\n.BR auto ,\nfor input and output.\n.B utf\\-8\nreads and writes "
     "UTF-8; a character that Windows-1251 cannot hold is an error\nnaming the line.\n.B auto\nreads a file as "
     "UTF-8 when its first line with a byte outside ASCII is valid\nUTF-8, as Windows-1251 otherwise, and writes "
     "what it read; a later line that\nis not UTF-8 is then an error at that line. With\n.B utf\\-8\nand\n.BR "
     "auto ,\na UTF-8 byte-order mark is taken and written back at the start of the\noutput.",
     Complete::Words, "cp1251 utf-8 auto", set_encoding},
    {"report", 0, V::Optional, "json", "tell on standard error what was dropped",
     "After the run, tell on standard error what the conversion did not carry over,\nper file: dropped letters "
     "with their numbers, counted per letter with the\nfirst line numbers; comments and other dropped characters; "
     "lines cut at 4096\ncharacters; dropped block skips\n.RB ( /\nat the start of a line). A fraction cut, a "
     "number taken from further on\nalong the line, a rounded number, a result in the exponent form, a number\n"
     "whose printed result is not the exact scaled value, a result with a fraction\nof an increment (to um), and "
     "a cut line are named as such; the first 20 lines\nand findings of each kind are shown. To mm without\n"
     ".BR \\-\\-point ,\nit also says how many whole values were written without a point, and where\nthe first "
     "is. With\n.B =json\nthe same is written as JSON lines, one object per finding and one summary\nobject per "
     "file.",
     Complete::Words, "json", set_report},
    {"check", 0, V::None, nullptr, "report numbers that do not survive the way back",
     "Convert every result line back and report each divisible number whose value\ndid not survive the round "
     "trip, with file and line.",
     Complete::Nothing, nullptr, [](Reading& r, const char*) { r.o.check = true; }},
    {"strict", 0, V::None, nullptr, "exit with status 3 when anything is found",
     "Exit with status 3 when there is anything to report (whether\n.B \\-\\-report\nis given or not), after "
     "writing the output as usual. Whole values written\nwithout a point are advice, not a finding.",
     Complete::Nothing, nullptr, [](Reading& r, const char*) { r.o.strict = true; }},
    {"bounds", 0, V::Optional, "standard|calculator", "toolpath bounds, source and result",
     "After each\n.IR FILE ,\nprint on standard error the bounds of its toolpath, as a controller follows\nit (G0 G1 G2 G3, "
     "G17 G18 G19, G90 G91, G20 G21, from the origin), for the\nsource and for the result, each in its own units, in "
     "millimetres: the\nminimum and maximum of every axis over the moves' end points and the arcs'\nextremes, the number "
     "of moves and of lines it could not follow (macro\nvariables, expressions, calls, cycles), named by line. The "
     "micrometre side's\nnumbers are divided by the factor; on the millimetre side a number with a\npoint is in "
     "millimetres, and a whole number without one is read as\nincrements\n.RB ( standard ,\nthe default) or as "
     "millimetres\n.RB ( calculator ).\nAn axis whose minimum or maximum differs by more than 1 um is marked, with\nthe "
     "ratio; with\n.B \\-\\-strict\nthe exit status is then 3. With\n.B \\-\\-report=json\none JSON line per file.",
     Complete::Words, "standard calculator", set_bounds},
    {"plot", 0, V::Required, "SVG", "draw both toolpaths into the SVG file",
     "Write the toolpaths of the source and of the result, drawn over each other\n(XY, or XZ for a program without Y), "
     "rapids dashed, into the SVG file\n.IR SVG ,\nreplaced atomically; decimated to about 1 MB whatever the length. "
     "For one\n.IR FILE ;\nthe reading of whole numbers is that of\n.BR \\-\\-bounds .",
     Complete::Files, "svg", [](Reading& r, const char* v) {
       // An empty value reaches the setter like any other and would otherwise count as a given
       // plot file. That only one FILE goes with --plot is checked in read_options, when the names
       // are known.
       if (*v == '\0') usage_error("--plot needs a file name");
       r.o.plot = v;
     }},
    {"jobs", 'j', V::Required, "N", "convert with N threads (default: one per core)",
     "Convert with\n.I N\nthreads (default: the number of cores); the output keeps the input's order.",
     Complete::Threads, nullptr, set_jobs},
    {"help", 'h', V::None, nullptr, "display this help and exit", "Show a summary of the options and exit.",
     Complete::Ends, nullptr, show_help},
    {"version", 0, V::None, nullptr, "output version information and exit", "Show the version and exit.",
     Complete::Ends, nullptr, show_version},
};

// The blank line at the end sets this text apart from the option list that help_text puts right
// behind it.
constexpr const char* kHelpHead =
    "Usage: umconv --to mm|um [OPTION]... [FILE]...\n"
    "Convert the lines of NC programs (Windows-1251 text) between micrometres and\n"
    "millimetres. Each FILE is read in order; with no FILE, or when FILE is -,\n"
    "standard input is read. The result lines, each ending in CR LF, go to\n"
    "standard output or to OUT.\n"
    "\n";

// Plain text that nothing ties to the code: the limits, defaults and exit statuses named here have
// to be changed by hand along with the behaviour. Status 2, for one, is kUsageErrorStatus, and 3
// is what convert_into_one returns for findings under --strict.
constexpr const char* kHelpTail =
    "\n"
    "At least one letter is needed, from --divisible, --non-divisible or --settings\n"
    "(with --keep-other a divisible one); letters, --factor and --decimal-mark\n"
    "given on the command line win over the settings file, whose conversion\n"
    "options are the window's. Comments are never read, and characters that\n"
    "belong to no listed letter are dropped. To micrometres . and , are both read\n"
    "as the point. Lines longer than 4096 characters are cut, with a warning. To\n"
    "micrometres the first non-divisible S of a line gets a blank behind the first\n"
    "character of its number (S1200 gives S1 200), as the window writes it;\n"
    "--keep-other leaves S as written.\n"
    "\n"
    "With --keep-other only the numbers of divisible letters change; every other\n"
    "byte stays, and no line is cut. A program converted to um and back to mm\n"
    "then comes back byte for byte when its values have at most three decimals,\n"
    "except values written another way: X1.50 comes back as X1.5. --factor 10000\n"
    "serves metric programs in 0.1 um and inch programs in 0.0001 in; the units\n"
    "stay inches, only the increments change.\n"
    "\n"
    "OUT may be - or a descriptor such as /dev/stdout, which is written in place.\n"
    "Put -- before file names that start with -.\n"
    "\n"
    "Examples:\n"
    "  umconv --to mm --divisible XYZIJK --non-divisible NGFS part.nc > part-mm.txt\n"
    "  umconv --to um --settings setting.ini -o part-um.nc part-mm.txt\n"
    "  umconv --to mm --settings setting.ini --report --check --strict part.nc\n"
    "  umconv --to mm --settings setting.ini --output-dir mm/ programs/*.nc\n"
    "  umconv --to um --settings setting.ini -i.bak programs/*.nc\n"
    "  umconv --to mm --divisible XYZIJKR --keep-other --point --output-dir mm/ o*.nc\n"
    "  umconv --to um --factor 10000 --divisible XYZ --keep-other part.nc  (0.1 um)\n"
    "  umconv --to mm --factor 10000 --divisible XYZ --keep-other in.nc  (0.0001 in)\n"
    "\n"
    "Exit status: 0 success, 1 conversion or file error, 2 wrong usage,\n"
    "3 success but something to report (with --strict).\n";

// The names and the value of an option as --help shows them: "  -j, --jobs N".
std::string help_head(const OptionDef& d) {
  // The prefix is six characters wide in both long-name cases, "  -j, " or six blanks, so that all
  // long names start in the same column. A row with only a letter gets no comma: "  -o", then "
  // OUT".
  std::string h = d.letter != 0 ? std::string("  -") + d.letter + (d.name != nullptr ? ", " : "") : "      ";
  if (d.name != nullptr) h += std::string("--") + d.name;
  if (d.value == V::Required) h += std::string(" ") + d.value_name;
  // The "=" is shown inside the bracket because an optional value must be attached:
  // --report[=json]. A required one may also follow as the next word and is shown after a blank.
  if (d.value == V::Optional) h += std::string("[=") + d.value_name + "]";
  return h;
}

}  // namespace

// The span refers to a static array, so row pointers and names taken from it, as the getopt table
// does, stay valid for the whole run.
std::span<const OptionDef> option_table() { return kTable; }

std::string help_text() {
  constexpr std::size_t kColumn = 31;  // where the options' help starts
  std::string text = kHelpHead;
  for (const OptionDef& d : kTable) {
    std::string line = help_head(d);
    // Pads with blanks to column 31, but leaves at least two behind a long head. "  -j, --jobs N"
    // has 14 characters and gets 17 blanks; "      --non-divisible LETTERS" has 29 and just fits.
    // The head of --bounds has 36, so its help starts at 38 instead. Without the second term,
    // resize would cut such a head down to 31 characters.
    line.resize(std::max(kColumn, line.size() + 2), ' ');
    text += line + d.help + "\n";
  }
  return text + kHelpTail;
}

}  // namespace umconv
