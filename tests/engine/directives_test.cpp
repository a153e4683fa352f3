/*
 * Pins how directive letters are built into one string and looked up. build_directives joins the
 * two lists and a closing "_", find_directive turns a byte into a 1-based position in that string,
 * and kind_of turns the position into a kind. kind must give the same answer in one call.
 */
#include "engine/directives.h"

#include <gtest/gtest.h>

#include "support/files.h"

namespace engine {
namespace {

using support::cp;

TEST(DirectiveSet, BuildJoinsListsAndSeparator) {
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  EXPECT_EQ(set.Directives, "XYZIJKNGFS_");
  EXPECT_EQ(set.DelCount, 6);
  EXPECT_EQ(set.BukCount, 4);
}

TEST(DirectiveSet, FindDirectivePositionsAndKinds) {
  DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  struct Case {
    std::string c;
    int position;
    DirectiveKind kind;
  };
  // The string is XYZIJKNGFS_, 11 bytes: positions 1 to 6 are divisible, 7 to 10 non-divisible and
  // 11 the separator. A byte not found gives 12, one past the end.
  const Case cases[] = {
      {"x", 1, DirectiveKind::Divisible},     {"X", 1, DirectiveKind::Divisible},
      {"g", 8, DirectiveKind::NonDivisible},  {"s", 10, DirectiveKind::NonDivisible},
      {"_", 11, DirectiveKind::Separator},    {"M", 12, DirectiveKind::None},
      {" ", 12, DirectiveKind::None},         {"5", 12, DirectiveKind::None},
      {cp("ж"), 12, DirectiveKind::None},
  };
  for (const auto& c : cases) {
    // Without the cast a byte above 127 would be negative where char is signed.
    const auto b = static_cast<unsigned char>(c.c[0]);
    EXPECT_EQ(set.find_directive(b), c.position) << c.c;
    EXPECT_EQ(set.kind_of(set.find_directive(b)), c.kind) << c.c;
    EXPECT_EQ(set.kind(b), c.kind) << c.c;
  }
}

TEST(DirectiveSet, FirstMatchWinsAndCaseIsIgnoredBothWays) {
  DirectiveSet set;
  set.build_directives("XG", "GS");
  EXPECT_EQ(set.Directives, "XGGS_");
  // G stands at 2 and again at 3; the first place decides, so it counts as divisible.
  EXPECT_EQ(set.find_directive('g'), 2);
  EXPECT_EQ(set.kind('g'), DirectiveKind::Divisible);

  set.build_directives("x", "_");  // a list holding "_" wins over the separator
  EXPECT_EQ(set.kind('_'), DirectiveKind::NonDivisible);
  EXPECT_EQ(set.kind('X'), DirectiveKind::Divisible);

  set.build_directives(cp("ЖX"), cp("ф"));
  EXPECT_EQ(set.kind(static_cast<unsigned char>(cp("ж")[0])), DirectiveKind::Divisible);
  EXPECT_EQ(set.kind(static_cast<unsigned char>(cp("Ф")[0])), DirectiveKind::NonDivisible);
}

TEST(DirectiveSet, EmptyBeforeFirstBuildOnlySeparatorAfterEmptyBuild) {
  DirectiveSet set;
  EXPECT_EQ(set.Directives, "");
  for (int c = 0; c < 256; ++c) {
    // On an empty string one past the end is 1, and that position must still mean None.
    EXPECT_EQ(set.find_directive(static_cast<unsigned char>(c)), 1);
    EXPECT_EQ(set.kind(static_cast<unsigned char>(c)), DirectiveKind::None);
  }
  set.build_directives("", "");
  EXPECT_EQ(set.Directives, "_");
  EXPECT_EQ(set.DelCount + set.BukCount, 0);
  EXPECT_EQ(set.kind('_'), DirectiveKind::Separator);
  EXPECT_EQ(set.find_directive('X'), 2);
}

}  // namespace
}  // namespace engine
