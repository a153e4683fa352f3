// The large pane's text store: line texts in, CR LF line texts out, lines
// and offsets found through its blocks, and edits anywhere, each checked
// against a plain string holding the same text.
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "line_store.h"
#include "pane_text.h"

namespace {

std::string line_text_of(const ui::LineStore& store) {
  std::string out;
  store.line_text_pieces([&out](std::string_view piece) { out.append(piece); });
  return out;
}

// Everything the store tells about its text, against the same text in a string.
void expect_same(const ui::LineStore& store, const std::string& model) {
  QCOMPARE(store.size(), model.size());
  QCOMPARE(QByteArray::fromStdString(store.text(0, store.size())), QByteArray::fromStdString(model));
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < model.size(); ++i)
    if (model[i] == '\n') starts.push_back(i + 1);
  QCOMPARE(store.line_count(), starts.size());
  for (std::size_t line = 0; line < starts.size(); ++line) {
    QCOMPARE(store.line_start(line), starts[line]);
    const std::size_t end = line + 1 < starts.size() ? starts[line + 1] - 1 : model.size();
    QCOMPARE(QByteArray::fromStdString(store.line(line)),
             QByteArray::fromStdString(model.substr(starts[line], end - starts[line])));
  }
  std::size_t longest = 0;
  for (std::size_t line = 0; line < starts.size(); ++line)
    longest = std::max(longest, (line + 1 < starts.size() ? starts[line + 1] - 1 : model.size()) - starts[line]);
  QCOMPARE(store.longest_line(), longest);  // also after edits that shorten it
  for (std::size_t offset = 0, line = 0; offset <= model.size(); ++offset) {
    if (line + 1 < starts.size() && starts[line + 1] == offset) ++line;
    QCOMPARE(store.line_of(offset), line);
  }
  std::string crlf;
  for (char c : model) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  QCOMPARE(QByteArray::fromStdString(line_text_of(store)), QByteArray::fromStdString(crlf));
}

}  // namespace

class LineStoreTest : public QObject {
  Q_OBJECT

 private slots:
  void takes_line_texts_as_the_pane_does_data();
  void takes_line_texts_as_the_pane_does();
  void edits_match_a_string_data();
  void edits_match_a_string();
  void large_text_edited_at_both_ends();
  void appended_stores_and_pieces_match_a_string_data();
  void appended_stores_and_pieces_match_a_string();
};

void LineStoreTest::takes_line_texts_as_the_pane_does_data() {
  QTest::addColumn<QByteArray>("line_text");
  QTest::addColumn<int>("block_size");
  for (int size : {1, 2, 5, 65536}) {
    QTest::addRow("empty, blocks of %d", size) << QByteArray() << size;
    QTest::addRow("one empty line, blocks of %d", size) << QByteArray("\r\n") << size;
    QTest::addRow("no final break, blocks of %d", size) << QByteArray("N1X1\r\nN2") << size;
    QTest::addRow("every line end, blocks of %d", size) << QByteArray("a\r\nb\rc\nd\n\re\r\r\n\r") << size;
    QTest::addRow("code page bytes, blocks of %d", size) << QByteArray("\xC6\xE6\x88\xA0\r\n\xFF") << size;
  }
}

// The store and the platform pane give the same bytes for the same file,
// so a pane may move from one to the other.
void LineStoreTest::takes_line_texts_as_the_pane_does() {
  QFETCH(QByteArray, line_text);
  QFETCH(int, block_size);
  ui::LineStore store(static_cast<std::size_t>(block_size));
  store.assign(line_text.toStdString());
  QPlainTextEdit pane;
  pane.setPlainText(ui::pane_string(line_text.toStdString()));
  QCOMPARE(QByteArray::fromStdString(line_text_of(store)), QByteArray::fromStdString(ui::pane_text(pane)));
  QCOMPARE(static_cast<int>(store.line_count()), pane.blockCount());
  QCOMPARE(static_cast<int>(store.size()), pane.document()->characterCount() - 1);
}

void LineStoreTest::edits_match_a_string_data() {
  QTest::addColumn<int>("block_size");
  QTest::addColumn<int>("seed");
  for (int size : {1, 3, 8, 64, 1000})
    for (int seed : {1, 2, 3}) QTest::addRow("blocks of %d, seed %d", size, seed) << size << seed;
}

// Random inserts and erases of every size, with every kind of line end,
// anywhere, splitting, merging and emptying blocks.
void LineStoreTest::edits_match_a_string() {
  QFETCH(int, block_size);
  QFETCH(int, seed);
  std::mt19937 random(static_cast<unsigned>(seed));
  auto below = [&random](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
  const std::string alphabet = "N1X,\n\n\r\xC6";
  ui::LineStore store(static_cast<std::size_t>(block_size));
  store.assign("N10X1\r\nN20\rN30\n");
  std::string model = "N10X1\nN20\nN30\n";
  for (int step = 0; step < 300; ++step) {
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
    expect_same(store, model);
    if (QTest::currentTestFailed()) QFAIL(qPrintable(QStringLiteral("at step %1").arg(step)));
  }
  store.erase(0, store.size());
  expect_same(store, "");
}

// 10^6 lines in blocks of the real size: typing at the end and at the start,
// erasing across many blocks, and the line text out.
void LineStoreTest::large_text_edited_at_both_ends() {
  std::string text;
  for (int i = 0; i < 1000000; ++i) text += "N" + std::to_string(i) + "G1X" + std::to_string(i * 7) + "\r\n";
  ui::LineStore store;
  store.assign(text);
  QCOMPARE(store.line_count(), std::size_t(1000001));
  QCOMPARE(QByteArray::fromStdString(store.line(999999)), QByteArray("N999999G1X6999993"));
  store.insert(store.size(), "N1000000");
  store.insert(0, "%\r\n");
  QCOMPARE(QByteArray::fromStdString(store.line(1000001)), QByteArray("N1000000"));
  QCOMPARE(store.line_of(store.size()), std::size_t(1000001));
  // Lines 1 to 899999 go, across every block but the ends.
  const std::size_t from = store.line_start(1), to = store.line_start(900000);
  store.erase(from, to - from);
  QCOMPARE(store.line_count(), std::size_t(100003));
  QCOMPARE(QByteArray::fromStdString(store.line(1)), QByteArray("N899999G1X6299993"));
  // The pieces end after line breaks, as the converter takes them.
  std::string out;
  int pieces = 0;
  store.line_text_pieces([&](std::string_view piece) {
    ++pieces;
    if (!out.empty()) QVERIFY(out.ends_with("\r\n"));
    out.append(piece);
  });
  QVERIFY(pieces > 1);
  QCOMPARE(QByteArray::fromStdString(out.substr(0, 22)), QByteArray("%\r\nN899999G1X6299993\r\n"));
  QCOMPARE(out.size(), 3 + (text.size() - text.find("N899999G")) + 8);
}

void LineStoreTest::appended_stores_and_pieces_match_a_string_data() {
  QTest::addColumn<int>("block_size");
  for (int size : {1, 3, 64, 65536}) QTest::addRow("blocks of %d", size) << size;
}

// Stores moved to the end of another, as the run's pieces come, and the text
// read back in pieces from every offset: the same text as one string.
void LineStoreTest::appended_stores_and_pieces_match_a_string() {
  QFETCH(int, block_size);
  const std::vector<std::string> parts = {"", "N1 X1 \r\n", "\r\n", "a long line without a break ", "b\r\nc\r\n\r\n",
                                          std::string(200, 'x') + "\r\n", "\xC6\r\n"};
  ui::LineStore store(static_cast<std::size_t>(block_size));
  std::string model;
  for (const std::string& part : parts) {
    ui::LineStore moved(static_cast<std::size_t>(block_size));
    moved.assign(part);
    // From a line start the longest line is the longer of the two, as the large pane takes it.
    const bool at_line_start = model.empty() || model.back() == '\n';
    const std::size_t longest = std::max(store.longest_line(), moved.longest_line());
    store.append(std::move(moved));
    QCOMPARE(moved.size(), std::size_t(0));
    for (char c : part)
      if (c != '\r') model += c;
    expect_same(store, model);
    if (at_line_start) QCOMPARE(store.longest_line(), longest);
  }
  // Every piece but the last ends after a line break and holds at least the
  // characters asked for; together they are the text, "\n" or CR LF.
  for (std::size_t least : {std::size_t(1), std::size_t(7), std::size_t(1000)}) {
    for (std::size_t from = 0; from < model.size(); ++from) {
      if (from > 0 && model[from - 1] != '\n') continue;  // pieces start at line starts
      std::string lf, crlf, joined;
      for (std::size_t offset = from; offset < store.size();) {
        const std::size_t next = store.piece(offset, least, lf);
        QCOMPARE(store.line_text_piece(offset, least, crlf), next);
        QCOMPARE(QByteArray::fromStdString(lf), QByteArray::fromStdString(model.substr(offset, next - offset)));
        if (next < store.size()) QVERIFY(lf.size() >= least && lf.back() == '\n');
        std::string expanded;
        for (char c : lf) expanded += c == '\n' ? std::string("\r\n") : std::string(1, c);
        QCOMPARE(QByteArray::fromStdString(crlf), QByteArray::fromStdString(expanded));
        joined += lf;
        offset = next;
      }
      QCOMPARE(QByteArray::fromStdString(joined), QByteArray::fromStdString(model.substr(from)));
    }
  }
  std::string past;
  QCOMPARE(store.piece(store.size() + 5, 1, past), store.size());
  QVERIFY(past.empty());
}

QTEST_MAIN(LineStoreTest)
#include "line_store_test.moc"
