// Number texts: reading, scaling by a power of ten (1000 unless a style
// says otherwise) and printing with 15 significant digits and the decimal
// mark in effect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/basics.h"

namespace engine {

// A rejected number text: "'TEXT' is not a valid floating point value", TEXT
// exactly as passed in.
class NumberTextError : public EngineError {
 public:
  explicit NumberTextError(std::string_view text);
};

// A value beyond the range of a double: "Floating point overflow".
class FloatOverflowError : public EngineError {
 public:
  FloatOverflowError();
};

// How a conversion scales and prints its numbers, beside the direction and
// the mark: the window's is the default.
struct NumberStyle {
  // Increments per unit as a power of ten: 1 to 4 (10 to 10000).
  int places = 3;
  // Values a controller that needs a point reads: a whole millimetre value
  // gets the mark ("50" -> "50."), and a value printed in the exponent form
  // is an error (ExponentFormError), in either direction.
  bool point = false;
  bool operator==(const NumberStyle&) const = default;
};

// A value that would be printed in the exponent form where the style asks
// for a point: "'TEXT' gives PRINTED: the exponent form, which controllers
// that need a point do not read".
class ExponentFormError : public EngineError {
 public:
  ExponentFormError(std::string_view text, std::string_view printed);
};

// The program-wide decimal mark; "." until start-up reads the locale's.
extern char DecimalMark;

// Longest text print_number can produce.
inline constexpr std::size_t kMaxPrintedNumber = 32;

// Reads a number text with the given decimal mark: leading and trailing
// blanks (code 32 only), optional sign, digits with at most one mark, optional
// exponent. Throws NumberTextError when rejected, FloatOverflowError when the
// value does not fit a double.
double parse_number_text(std::string_view text, char mark);

// Prints v in the general form: 15 significant digits, fixed form for
// exponents -3..15, exponent form otherwise, "0" for both zeros.
std::string print_number(double v, char mark);
// The same, written to buf (at least kMaxPrintedNumber bytes); returns the length.
std::size_t print_number(double v, char mark, char* buf) noexcept;

// Reads text, divides (to millimetres) or multiplies (to micrometres) by
// 10^style.places and prints the result as the style asks. Throws what
// parse_number_text throws, FloatOverflowError when the result does not fit
// a double, and ExponentFormError.
std::string scale_number_text(std::string_view text, Direction direction, char mark, NumberStyle style = {});
// The same, written to buf (at least kMaxPrintedNumber bytes); returns the length.
std::size_t scale_number_text(std::string_view text, Direction direction, char mark, char* buf,
                              NumberStyle style = {});

// Scales a number run as a converter collects it behind a divisible
// directive: to millimetres a "-" or a digit and digits (scale_number_text as
// it is); to micrometres, and in either direction where every other byte is
// kept, a run of "-", digits and points, in which "." and "," both stand for
// the decimal point, as does the mark: the run is read with each of them as
// the mark. A rejected run is named as it stands in the line.
std::size_t scale_number_run(std::string_view run, Direction direction, char mark, char* buf,
                             NumberStyle style = {});
std::string scale_number_run(std::string_view run, Direction direction, char mark, NumberStyle style = {});

// The number of the digits [a, w) with a point behind them and the digits
// [f, e) after it ("-" before it when negative), its point moved `shift`
// places to the right (to the left when negative): a power of ten only
// moves the point, exact as scale_number_text's fast path explains. Written
// to buf (at least kMaxPrintedNumber bytes) as print_number prints it, the
// mark on a whole value when mark_on_whole; returns the length, or 0 where
// the number has more than 15 significant digits or its print takes the
// exponent form, which scale_number_run then prints.
std::size_t shift_digits(bool negative, const char* a, const char* w, const char* f, const char* e, int shift,
                         char mark, bool mark_on_whole, char* buf) noexcept;

// Whether a decimal mark has no other meaning in reading (not a blank, a
// sign, a digit or an exponent letter). Texts read with any other mark take
// the general path.
bool is_plain_mark(char c) noexcept;

// scale_number_text without its fast path for short plain texts: the
// reference the fast path must agree with byte for byte.
std::size_t scale_number_text_general(std::string_view text, Direction direction, char mark,
                                     char* buf, NumberStyle style = {});

}  // namespace engine
