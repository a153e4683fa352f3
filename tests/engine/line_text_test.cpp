/*
 * Feeds short texts to a LineSplitter, whole and in small pieces, and checks that the lines handed
 * to the callback are the same either way. The tests go through split, which calls finish after
 * the last piece, because a last line without a line end is only complete then.
 */
#include "engine/line_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace engine {
namespace {

// Splits text fed in pieces of the given size (0: all at once).
std::vector<std::string> split(std::string_view text, std::size_t piece = 0, std::size_t max_line = 0) {
  std::vector<std::string> lines;
  auto on_line = [&](std::string_view line) { lines.emplace_back(line); };
  LineSplitter splitter(max_line);
  // One more than the size keeps the step above zero for an empty text, which would otherwise be
  // cut in pieces of 0.
  if (piece == 0) piece = text.size() + 1;
  for (std::size_t i = 0; i < text.size(); i += piece) splitter.feed(text.substr(i, piece), on_line);
  splitter.finish(on_line);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineSplitter, LineEndsAndTheFinalPiece) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\r\n", {""}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\rb", {"a", "b"}},
      {"a\n\rb", {"a", "", "b"}},  // LF CR is two line ends
      {"a\r\n\r\nb", {"a", "", "b"}},
      {std::string("ab\0cd\r\nef", 9), {"ab"}},
      {std::string("ab\r\n\0cd", 7), {"ab"}},
      {std::string("\0", 1), {}},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {0, 1, 2, 3}) EXPECT_EQ(split(c.text, piece), c.lines) << piece;
}

TEST(LineSplitter, LongLinesAreCutWhateverThePieces) {
  // The rest of a cut line is dropped, not returned as a further line: abcdefgh gives abcd alone.
  const std::string text = "abcdefgh\r\nij\r\nklmnopq";
  for (std::size_t piece : {0, 1, 3, 5})
    EXPECT_EQ(split(text, piece, 4), (Lines{"abcd", "ij", "klmn"})) << piece;
}

}  // namespace
}  // namespace engine
