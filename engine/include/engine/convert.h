// The two line converters: one source line in, at most one result line out.
// The window and umconv convert through the whole-text walk: convert_text
// into a string, convert_text_to_buffer into a byte buffer.
// convert_text_general (the line-by-line reference the walk is compared
// with), convert_line and strrazbor / strrazborincpu (the converters with a
// line sink) serve the tests and the fuzz targets; convert_line also serves
// the walk for lines past the line read limit, and convert_text_general for
// directive sets and marks the walk does not cover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/basics.h"
#include "engine/byte_buffer.h"
#include "engine/directives.h"
#include "engine/number_text.h"  // the errors a conversion raises
#include "engine/rules.h"

namespace engine {

// Where a converter appends its result line: the window's result pane, an
// output file, a test's list.
class LineSink {
 public:
  virtual ~LineSink() = default;
  virtual void append_line(std::string_view line) = 0;
};

// Converts one line and writes its result line to the end of out (no line
// break). Its comments (comments.h) are taken out first, so their letters are
// never read. Returns whether the converter appends a line: to millimetres
// every non-empty source line gives one, even an empty one; to micrometres
// only a non-empty result counts. On an error out is left as it was and the
// exception (NumberTextError, FloatOverflowError) propagates.
// The style (number_text.h) says how numbers are scaled and printed.
bool convert_line(Direction direction, const DirectiveSet& set, char mark, std::string_view line,
                  std::string& out, NumberStyle style = {});
// The same by a run's rules, their number style included.
bool convert_line(const Rules& rules, std::string_view line, std::string& out);

// Converts every line of a line text (line ends CR LF, CR or LF; the first NUL
// ends the text; each line cut to its first kMaxLineRead bytes) and writes
// each result line followed by CR LF to the end of out. Returns the number of
// result lines written. When lines_read is given it holds the number of lines
// taken so far, also when an error propagates: then it counts the failing
// line, and out holds the result lines of the lines before it. When cut_lines
// is given, the number (from 1) of every line longer than kMaxLineRead is
// added to it, the failing one included.
std::size_t convert_text(Direction direction, const DirectiveSet& set, char mark,
                         std::string_view text, std::string& out, std::size_t* lines_read = nullptr,
                         std::vector<std::size_t>* cut_lines = nullptr);

// The same by rules compiled once for a run (rules.h).
std::size_t convert_with(const Rules& rules, std::string_view text, std::string& out,
                         std::size_t* lines_read = nullptr, std::vector<std::size_t>* cut_lines = nullptr);
std::size_t convert_with(const Rules& rules, std::string_view text, ByteBuffer& out,
                         std::size_t* lines_read = nullptr, std::vector<std::size_t>* cut_lines = nullptr);

// convert_text writing to the end of a byte buffer, which it grows without
// clearing: what umconv's blocks take.
std::size_t convert_text_to_buffer(Direction direction, const DirectiveSet& set, char mark,
                                   std::string_view text, ByteBuffer& out, std::size_t* lines_read = nullptr,
                                   std::vector<std::size_t>* cut_lines = nullptr);

// convert_text line by line through convert_line, without the whole-text
// walk: the reference that convert_text must agree with byte for byte.
std::size_t convert_text_general(Direction direction, const DirectiveSet& set, char mark,
                                 std::string_view text, std::string& out,
                                 std::size_t* lines_read = nullptr,
                                 std::vector<std::size_t>* cut_lines = nullptr);
// The same by rules compiled once, their number style included.
std::size_t convert_with_general(const Rules& rules, std::string_view text, std::string& out,
                                 std::size_t* lines_read = nullptr, std::vector<std::size_t>* cut_lines = nullptr);

// The builds of the short-line kernel that convert_text and
// convert_text_to_buffer run: a portable one, and on x86-64 one for every
// CPU of it and one for x86-64-v3 CPUs. They give the same results; each
// text is converted with the fastest the CPU runs, unless use_kernel has
// chosen one (the tests and the fuzz targets check every build that way).
enum class Kernel : std::uint8_t { Portable, X86_64, X86_64_V3 };
// The kernels this build has that this CPU runs, the fastest last.
std::vector<Kernel> runnable_kernels();
// Chooses the kernel (one of runnable_kernels(); EngineError otherwise), or
// the fastest again with nullopt.
void use_kernel(std::optional<Kernel> k);
std::string_view kernel_name(Kernel k);  // "portable", "x86-64", "x86-64-v3"
std::optional<Kernel> kernel_named(std::string_view name);
// The kernel the environment variable UMCONV_KERNEL names ("portable",
// "x86-64", "x86-64-v3"), or nullopt when it is unset or empty: what every
// conversion of the process runs unless use_kernel chooses another. A name
// of no kernel, or of one this CPU cannot run, is an EngineError, here and
// at every conversion.
std::optional<Kernel> kernel_from_environment();
// Whether the kernel's byte masks agree with the byte rules on every byte.
bool kernel_follows_rules(Kernel k);

// Micrometres to millimetres: spaced tokens, numbers of divisible directives
// divided by 1000.
void strrazbor(const DirectiveSet& set, char mark, std::string_view line, LineSink& lines);
// Millimetres to micrometres: compact upper-case tokens, numbers multiplied by 1000.
void strrazborincpu(const DirectiveSet& set, char mark, std::string_view line, LineSink& lines);

}  // namespace engine
