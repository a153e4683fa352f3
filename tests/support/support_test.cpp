// The message check must fail whenever the statement does not throw that
// error with that text; otherwise every test built on it would pass unseen.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "support/files.h"
#include "support/gtest_extra.h"

namespace {

// Tests the test helpers themselves. These small functions throw a runtime_error, a logic_error or
// nothing, and the first tests feed them to the message check to see each outcome. The last two
// tests work on real files and skip where the immutable attribute is refused.
void throw_runtime(const char* what) { throw std::runtime_error(what); }
void throw_logic(const char* what) { throw std::logic_error(what); }
void throw_nothing() {}

TEST(ExpectThrowMsg, PassesOnTheRightErrorAndText) {
  EXPECT_THROW_MSG(throw_runtime("Unable to write to /x"), std::runtime_error, "Unable to write to /x");
  // A derived class counts as the class asked for.
  EXPECT_THROW_MSG(throw_runtime("I/O error 5"), std::exception, "I/O error 5");
}

TEST(ExpectThrowMsg, FailsAndSaysWhatCameInstead) {
  // "File" is only the start of the thrown text, so this fails unless whole messages are compared.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw_runtime("File not found"), std::runtime_error, "File"),
                          "File not found");
  // The text matches but the class does not; the "other error: " prefix keeps the two strings
  // unequal.
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw_logic("bad"), std::runtime_error, "bad"), "other error: bad");
  EXPECT_NONFATAL_FAILURE(EXPECT_THROW_MSG(throw_nothing(), std::runtime_error, ""), "no error");
}

TEST(ResultOrError, GivesTheResultOrTheErrorAndLetsOtherErrorsThrough) {
  using support::result_or_error;
  EXPECT_EQ(result_or_error<std::runtime_error>([] { return std::string("12,5"); }), "12,5");
  EXPECT_EQ(result_or_error<std::runtime_error>(
                []() -> std::string { throw std::runtime_error("Floating point overflow"); }),
            "error: Floating point overflow");
  EXPECT_THROW(result_or_error<std::runtime_error>([]() -> std::string { throw std::logic_error("bad"); }),
               std::logic_error);
}

TEST(TempDir, RemovesItsFolderWithAnImmutableFileInIt) {
  std::string path;
  // Declared outside the block because the folder can only be checked after dir's destructor has
  // run.
  bool immutable = false;
  {
    support::TempDir dir;
    path = dir.path();
    support::write_bytes(dir.file("a"), "x");
    immutable = support::set_immutable(dir.file("a"), true);
    EXPECT_EQ(support::listing(path), std::vector<std::string>{"a"});
  }
  EXPECT_FALSE(support::exists(path));
  // Skipping comes last, so removal is checked even without the attribute.
  if (!immutable) GTEST_SKIP() << "chattr +i not supported here";
}

TEST(Immutable, RefusesWritesOnlyWhileItLives) {
  support::TempDir dir;
  support::write_bytes(dir.file("a"), "x");
  {
    const support::Immutable locked(dir.file("a"));
    if (!locked.ok()) GTEST_SKIP() << "chattr +i not supported here";
    // The open itself fails, which write_bytes reports by throwing.
    EXPECT_THROW(support::write_bytes(dir.file("a"), "y"), std::runtime_error);
  }
  // The destructor of locked has cleared the attribute, so the same write now succeeds.
  support::write_bytes(dir.file("a"), "y");
  EXPECT_EQ(support::read_bytes(dir.file("a")), "y");
}

}  // namespace
