// What fuzzing found in the engine, kept as regression tests.
#include <gtest/gtest.h>

#include <string>

#include "engine/convert.h"
#include "engine/number_text.h"
#include "support/gtest_extra.h"

namespace {

std::string outcome(std::string_view text, char mark, bool general) {
  return support::result_or_error<engine::EngineError>([&] {
    if (general) {
      char buf[engine::kMaxPrintedNumber];
      return std::string(buf, engine::scale_number_text_general(text, engine::Direction::ToMillimetres, mark, buf));
    }
    return engine::scale_number_text(text, engine::Direction::ToMillimetres, mark);
  });
}

// With a blank or "+" for the decimal mark, the fast path takes that
// character for the mark where the reading rules take it for a leading blank
// or a sign.
TEST(EngineFindings, FastPathAgreesWithGeneralPathForEveryMark) {
  struct Case {
    const char* text;
    char mark;
  };
  const Case cases[] = {{" 04", ' '}, {"+5", '+'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\", mark '" + c.mark + "'");
    EXPECT_EQ(outcome(c.text, c.mark, false), outcome(c.text, c.mark, true));
  }
}

// With NUL for the decimal mark, the whole-text walk took the first NUL for
// the mark inside a number and went on past it, where the text ends.
TEST(EngineFindings, WholeTextWalkStopsAtTheFirstNulWhateverTheMark) {
  engine::DirectiveSet set;
  set.build_directives("XS", "");
  const std::string text("S-\0\rX4\r\n", 8);
  for (const auto d : {engine::Direction::ToMillimetres, engine::Direction::ToMicrometres}) {
    SCOPED_TRACE(d == engine::Direction::ToMillimetres ? "to mm" : "to um");
    auto outcome = [&](auto convert) {
      std::string out;
      std::size_t read = 0;
      const std::string lines = support::result_or_error<engine::EngineError>(
          [&] { return std::to_string(convert(d, set, '\0', text, out, &read, nullptr)) + " lines"; });
      return out + lines + ", read " + std::to_string(read);
    };
    EXPECT_EQ(outcome(engine::convert_text), outcome(engine::convert_text_general));
    EXPECT_EQ(outcome(engine::convert_text_general), "error: '-' is not a valid floating point value, read 1");
  }
}

}  // namespace
