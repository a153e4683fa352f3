#include "engine/line_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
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

// What TapeEnds makes of bytes fed in pieces of the given size (0: all at
// once): the text, the leader and trailer, the line of a NUL inside (0: none).
struct Tape {
  std::string text;
  std::uint64_t leader = 0, trailer = 0;
  std::size_t nul_line = 0;
  bool operator==(const Tape&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Tape& t) {
  return out << '"' << t.text << "\" leader " << t.leader << " trailer " << t.trailer << " line " << t.nul_line;
}
Tape read_tape(std::string_view bytes, std::size_t piece) {
  TapeEnds tape;
  Tape got;
  if (piece == 0) piece = bytes.size() + 1;
  for (std::size_t i = 0; i < bytes.size(); i += piece) got.text += tape.text_in(bytes.substr(i, piece));
  got.leader = tape.leader();
  got.trailer = tape.trailer();
  if (tape.nul_inside()) got.nul_line = nul_line(got.text);
  return got;
}

// NUL runs at the very start and end are a tape leader and trailer, skipped;
// any other NUL ends the text at the line it stands on.
TEST(TapeEnds, LeaderAndTrailerAreSkippedAndANulInsideEndsTheText) {
  const std::string nul(1, '\0');
  const std::string lead(200, '\0'), trail(1000, '\0');  // longer than a block of the NUL search
  const struct {
    const char* name;
    std::string bytes;
    Tape tape;
  } cases[] = {
      {"empty", "", {}},
      {"no NUL", "N10X1\r\nN20", {"N10X1\r\nN20"}},
      {"leader only", nul + nul + nul + "N10X1\r\nN20\r\n", {"N10X1\r\nN20\r\n", 3}},
      {"trailer only", "N10X1\r\n" + trail, {"N10X1\r\n", 0, 1000}},
      {"both", lead + "N10\r\nN20" + trail, {"N10\r\nN20", 200, 1000}},
      {"NUL inside a line", "N10\r\nN20" + nul + "X2\r\n", {"N10\r\nN20", 0, 0, 2}},
      {"NUL after CR LF", "N10\r\nN20\r\n" + nul + "X3", {"N10\r\nN20\r\n", 0, 0, 3}},
      {"NUL after a CR", "N10\r" + nul + "\nX3", {"N10\r", 0, 0, 2}},
      {"NUL after LF CR", "N10\n\r" + nul + "X3", {"N10\n\r", 0, 0, 3}},
      {"a run inside, then a trailer", "N10" + trail + "N20" + trail, {"N10", 0, 0, 1}},
      {"leader, then a NUL inside", lead + "N1" + nul + "N2", {"N1", 200, 0, 1}},
      {"NULs only", lead, {"", 200}},
  };
  for (const auto& c : cases)
    for (std::size_t piece : {0, 1, 2, 3, 64, 100})
      EXPECT_EQ(read_tape(c.bytes, piece), c.tape) << c.name << ", pieces of " << piece;
}

}  // namespace
}  // namespace engine
