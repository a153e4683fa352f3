// What a conversion carries over and what it drops, told by the same rules
// the converters follow: every character of a source line is either read
// into the result (a directive, its number, a copied run) or named in a
// finding. Also the round trip that proves the numbers survived.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/basics.h"
#include "engine/comments.h"
#include "engine/directives.h"
#include "engine/keep_other.h"
#include "engine/look.h"
#include "engine/number_text.h"
#include "engine/rules.h"

namespace engine {

// What became of one source character.
enum class Fate : std::uint8_t {
  Carried,   // a directive, a character of its number or of its copied run
  Blank,     // a dropped space or tab: layout, not content
  Comment,   // inside parentheses or after ";": taken out before the line is read
  Letter,    // a dropped letter of no list, or the number behind it
  Fraction,  // a point (and the digits behind it) behind a number, not read with it
  BlockSkip, // a dropped "/" that starts the line: the block was optional
  Other,     // any other dropped character
};

// The conversion's reading of one line: its comments, the line without them
// (its code, which the converters read), the fate of each character, and the
// number text of each divisible directive that found one, in line order.
// With keep_other it reads as the conversion that keeps every other byte
// (keep_other.h): the code is the whole line, every character of it is
// carried (comments stay Comment), numbers stand right behind their
// directives, and the directives without one are listed.
class LineReading {
 public:
  struct Number {
    std::size_t directive;   // the directive that took it, in the code
    std::size_t begin, end;  // the number text: code[begin, end)
    bool further;            // not right behind its directive, blanks aside
    // With keep_other, blanks inside it ("X 1 2"): its text without them
    // is text_of(), not code[begin, end).
    bool gaps = false;
  };
  LineReading(Direction direction, const DirectiveSet& set, char mark, NumberStyle style = {},
              bool keep_other = false);
  // The same by a run's rules, which must outlive it.
  explicit LineReading(const Rules& rules, bool keep_other = false);

  // Reads line (already cut to the converters' limit), which must outlive
  // the results; they stay valid until the next call.
  void read(std::string_view line);
  // Only the comments, the code and the number texts; fates() is left as
  // it was.
  void read_numbers(std::string_view line);
  // Whether the last read found anything a report would name: a character
  // dropped other than a blank, a comment, a number taken from further on,
  // or a number text outside the quiet bounds (quiet_numbers), whose
  // printed result must be checked.
  bool has_findings() const { return has_findings_; }
  // How many of the line's divisible directives get a whole value other
  // than zero written without a point: to millimetres without
  // NumberStyle::point, where a controller that reads a number without a
  // point in increments takes "X2" as 2 increments. A zero reads the same
  // either way and is not counted. None in the other direction.
  std::size_t whole_values() const { return whole_values_; }
  // One fate for each character of the line.
  const std::vector<Fate>& fates() const { return comments_.empty() || keep_other_ ? code_fates_ : fates_; }
  // The same for each character of the code.
  const std::vector<Fate>& code_fates() const { return code_fates_; }
  const std::vector<Number>& numbers() const { return numbers_; }
  // The number text a number is read from: code[begin, end) with the blanks
  // inside it left out.
  std::string_view text_of(const Number& n) const {
    return n.gaps ? gapless_text(n) : code_.substr(n.begin, n.end - n.begin);
  }
  // With keep_other: the divisible directives of the code without a number.
  const std::vector<std::size_t>& not_numbers() const { return not_numbers_; }
  // Comments of the line: "(" to ")" (or the line's end when unclosed) and
  // ";" to the line's end.
  const std::vector<Span>& comments() const { return comments_; }
  std::string_view code() const { return code_; }
  Direction direction() const { return direction_; }
  const DirectiveSet& set() const { return set_; }
  char mark() const { return mark_; }
  NumberStyle style() const { return style_; }
  bool keep_other() const { return keep_other_; }

 private:
  void take_comments(std::string_view line);
  std::string_view gapless_text(const Number& n) const;
  template <bool kFates>
  void read_kept(std::string_view line);
  template <bool kFates>
  void mark_scans();
  template <bool kFates, Direction D>
  void mark_scans();
  void mark_dropped();
  bool weigh_numbers();

  Direction direction_;
  const DirectiveSet& set_;
  char mark_;
  NumberStyle style_;
  bool keep_other_;
  QuietNumbers quiet_;
  bool plain_mark_;  // the mark has no other meaning in a number
  bool has_findings_ = false;
  std::size_t whole_values_ = 0;
  std::string_view code_;
  std::string code_text_;  // the code when the line has comments
  std::vector<Fate> code_fates_, fates_;
  std::vector<Number> numbers_;
  std::vector<std::string> gapless_;  // the texts of the numbers with blanks inside, in order
  std::vector<std::size_t> not_numbers_;
  std::vector<Span> comments_;
};

// One thing the conversion of a line did not carry over as it stood.
struct Finding {
  enum class Kind : std::uint8_t {
    DroppedLetter,  // text: the letter and its number ("M03"); letter: its capital
    Comment,        // text: the comment
    DroppedOther,   // text: a run of other dropped characters
    LineCut,        // the line was longer than the converters read
    FractionCut,    // text: the number with its fraction or point; result: what it gave
    Inexact,        // text: the number text; result: what it gave
    RoundTrip,      // text: the number text; result: the value read back
    FurtherNumber,  // text: the directive up to the number it took; result: its token's start
    Rounded,        // text: the number text; result: what it gave, with fewer digits
    ExponentForm,   // text: the number text; result: what it gave
    BlockSkip,      // text: "/"
    NotANumber,     // text: the directive and what stands behind it ("X#100"), kept as it stands
    BlankInNumber,  // text: the number with the blanks inside it ("1 2"); result: what it gave
    IncrementFraction,  // to increments, a result with a fraction of one: text: the number text;
                        // result: what it gave
  };
  Kind kind;
  long long line;  // from 1 within its file
  unsigned char letter = 0;
  std::string text, result;
};

// The findings of one line, appended to out. cut: the line was longer than
// kMaxLineRead and line holds its first kMaxLineRead characters.
void report_line(const LineReading& reading, std::string_view line, long long line_number, bool cut,
                 std::vector<Finding>& out);

// The round trip of a line: converts it, converts the result back with the
// same lists, and appends a RoundTrip finding for every divisible number
// whose value read back differs from the source's at 15 significant digits,
// or that did not come back at all. Conversion errors of the line itself
// propagate.
class RoundTrip {
 public:
  RoundTrip(Direction direction, const DirectiveSet& set, char mark, NumberStyle style = {},
            bool keep_other = false);
  explicit RoundTrip(const Rules& rules, bool keep_other = false);
  // result: what converting line gave (the caller converts it anyway).
  void check(std::string_view line, std::string_view result, long long line_number, std::vector<Finding>& out);

 private:
  LineReading source_, back_;
  KeptConversion kept_back_;  // the way back when every other byte is kept
  std::string back_text_;
};

// Findings of one file gathered for the text report: counts, and the first
// lines and findings of each kind (kShown of each: --report=json lists all).
class FileReport {
 public:
  static constexpr std::size_t kShown = 20;
  void add(const Finding& f);
  // The whole values written without a point, lines from 1 within the file.
  void add(const WholeValues& whole) { whole_.add(whole.count, whole.first_line); }
  bool empty() const { return total_ == 0; }
  long long total() const { return total_; }
  // The report's lines for the file ("FILE: ..." or "FILE:LINE: ..."),
  // Windows-1251 text without line ends; none when there is nothing to tell.
  std::vector<std::string> lines(std::string_view file_name) const;
  // The summary as one JSON object (no line end).
  std::string json_summary(std::string_view file_name) const;

 private:
  struct Tally {
    long long count = 0;
    std::vector<long long> lines;  // the first kShown
    long long line_count = 0;      // every line it is on
    long long last_line = 0;       // the last of them (findings come in line order)
  };
  struct Examples {
    long long count = 0;
    std::vector<Finding> first;  // the first kShown
  };
  long long total_ = 0;
  Tally letters_[256], comments_, others_, cuts_;
  Tally block_skips_;
  Examples fractions_, further_, rounded_, exponents_, inexact_, round_trips_, not_numbers_, increments_,
      blanks_inside_;
  WholeValues whole_;
};

// One finding as a JSON object (no line end); texts are Windows-1251 bytes,
// written as UTF-8.
std::string finding_json(std::string_view file_name, const Finding& f);

}  // namespace engine
