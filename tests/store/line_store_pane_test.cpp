// The large pane's text store beside the platform pane: the same file gives
// the same bytes, lines and characters in both, so a window pane may move
// its text from one to the other.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>

#include "pane_text.h"
#include "store/line_store.h"

namespace {

std::string line_text_of(const store::LineStore& store) {
  std::string out;
  store.line_text_pieces([&out](std::string_view piece) { out.append(piece); });
  return out;
}

struct LineTextCase {
  const char* name;
  std::string line_text;
};
void PrintTo(const LineTextCase& text, std::ostream* out) { *out << text.name; }

const LineTextCase kLineTexts[] = {
    {"Empty", ""},
    {"OneEmptyLine", "\r\n"},
    {"NoFinalBreak", "N1X1\r\nN2"},
    {"EveryLineEnd", "a\r\nb\rc\nd\n\re\r\r\n\r"},
    {"CodePageBytes", "\xC6\xE6\x88\xA0\r\n\xFF"},
};

class TakesLineTextsAsThePaneDoes : public ::testing::TestWithParam<std::tuple<LineTextCase, int>> {};

TEST_P(TakesLineTextsAsThePaneDoes, SameBytesLinesAndCharacters) {
  const auto& [text, block_size] = GetParam();
  store::LineStore store(static_cast<std::size_t>(block_size));
  store.assign(text.line_text);
  QPlainTextEdit pane;
  pane.setPlainText(ui::pane_string(text.line_text));
  EXPECT_EQ(line_text_of(store), ui::pane_text(pane));
  EXPECT_EQ(static_cast<int>(store.line_count()), pane.blockCount());
  EXPECT_EQ(static_cast<int>(store.size()), pane.document()->characterCount() - 1);
}

INSTANTIATE_TEST_SUITE_P(LineStore, TakesLineTextsAsThePaneDoes,
                         ::testing::Combine(::testing::ValuesIn(kLineTexts), ::testing::Values(1, 2, 5, 65536)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "BlocksOf" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace

// A pane needs an application; the offscreen platform unless one is named.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
