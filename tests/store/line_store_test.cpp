// The large pane's text store: line texts in, CR LF line texts out, lines
// and offsets found through its blocks, and edits anywhere, each checked
// against a plain string holding the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "store/line_store.h"

namespace {

using store::LineStore;

std::string line_text_of(const LineStore& store) {
  std::string out;
  store.line_text_pieces([&out](std::string_view piece) { out.append(piece); });
  return out;
}

// Everything the store tells about its text, against the same text in a string.
void expect_same(const LineStore& store, const std::string& model) {
  ASSERT_EQ(store.size(), model.size());
  ASSERT_EQ(store.text(0, store.size()), model);
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < model.size(); ++i)
    if (model[i] == '\n') starts.push_back(i + 1);
  ASSERT_EQ(store.line_count(), starts.size());
  for (std::size_t line = 0; line < starts.size(); ++line) {
    ASSERT_EQ(store.line_start(line), starts[line]) << "line " << line;
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : model.size();
    ASSERT_EQ(store.line(line), model.substr(starts[line], end - starts[line])) << "line " << line;
  }
  std::size_t longest = 0;
  for (std::size_t line = 0; line < starts.size(); ++line)
    longest = std::max(longest, (line + 1 < starts.size() ? starts[line + 1] - 1 : model.size()) - starts[line]);
  ASSERT_EQ(store.longest_line(), longest);  // also after edits that shorten it
  for (std::size_t offset = 0, line = 0; offset <= model.size(); ++offset) {
    if (line + 1 < starts.size() && starts[line + 1] == offset) ++line;
    ASSERT_EQ(store.line_of(offset), line) << "offset " << offset;
  }
  std::string crlf;
  for (char c : model) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_EQ(line_text_of(store), crlf);
}

// Random inserts and erases of every size, with every kind of line end,
// anywhere, splitting, merging and emptying blocks.
class EditsMatchAString : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(EditsMatchAString, AtEveryStep) {
  const auto [block_size, seed] = GetParam();
  std::mt19937 random(static_cast<unsigned>(seed));
  auto below = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string alphabet = "N1X,\n\n\r\xC6";
  LineStore store(static_cast<std::size_t>(block_size));
  store.assign("N10X1\r\nN20\rN30\n");
  std::string model = "N10X1\nN20\nN30\n";
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE("at step " + std::to_string(step));
    if (below(3) != 0 || model.empty()) {
      std::string piece;
      for (std::size_t n = below(step % 50 == 0 ? 200 : 12); n > 0; --n) piece += alphabet[below(alphabet.size())];
      const std::size_t at = below(model.size() + 1);
      store.insert(at, piece);
      std::string lf;
      for (std::size_t i = 0; i < piece.size(); ++i) {
        if (piece[i] != '\r') {
          lf += piece[i];
        } else {
          lf += '\n';
          if (i + 1 < piece.size() && piece[i + 1] == '\n') ++i;
        }
      }
      model.insert(at, lf);
    } else {
      const std::size_t at = below(model.size());
      const std::size_t length = 1 + below(std::min<std::size_t>(model.size() - at, step % 40 == 0 ? 500 : 20));
      store.erase(at, length);
      model.erase(at, length);
    }
    ASSERT_NO_FATAL_FAILURE(expect_same(store, model));
  }
  store.erase(0, store.size());
  expect_same(store, "");
}

INSTANTIATE_TEST_SUITE_P(LineStore, EditsMatchAString,
                         ::testing::Combine(::testing::Values(1, 3, 8, 64, 1000), ::testing::Values(1, 2, 3)),
                         [](const auto& info) {
                           return "BlocksOf" + std::to_string(std::get<0>(info.param)) + "Seed" +
                                  std::to_string(std::get<1>(info.param));
                         });

// 10^6 lines in blocks of the real size: typing at the end and at the start,
// erasing across many blocks, and the line text out.
TEST(LineStore, LargeTextEditedAtBothEnds) {
  std::string text;
  for (int i = 0; i < 1000000; ++i) text += "N" + std::to_string(i) + "G1X" + std::to_string(i * 7) + "\r\n";
  LineStore store;
  store.assign(text);
  ASSERT_EQ(store.line_count(), std::size_t(1000001));
  ASSERT_EQ(store.line(999999), "N999999G1X6999993");
  store.insert(store.size(), "N1000000");
  store.insert(0, "%\r\n");
  ASSERT_EQ(store.line(1000001), "N1000000");
  ASSERT_EQ(store.line_of(store.size()), std::size_t(1000001));
  // Lines 1 to 899999 go, across every block but the ends.
  const std::size_t from = store.line_start(1), to = store.line_start(900000);
  store.erase(from, to - from);
  ASSERT_EQ(store.line_count(), std::size_t(100003));
  ASSERT_EQ(store.line(1), "N899999G1X6299993");
  // The pieces end after line breaks, as the converter takes them.
  std::string out;
  int pieces = 0;
  store.line_text_pieces([&](std::string_view piece) {
    ++pieces;
    if (!out.empty()) {
      EXPECT_TRUE(out.ends_with("\r\n"));
    }
    out.append(piece);
  });
  EXPECT_GT(pieces, 1);
  EXPECT_EQ(out.substr(0, 22), "%\r\nN899999G1X6299993\r\n");
  EXPECT_EQ(out.size(), 3 + (text.size() - text.find("N899999G")) + 8);
}

// Stores moved to the end of another, as the run's pieces come, and the text
// read back in pieces from every offset: the same text as one string.
class AppendedStoresAndPiecesMatchAString : public ::testing::TestWithParam<int> {};

TEST_P(AppendedStoresAndPiecesMatchAString, FromEveryLineStart) {
  const int block_size = GetParam();
  const std::vector<std::string> parts = {"", "N1 X1 \r\n", "\r\n", "a long line without a break ", "b\r\nc\r\n\r\n",
                                          std::string(200, 'x') + "\r\n", "\xC6\r\n"};
  LineStore store(static_cast<std::size_t>(block_size));
  std::string model;
  for (const std::string& part : parts) {
    SCOPED_TRACE("after appending \"" + part + "\"");
    LineStore moved(static_cast<std::size_t>(block_size));
    moved.assign(part);
    // From a line start the longest line is the longer of the two, as the large pane takes it.
    const bool at_line_start = model.empty() || model.back() == '\n';
    const std::size_t longest = std::max(store.longest_line(), moved.longest_line());
    store.append(std::move(moved));
    ASSERT_EQ(moved.size(), std::size_t(0));
    for (char c : part)
      if (c != '\r') model += c;
    ASSERT_NO_FATAL_FAILURE(expect_same(store, model));
    if (at_line_start) {
      ASSERT_EQ(store.longest_line(), longest);
    }
  }
  // Every piece but the last ends after a line break and holds at least the
  // characters asked for; together they are the text, "\n" or CR LF.
  for (std::size_t least : {std::size_t(1), std::size_t(7), std::size_t(1000)}) {
    for (std::size_t from = 0; from < model.size(); ++from) {
      if (from > 0 && model[from - 1] != '\n') continue;  // pieces start at line starts
      SCOPED_TRACE("least " + std::to_string(least) + ", from " + std::to_string(from));
      std::string lf, crlf, joined;
      for (std::size_t offset = from; offset < store.size();) {
        const std::size_t next = store.piece(offset, least, lf);
        ASSERT_EQ(store.line_text_piece(offset, least, crlf), next);
        ASSERT_EQ(lf, model.substr(offset, next - offset));
        if (next < store.size()) {
          ASSERT_TRUE(lf.size() >= least && lf.back() == '\n');
        }
        std::string expanded;
        for (char c : lf) expanded += c == '\n' ? std::string("\r\n") : std::string(1, c);
        ASSERT_EQ(crlf, expanded);
        joined += lf;
        offset = next;
      }
      ASSERT_EQ(joined, model.substr(from));
    }
  }
  std::string past;
  EXPECT_EQ(store.piece(store.size() + 5, 1, past), store.size());
  EXPECT_TRUE(past.empty());
}

INSTANTIATE_TEST_SUITE_P(LineStore, AppendedStoresAndPiecesMatchAString, ::testing::Values(1, 3, 64, 65536),
                         [](const auto& info) { return "BlocksOf" + std::to_string(info.param); });

}  // namespace
