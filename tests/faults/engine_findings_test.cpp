// What fuzzing found in the engine, kept as regression tests.
#include <gtest/gtest.h>

#include "engine/number_text.h"

namespace {

std::string outcome(std::string_view text, char mark, bool general) {
  try {
    if (general) {
      char buf[engine::kMaxPrintedNumber];
      return std::string(buf, engine::scale_number_text_general(text, engine::Direction::ToMillimetres, mark, buf));
    }
    return engine::scale_number_text(text, engine::Direction::ToMillimetres, mark);
  } catch (const engine::EngineError& e) {
    return std::string("error: ") + e.what();
  }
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

}  // namespace
