// Number texts: reading, printing and scaling on arbitrary bytes with either
// decimal mark (or an arbitrary one).
//
// Properties:
// - parse_number_text accepts exactly the texts the reading rules accept,
//   gives the correctly rounded double, and fails only with the rejection
//   (quoting the whole text) or the overflow error where the range rules say;
// - print_number follows the printing rules for every finite double, and a
//   text of at most 15 significant digits prints to a text that reads back
//   as the same double;
// - scale_number_text (fast path) and scale_number_text_general agree byte
//   for byte, error messages included, and give the rules' result, in every
//   number style (10 to 10000 increments, with or without a point);
// - shift_digits, on a text of a "-", digits and a mark with digits, prints
//   what scale_number_text_general prints in every style and direction,
//   and leaves (0) only texts of more than 15 significant digits or an
//   exponent form.
//
// Input: byte 0 chooses the mark and whether the text is mapped onto number
// characters (so that most inputs are nearly valid); the rest is the text.
#include <cstdint>
#include <cstring>
#include <string>

#include "check.h"
#include "engine/number_text.h"
#include "reference.h"

namespace {

using fuzz::shown;

bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

std::string show_double(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// The rules are stated for a mark that is not also a digit, sign, exponent
// letter or blank; other marks are only run for crashes and path agreement.
bool plain_mark(char mark) { return mark != '\0' && std::strchr("0123456789+-eE ", mark) == nullptr; }

std::string outcome(std::string_view text, engine::Direction d, char mark, engine::NumberStyle style, bool general) {
  try {
    if (general) {
      char buf[engine::kMaxPrintedNumber];
      return "ok " + std::string(buf, engine::scale_number_text_general(text, d, mark, buf, style));
    }
    return "ok " + engine::scale_number_text(text, d, mark, style);
  } catch (const engine::ExponentFormError& e) {
    return std::string("ExponentFormError ") + e.what();
  } catch (const engine::NumberTextError& e) {
    return std::string("NumberTextError ") + e.what();
  } catch (const engine::FloatOverflowError& e) {
    return std::string("FloatOverflowError ") + e.what();
  }
}

void check_print(double v, char mark) {
  const std::string printed = engine::print_number(v, mark);
  FUZZ_CHECK(printed.size() <= engine::kMaxPrintedNumber, show_double(v));
  if (!std::isfinite(v)) return;
  FUZZ_CHECK(printed == reference::print_number(v, mark),
             show_double(v) + " printed " + shown(printed) + ", want " +
                 shown(reference::print_number(v, mark)));
}

// The scaled value x of text as the rules print it: divided (to
// millimetres) or multiplied by 10^places; with a point, the exponent form
// refused, and a whole millimetre value given the mark.
std::string scaled_as_the_rules_say(const std::string& text, double x, engine::Direction d, char mark,
                                    engine::NumberStyle style) {
  const double factor = std::pow(10.0, style.places);
  const double y = d == engine::Direction::ToMillimetres ? x / factor : x * factor;
  if (std::isinf(y)) return "FloatOverflowError Floating point overflow";
  std::string printed = reference::print_number(y, mark);
  if (style.point) {
    if (printed.find('E') != std::string::npos)
      return "ExponentFormError '" + text + "' gives " + printed +
             ": the exponent form, which controllers that need a point do not read";
    if (d == engine::Direction::ToMillimetres && printed.find(mark) == std::string::npos) printed += mark;
  }
  return "ok " + printed;
}

void check_text(const std::string& text, char mark) {
  // what() is a C string: a NUL in the text (never in a collected number
  // text) ends the message there.
  const std::string rejection = std::string(("'" + text + "' is not a valid floating point value").c_str());
  const bool oracle = plain_mark(mark);
  const reference::Read want = oracle ? reference::read_number(text, mark)
                                      : reference::Read{reference::Read::EitherError};
  double x = 0;
  bool read = false;
  try {
    x = engine::parse_number_text(text, mark);
    read = true;
  } catch (const engine::NumberTextError& e) {
    FUZZ_CHECK(!oracle || want.kind == reference::Read::Rejected ||
                   want.kind == reference::Read::EitherError,
               shown(text) + " rejected but the rules accept it");
    FUZZ_CHECK(std::string(e.what()) == rejection, shown(text) + ": message " + shown(e.what()));
  } catch (const engine::FloatOverflowError& e) {
    FUZZ_CHECK(!oracle || want.kind == reference::Read::Overflow ||
                   want.kind == reference::Read::EitherError,
               shown(text) + " overflowed");
    FUZZ_CHECK(std::string(e.what()) == "Floating point overflow", e.what());
  }
  if (read && oracle) {
    FUZZ_CHECK(want.kind == reference::Read::Value || want.kind == reference::Read::Tiny,
               shown(text) + " read as " + show_double(x) + " but the rules fail it");
    if (want.kind == reference::Read::Value) {
      FUZZ_CHECK(same_bits(x, want.value),
                 shown(text) + " read as " + show_double(x) + ", want " + show_double(want.value));
    } else {
      FUZZ_CHECK(std::fabs(x) <= 5e-324 && std::signbit(x) == std::signbit(want.value),
                 shown(text) + " below the double range read as " + show_double(x));
    }
  }
  if (read) {
    check_print(x, mark);
    const auto parts = reference::split_number(text, mark);
    if (oracle && (mark == ',' || mark == '.') && parts &&
        reference::significant_digits(*parts).size() <= 15) {
      const std::string printed = engine::print_number(x, mark);
      double back = 0;
      try {
        back = engine::parse_number_text(printed, mark);
      } catch (const engine::EngineError& e) {
        fuzz::fail("printed text reads back", shown(text) + " printed " + shown(printed) + ": " + e.what());
      }
      FUZZ_CHECK(back == x && (x == 0 || same_bits(back, x)),
                 shown(text) + " = " + show_double(x) + " printed " + shown(printed) +
                     " reads back as " + show_double(back));
    }
  }

  for (const engine::Direction d : {engine::Direction::ToMillimetres, engine::Direction::ToMicrometres}) {
    for (const int places : {1, 2, 3, 4}) {
      for (const bool point : {false, true}) {
        const engine::NumberStyle style{places, point};
        const std::string fast = outcome(text, d, mark, style, false);
        const std::string general = outcome(text, d, mark, style, true);
        const std::string where = shown(text) + (d == engine::Direction::ToMillimetres ? " to mm" : " to um") +
                                  ", 10^" + std::to_string(places) + (point ? " with a point" : "");
        FUZZ_CHECK(fast == general, where + ": fast " + shown(fast) + ", general " + shown(general));
        if (oracle && want.kind == reference::Read::Value) {
          const std::string expect = scaled_as_the_rules_say(text, want.value, d, mark, style);
          FUZZ_CHECK(general == expect, where + ": " + shown(general) + ", want " + shown(expect));
        } else if (oracle && want.kind == reference::Read::Rejected) {
          FUZZ_CHECK(general == "NumberTextError " + rejection, where + ": " + shown(general));
        }
      }
    }
  }
}

}  // namespace

// shift_digits against the general path, where the text is "-", digits,
// the mark and digits (or a part of that).
void check_shift_digits(const std::string& text, char mark) {
  if (!engine::is_plain_mark(mark)) return;
  const bool negative = !text.empty() && text[0] == '-';
  const std::size_t at_mark = text.find(mark);
  const std::size_t whole_end = at_mark == std::string::npos ? text.size() : at_mark;
  const std::string whole = text.substr(negative, whole_end - negative);
  const std::string fraction = at_mark == std::string::npos ? "" : text.substr(at_mark + 1);
  const auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (!digits(whole) || !digits(fraction) || whole.size() + fraction.size() == 0 || whole.size() > 40 ||
      fraction.size() > 40)
    return;
  const std::string all = whole + fraction;
  const std::size_t first = all.find_first_not_of('0');
  const std::size_t significant = first == std::string::npos ? 0 : all.find_last_not_of('0') - first + 1;
  for (const auto d : {engine::Direction::ToMillimetres, engine::Direction::ToMicrometres}) {
    for (int places = 1; places <= 4; ++places) {
      for (const bool point : {false, true}) {
        const engine::NumberStyle style{places, point};
        const bool to_mm = d == engine::Direction::ToMillimetres;
        char got[engine::kMaxPrintedNumber];
        const std::size_t n = engine::shift_digits(negative, whole.data(), whole.data() + whole.size(), fraction.data(),
                                                   fraction.data() + fraction.size(), to_mm ? -places : places, mark,
                                                   point && to_mm, got);
        const std::string context = shown(text) + (to_mm ? " to mm" : " to um") + ", 10^" + std::to_string(places) +
                                    (point ? " with a point" : "");
        char want[engine::kMaxPrintedNumber];
        if (n != 0) {
          const std::string_view general(want, engine::scale_number_text_general(text, d, mark, want, style));
          FUZZ_CHECK(std::string_view(got, n) == general, context + ": shift_digits gave " +
                                                              shown(std::string(got, n)) + ", the general path " +
                                                              shown(std::string(general)));
        } else {
          // Left: the plain print (which names no error) takes the exponent form.
          const std::string_view general(want, engine::scale_number_text_general(text, d, mark, want, {places, false}));
          FUZZ_CHECK(significant > 15 || general.find('E') != std::string_view::npos,
                     context + ": shift_digits left a text the general path prints as " + shown(std::string(general)));
        }
      }
    }
  }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  char mark = (mode & 1) != 0 ? ',' : '.';
  if ((mode & 6) == 6 && !text.empty()) {
    mark = text[0];
    text.erase(0, 1);
  }
  if ((mode & 8) != 0) {
    // Mostly number characters: digits, the mark, signs, exponent, blank.
    const std::string alphabet = std::string("0123456789012345678900000") + mark + mark + "--+eE ";
    for (char& c : text) c = alphabet[static_cast<unsigned char>(c) % alphabet.size()];
  }
  check_text(text, mark);
  check_shift_digits(text, mark);

  // Any double, from the input's first eight bytes.
  if (size >= 9) {
    double v;
    std::memcpy(&v, data + 1, sizeof v);
    check_print(v, mark);
    // A printed number reads back within its 15 digits (the very largest
    // doubles print rounded up past the double range).
    if (std::isfinite(v) && std::fabs(v) < 1.79769313486231e308 && (mark == ',' || mark == '.')) {
      const double back = engine::parse_number_text(engine::print_number(v, mark), mark);
      FUZZ_CHECK(std::fabs(back - v) <= std::fabs(v) * 1e-14 || (v == 0 && back == 0) ||
                     std::fabs(v) < 1e-300,
                 show_double(v) + " reads back as " + show_double(back));
    }
  }
  return 0;
}
