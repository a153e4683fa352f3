/*
 * Checks number texts from three sides: printing a double with 15 significant digits, reading a
 * text into a double, and scaling a text by a power of ten between millimetres and the smaller
 * unit. The tables at the start fix results and error messages by hand. The random and exhaustive
 * tests after them take scale_number_text_general as the reference and hold the fast path and
 * shift_digits to its exact bytes. Those calls write into a caller's buffer of kMaxPrintedNumber
 * characters and return a length, from which the tests build what they compare. The random
 * generators have fixed seeds, so a failure comes back when the same build runs again.
 */
#include "engine/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "support/gtest_extra.h"

namespace engine {
namespace {

// The form is chosen after rounding to 15 digits: 999999999999999.5 rounds up to 10^15, which
// needs a sixteenth whole digit, and so prints as 1E15. At the small end 0.0001 stays plain and
// 0.000095 turns into 9,5E-5.
TEST(PrintNumber, GeneralFormWithFifteenDigits) {
  struct Case {
    double value;
    const char* text;
  };
  // A double holds 100000000000000.5 exactly, so that row is a true tie: it must go up to ...001,
  // where printf's rounding to even would give ...000. Negative zero loses its sign.
  const Case cases[] = {
      {12.5, "12,5"},
      {0.012, "0,012"},
      {-3, "-3"},
      {0.001, "0,001"},
      {0.0001, "0,0001"},
      {0.000095, "9,5E-5"},
      {0.00001, "1E-5"},
      {0.000001, "1E-6"},
      {0.00000015, "1,5E-7"},
      {1234567.891, "1234567,891"},
      {0.1, "0,1"},
      {2.0 / 3.0, "0,666666666666667"},
      {999999999999999.0, "999999999999999"},
      {999999999999999.5, "1E15"},
      {1e15, "1E15"},
      {1234567890123456.0, "1,23456789012346E15"},
      {123456789012345678.0, "1,23456789012346E17"},
      {1e20, "1E20"},
      {100000000000000.5, "100000000000001"},
      {0.0, "0"},
      {-0.0, "0"},
      {-0.5, "-0,5"},
      {1e-300, "1E-300"},
      {1.7976931348623157e308, "1,79769313486232E308"},
      {4.9406564584124654e-324, "4,94065645841247E-324"},
      {123456789012345.0, "123456789012345"},
      {100.0, "100"},
  };
  for (const auto& c : cases) EXPECT_EQ(print_number(c.value, ','), c.text) << c.value;
  EXPECT_EQ(print_number(12.5, '.'), "12.5");
}

TEST(ParseNumberText, AcceptedTexts) {
  struct Case {
    const char* text;
    double value;
  };
  // A missing run of digits counts as zero: "," is 0, and "1E" and "1e+" have the exponent 0.
  // Blanks around the number are skipped, and leading zeros do not make an exponent large, so
  // 1E0005 is 10^5.
  const Case cases[] = {
      {"0", 0},        {",", 0},        {"5,", 5},          {",5", 0.5},     {"  -2,25  ", -2.25},
      {"+7", 7},       {"1E", 1},       {"1e+", 1},         {"1E3", 1000},   {"1,5e-3", 0.0015},
      {"007", 7},      {"1E0005", 1e5}, {"-,", -0.0},       {"2E-3", 0.002},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number_text(c.text, ','), c.value) << c.text;
  // -0.0 and 0.0 compare equal, so the table above cannot see a lost sign; signbit can.
  EXPECT_TRUE(std::signbit(parse_number_text("-0", ',')));
  EXPECT_TRUE(std::signbit(parse_number_text("-,", ',')));
  EXPECT_EQ(parse_number_text("1.5", '.'), 1.5);
  // A correctly rounded read.
  EXPECT_EQ(parse_number_text("0,1", ','), 0.1);
  // 2^53 + 1 lies halfway between two doubles and goes to the even one, 2^53.
  EXPECT_EQ(parse_number_text("9007199254740993", ','), 9007199254740992.0);
}

TEST(ParseNumberText, RejectedTextsQuoteTheWholeText) {
  // 1E5000 and 1E+5000 are well formed but too large even for the extended range, which makes them
  // bad texts and not overflows. A tab is no blank here, unlike the spaces accepted around a
  // number.
  for (const char* text : {"-", "+", "", " ", "1-2", "--5", "1,2,3", "1,5,5", "- 5", "1 2", "1\t",
                           "\t1", "1x", "E5", "1E5 5", "1E5000", "1E+5000", "0x10", "1,5"}) {
    // "1,5" is a good number with the comma as mark, so it is read with the point to show that a
    // comma is then refused.
    const char mark = std::string_view(text) == "1,5" ? '.' : ',';
    EXPECT_THROW_MSG(parse_number_text(text, mark), NumberTextError,
                     "'" + std::string(text) + "' is not a valid floating point value");
  }
}

TEST(ParseNumberText, RangeOfDoubleAndOfExtended) {
  // Beyond a double but inside the extended range: overflow.
  EXPECT_THROW(parse_number_text("1E400", ','), FloatOverflowError);
  // The extended range ends near 1.19E4932, so 1E4931 is still a number there, though far beyond a
  // double.
  EXPECT_THROW(parse_number_text("1E4931", ','), FloatOverflowError);
  EXPECT_THROW(parse_number_text(std::string(400, '9'), ','), FloatOverflowError);
  // Beyond the extended range: the text is rejected.
  EXPECT_THROW(parse_number_text("1E4933", ','), NumberTextError);
  // About 10^5000: the size of the value decides, not the length of the text, since as many
  // fraction digits are accepted below.
  EXPECT_THROW(parse_number_text(std::string(5000, '9'), ','), NumberTextError);
  // Tiny values quietly become zero or subnormal.
  EXPECT_EQ(parse_number_text("1E-4000", ','), 0.0);
  // Thousands of fraction digits are no problem.
  EXPECT_EQ(parse_number_text("1," + std::string(5000, '0'), ','), 1.0);
}

TEST(ScaleNumberText, BothDirections) {
  struct Case {
    const char* text;
    Direction d;
    const char* result;
  };
  const auto mm = Direction::ToMillimetres;
  const auto um = Direction::ToMicrometres;
  // With no style given, the scale is 1000 and whole results get no mark. The result is printed by
  // the same 15-digit rules: 1234567890123 times 1000 has 16 whole digits and takes the exponent
  // form.
  const Case cases[] = {
      {"12345", mm, "12,345"},        {"-5", mm, "-0,005"},
      {"1", mm, "0,001"},             {"007", mm, "0,007"},
      {"1000", mm, "1"},              {"1500", mm, "1,5"},
      {"-0", mm, "0"},                {"123456789012345678901", mm, "1,23456789012346E17"},
      {"1,5", um, "1500"},            {"0,001", um, "1"},
      {"0,0001", um, "0,1"},          {"0,00001", um, "0,01"},
      {"-2,25", um, "-2250"},         {",5", um, "500"},
      {"5,", um, "5000"},             {",", um, "0"},
      {"-,", um, "0"},                {"2,0000001", um, "2000,0001"},
      {"1234567890123", um, "1,234567890123E15"},
      {"0,00000001", um, "1E-5"},     {"12,3456", um, "12345,6"},
  };
  for (const auto& c : cases) EXPECT_EQ(scale_number_text(c.text, c.d, ','), c.result) << c.text;
  EXPECT_EQ(scale_number_text("12345", mm, '.'), "12.345");
}

// Other increments per unit and the point, both ways, both marks. A result
// "!P" is the exponent form P, which a point refuses.
TEST(ScaleNumberText, IncrementsAndPoint) {
  struct Case {
    const char* text;
    Direction d;
    char mark;
    NumberStyle style;
    const char* result;
  };
  const auto mm = Direction::ToMillimetres;
  const auto um = Direction::ToMicrometres;
  // The style holds the decimal places of the shift and whether a whole result keeps its mark.
  // With {4, true}, 10000 divided by 10^4 gives "1,", but towards micrometres 1,25 with {2, true}
  // gives a bare "125". The refusal of the exponent form holds in both directions.
  const Case cases[] = {
      {"123456", mm, ',', {4, false}, "12,3456"},
      {"10000", mm, ',', {4, false}, "1"},
      {"10000", mm, ',', {4, true}, "1,"},
      {"5", mm, ',', {4, true}, "0,0005"},
      {"-120", mm, ',', {4, false}, "-0,012"},
      {"125", mm, ',', {1, false}, "12,5"},
      {"125", mm, '.', {2, false}, "1.25"},
      {"50", mm, ',', {1, true}, "5,"},
      {"50000", mm, '.', {2, true}, "500."},
      {"-7", mm, ',', {2, false}, "-0,07"},
      {"50000", mm, ',', {3, true}, "50,"},
      {"-0", mm, ',', {4, true}, "0,"},
      {"123456789012345678901", mm, ',', {1, false}, "1,23456789012346E19"},
      {"123456789012345678901", mm, ',', {1, true}, "!1,23456789012346E19"},
      {"1,25", um, ',', {1, false}, "12,5"},
      {"1,25", um, ',', {2, true}, "125"},
      {"1.5", um, '.', {2, false}, "150"},
      {"12,3456", um, ',', {4, false}, "123456"},
      {"-1,5", um, ',', {4, true}, "-15000"},
      {"0,0005", um, ',', {4, false}, "5"},
      {"0,00001", um, ',', {1, true}, "0,0001"},
      {"0,000001", um, ',', {1, false}, "1E-5"},
      {"0,000001", um, ',', {1, true}, "!1E-5"},
      {"123456789012", um, ',', {4, false}, "1,23456789012E15"},
      {"123456789012", um, '.', {4, true}, "!1.23456789012E15"},
  };
  for (const auto& c : cases) {
    const std::string where = std::string(c.text) + (c.d == mm ? " to mm" : " to um") + " mark " + c.mark +
                              " places " + std::to_string(c.style.places) + (c.style.point ? " point" : "");
    // The "!" belongs to the table, not to the message, hence result + 1 below.
    if (c.result[0] == '!') {
      EXPECT_THROW_MSG(scale_number_text(c.text, c.d, c.mark, c.style), ExponentFormError,
                       "'" + std::string(c.text) + "' gives " + (c.result + 1) +
                           ": the exponent form, which controllers that need a point do not read")
          << where;
    } else {
      EXPECT_EQ(scale_number_text(c.text, c.d, c.mark, c.style), c.result) << where;
    }
  }
  // A run is named as it stands in the line, its other point included.
  EXPECT_EQ(scale_number_run("1.25", um, ',', NumberStyle{1, true}), "12,5");
  // The message quotes the run with its own point but shows the result with the mark asked for, a
  // comma: 0.0000015 times 10 is 1,5E-5.
  EXPECT_THROW_MSG(scale_number_run("0.0000015", um, ',', NumberStyle{1, true}), ExponentFormError,
                   "'0.0000015' gives 1,5E-5: the exponent form, which controllers that need a point do not read");
}

TEST(ScaleNumberText, Errors) {
  const auto mm = Direction::ToMillimetres;
  const auto um = Direction::ToMicrometres;
  EXPECT_THROW_MSG(scale_number_text("-", mm, ','), NumberTextError, "'-' is not a valid floating point value");
  EXPECT_THROW_MSG(scale_number_text("1,2,3", um, ','), NumberTextError,
                   "'1,2,3' is not a valid floating point value");
  EXPECT_THROW_MSG(scale_number_text("1-2", um, ','), NumberTextError, "'1-2' is not a valid floating point value");
  EXPECT_THROW_MSG(scale_number_text("1,5", um, '.'), NumberTextError, "'1,5' is not a valid floating point value");
  // 1E306 fits a double, times 1000 it does not.
  EXPECT_THROW_MSG(scale_number_text("1" + std::string(306, '0'), um, ','), FloatOverflowError,
                   "Floating point overflow");
  // 310 sevens overflow although a thousandth of them, about 7.8E306, would fit: the text itself
  // must fit a double before it is scaled.
  EXPECT_THROW_MSG(scale_number_text(std::string(310, '7'), mm, ','), FloatOverflowError, "Floating point overflow");
  EXPECT_EQ(scale_number_text("1" + std::string(306, '0'), mm, ','), "1E303");
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// The number styles other than the default: 10 to 10000 increments, with
// and without a point.
constexpr NumberStyle kOtherStyles[] = {{1, false}, {2, false}, {4, false}, {1, true},
                                        {2, true},  {3, true},  {4, true}};

// The fast path for short plain texts must give the general path's bytes.
TEST(ScaleNumberText, FastPathAgreesWithGeneralPath) {
  std::mt19937_64 rng(20261222);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // Both marks: the micrometre converter collects the point as well when
  // it is the mark, and the comma whatever the mark.
  const char alphabet[] = "0123456789000,-.";
  std::string text;
  // Separate buffers, so that neither path can pass by leaving the other's bytes in place.
  char fast[kMaxPrintedNumber], general[kMaxPrintedNumber];
  long compared = 0;
  for (int i = 0; i < 100000; ++i) {
    text.clear();
    const int shape = pick(0, 3);
    // One text in four is arbitrary. The bounds of pick are inclusive and sizeof counts the
    // terminating NUL, so the last index is sizeof alphabet - 2.
    if (shape == 0) {
      // arbitrary runs of the characters a converter collects
      for (int n = pick(1, 20); n > 0; --n) text += alphabet[pick(0, sizeof alphabet - 2)];
    } else {
      // well-formed numbers of 1 to 17 significant digits
      if (pick(0, 1)) text += '-';
      for (int n = pick(0, 3); n > 0; --n) text += '0';
      // Shape 1 may have no whole digits, which gives texts such as ",5", a lone "-" or an empty
      // one; the other two shapes have at least one digit here.
      for (int n = pick(shape == 1 ? 0 : 1, 17); n > 0; --n) text += static_cast<char>('0' + pick(0, 9));
      if (pick(0, 1)) {
        text += pick(0, 1) ? ',' : '.';
        // Two digits in three are forced to zero, so long fractions often begin with a run of
        // zeros and reach the small values of the exponent form.
        for (int n = pick(0, 45); n > 0; --n) text += static_cast<char>('0' + (pick(0, 2) ? 0 : pick(0, 9)));
      }
    }
    for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
      for (char mark : {',', '.'}) {
        // The default style, and one of the other seven in turn.
        const NumberStyle other = kOtherStyles[static_cast<std::size_t>(compared) % std::size(kOtherStyles)];
        // The count goes up four times per text and there are seven other styles. As 4 and 7 share
        // no factor, seven texts in a row bring each pair of direction and mark together with each
        // of those styles.
        for (const NumberStyle style : {NumberStyle{}, other}) {
          // Random texts such as "-" are refused, so both calls go through the same wrapper, and
          // the strings it returns must agree.
          const std::string got = support::result_or_error<EngineError>(
              [&] { return std::string(fast, scale_number_text(text, d, mark, fast, style)); });
          const std::string want = support::result_or_error<EngineError>(
              [&] { return std::string(general, scale_number_text_general(text, d, mark, general, style)); });
          ASSERT_EQ(got, want) << text << (d == Direction::ToMillimetres ? " to mm" : " to um") << " mark " << mark
                               << " places " << style.places << (style.point ? " point" : "");
        }
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 0);
}

// Every whole number below 200000, and a sweep of 15-digit ones, both ways.
TEST(ScaleNumberText, FastPathExhaustiveOnShortWholeNumbers) {
  char fast[kMaxPrintedNumber], general[kMaxPrintedNumber];
  // The ASSERT_EQ inside leaves just this lambda, so the loops below go on after a mismatch.
  auto check = [&](const std::string& text, char mark = ',') {
    for (auto d : {Direction::ToMillimetres, Direction::ToMicrometres}) {
      const std::string got(fast, scale_number_text(text, d, mark, fast));
      const std::string want(general, scale_number_text_general(text, d, mark, general));
      ASSERT_EQ(got, want) << text << " mark " << mark;
    }
  };
  for (int n = 0; n < 200000; ++n) check(std::to_string(n));
  // Gives 116 values, from 999999999999999 down to 105555555555644, each with the full 15 digits
  // that still print exactly.
  for (long long n = 999999999999999; n > 100000000000000; n -= 7777777777777) {
    check(std::to_string(n));
    check("-" + std::to_string(n));
    const std::string s = std::to_string(n);
    for (char mark : {',', '.'}) {
      // Seven digits before the mark and eight after it, as in 9999999,99999999.
      check(s.substr(0, 7) + mark + s.substr(7), mark);
      // The zeros add length but no significant digits. 0,00999999999999999 lies below 0,0001 once
      // divided by 1000 and needs the exponent form, while times 1000 it prints plain.
      check(std::string("0") + mark + "00" + s, mark);
    }
  }
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

// shift_digits, the printer of the fast paths' numbers of other shapes,
// against the double path on random numbers of every shape it is asked
// for: a sign, 0 to 20 whole digits (leading zeros among them), a point
// with 0 to 20 digits (trailing zeros among them), in both directions and
// every number style. Where it prints, it prints what the reference does;
// it leaves only numbers of more than 15 significant digits or an exponent
// form.
TEST(ShiftDigits, PrintsWhatTheGeneralPathPrints) {
  std::mt19937_64 rng(32);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>(pick(0, 3) == 0 ? '0' : '0' + pick(0, 9));
    return s;
  };
  int printed = 0;
  for (int i = 0; i < 200000; ++i) {
    const bool negative = pick(0, 1) == 1;
    // Three numbers in four are short, up to 6 whole and 7 fraction digits, so that most can be
    // printed; the rest may run to 20 and pass the 15-digit limit.
    const std::string whole = digits(pick(0, 3) == 0 ? pick(0, 20) : pick(0, 6));
    const std::string fraction = digits(pick(0, 3) == 0 ? pick(0, 20) : pick(0, 7));
    // A mark without digits is no input for shift_digits, so it is left out.
    if (whole.empty() && fraction.empty()) continue;
    const char mark = pick(0, 1) ? ',' : '.';
    const Direction d = pick(0, 1) ? Direction::ToMillimetres : Direction::ToMicrometres;
    const NumberStyle style{pick(1, 4), pick(0, 1) == 1};
    const std::string text = (negative ? "-" : "") + whole + mark + fraction;
    char got[kMaxPrintedNumber];
    // The shift is the power of ten applied: -3 turns 12345 into 12.345, and +3 turns 1.5 into
    // 1500.
    const int shift = d == Direction::ToMillimetres ? -style.places : style.places;
    // The digits go in as two ranges without sign or mark. The flag for a closing mark is set
    // towards millimetres only, as the style has no such effect the other way.
    const std::size_t n = shift_digits(negative, whole.data(), whole.data() + whole.size(), fraction.data(),
                                       fraction.data() + fraction.size(), shift, mark,
                                       style.point && d == Direction::ToMillimetres, got);
    // A length of 0 means the number was left to the general path, and the reason must be one of
    // the two allowed.
    if (n == 0) {
      // Counts from the first nonzero digit to the last: "0012" and "50" give 4 - 2 + 1 = 3. For
      // zeros alone both searches return npos and the count is 1, so leaving a zero unprinted
      // fails the test.
      const std::size_t significant = (whole + fraction).find_last_not_of('0') - (whole + fraction).find_first_not_of('0') + 1;
      char plain[kMaxPrintedNumber];
      // Asked without the point, because with it an exponent form would throw instead of being
      // printed and found by its E.
      const std::string_view general(plain, scale_number_text_general(text, d, mark, plain, {style.places, false}));
      EXPECT_TRUE(significant > 15 || general.find('E') != std::string_view::npos) << text << " gave " << general;
      continue;
    }
    ++printed;
    char want[kMaxPrintedNumber];
    // Here the full style is used: if shift_digits printed a number the reference refuses, the
    // exception fails the test.
    const std::size_t w = scale_number_text_general(text, d, mark, want, style);
    ASSERT_EQ(std::string_view(got, n), std::string_view(want, w))
        << text << (d == Direction::ToMillimetres ? " to mm" : " to um") << ", 10^" << style.places
        << (style.point ? " with a point" : "");
  }
  // Without this floor, a shift_digits that left nearly everything to the general path could still
  // pass.
  EXPECT_GT(printed, 100000);
}

}  // namespace
}  // namespace engine
