// Pane text: lines with CR LF breaks over Qt's blocks, the append rule, and
// the code-page conversion at the pane's edge.
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <string>
#include <vector>

#include "engine/codepage.h"
#include "pane_text.h"
#include "program.h"

namespace {

// Checks how a pane's text becomes code page 1251 bytes with CR LF breaks and back, and how a
// block of lines is appended to a Qt pane or a LineStore. Both append tests run over one table:
// they join a row's lines into a block, append it in one call and compare the text with
// append_one_by_one(), which adds the same lines singly. The starting text is read back through
// pane_text(), so that the model begins with the same CR LF form. The expected bytes in the
// conversion tests are written out by hand.
std::string cp(const char* utf8) { return engine::utf8_to_cp1251(utf8).value(); }

// The append rule applied line by line to a text with CR LF breaks: the model
// the one-edit append must match.
std::string append_one_by_one(std::string text, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    // The break goes after the line if the text is empty or ends in one, else before it. "abc"
    // with "X1 " and "Y2 " gives "abc\r\nX1 \r\nY2 ", with no final break. An empty line added to
    // "abc" gives "abc\r\n", and from then on every line is followed by its break.
    if (text.empty() || text.ends_with("\r\n"))
      text += line + "\r\n";
    else
      text += "\r\n" + line;
  }
  return text;
}

}  // namespace

class PaneTextTest : public QObject {
  Q_OBJECT

 private slots:
  void pane_text_has_crlf_breaks_and_code_page_bytes_data();
  void pane_text_has_crlf_breaks_and_code_page_bytes();
  void append_in_one_edit_equals_line_by_line_data();
  void append_in_one_edit_equals_line_by_line();
  // QTest finds a table by the test's name plus _data, so this one passes on the rows of the other
  // test.
  void large_pane_appends_by_the_same_rule_data() { append_in_one_edit_equals_line_by_line_data(); }
  void large_pane_appends_by_the_same_rule();
  void pane_string_takes_every_line_end();
  void code_page_round_trip();
};

void PaneTextTest::pane_text_has_crlf_breaks_and_code_page_bytes_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("empty pane") << QString() << QByteArray();
  QTest::newRow("one empty line") << QStringLiteral("\n") << QByteArray("\r\n");
  QTest::newRow("no final break") << QStringLiteral("a\nb") << QByteArray("a\r\nb");
  // A line separator stays inside one block of the document, yet must come out as CR LF like a
  // break between blocks.
  QTest::newRow("soft break") << (QStringLiteral("a") + QChar(QChar::LineSeparator) + u'b')
                              << QByteArray("a\r\nb");
  // QPlainTextEdit::toPlainText() turns a no-break space into a plain one, so this row fails if
  // the bytes are taken from there. The literal is split because "\xA01" would be read as one long
  // hex escape.
  QTest::newRow("no-break space kept") << (QStringLiteral("X") + QChar(QChar::Nbsp) + u'1')
                                       << QByteArray("X\xA0" "1");
  QTest::newRow("cyrillic and euro") << QStringLiteral("Жж€") << QByteArray("\xC6\xE6\x88");
  QTest::newRow("not in code page") << QStringLiteral("中X") << QByteArray("?X");
  // Two UTF-16 units, but a single "?".
  QTest::newRow("surrogate pair is one character") << QStringLiteral("😀X") << QByteArray("?X");
}

void PaneTextTest::pane_text_has_crlf_breaks_and_code_page_bytes() {
  QFETCH(QString, text);
  QFETCH(QByteArray, bytes);
  QPlainTextEdit pane;
  pane.setPlainText(text);
  QCOMPARE(QByteArray::fromStdString(ui::pane_text(pane)), bytes);
}

void PaneTextTest::append_in_one_edit_equals_line_by_line_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<QStringList>("lines");
  const QStringList two = {QStringLiteral("X1 "), QStringLiteral("Y2 ")};
  // The leading empty line is the case that turns "abc" into a text ending in a break.
  const QStringList with_empty = {QString(), QStringLiteral("X1 "), QString()};
  const QStringList empty_inside = {QStringLiteral("X1 "), QString(), QStringLiteral("Y2 "), QString()};
  for (const auto& [name, text] :
       {std::pair{"empty", QString()}, std::pair{"one empty line", QStringLiteral("\n")},
        std::pair{"ends in a line", QStringLiteral("abc")},
        std::pair{"ends in a break", QStringLiteral("abc\n")},
        std::pair{"ends in a soft break", QStringLiteral("abc") + QChar(QChar::LineSeparator)}}) {
    QTest::addRow("%s, two lines", name) << text << two;
    QTest::addRow("%s, empty lines", name) << text << with_empty;
    QTest::addRow("%s, empty line inside", name) << text << empty_inside;
    QTest::addRow("%s, one line", name) << text << QStringList{QStringLiteral("Ж")};
  }
  // Several megabytes: the pane takes them in pieces, within the one edit.
  QStringList large;
  for (int i = 0; i < 150000; ++i)
    large << (i % 1000 == 999 ? QString() : QStringLiteral("N%1 X%2,125 ").arg(i).arg(i * 3));
  QTest::addRow("ends in a line, large") << QStringLiteral("abc") << large;
  QTest::addRow("ends in a break, large") << QStringLiteral("abc\n") << large;
  // The rows above hold their own copies of the list, so they keep their first line.
  large.prepend(QString());
  QTest::addRow("ends in a line, large, first line empty") << QStringLiteral("abc") << large;
}

void PaneTextTest::append_in_one_edit_equals_line_by_line() {
  QFETCH(QString, before);
  QFETCH(QStringList, lines);
  QPlainTextEdit pane;
  pane.setPlainText(before);
  const std::string start = ui::pane_text(pane);
  std::vector<std::string> cp_lines;
  std::string block;
  for (const QString& line : lines) {
    cp_lines.push_back(ui::to_cp1251(line));
    // The last line gets its CR LF too, so one empty line is "\r\n" and differs from an empty
    // block, which appends nothing.
    block += cp_lines.back() + "\r\n";
  }
  // Made after setPlainText(), so that it counts the append alone.
  QSignalSpy edits(pane.document(), &QTextDocument::contentsChange);
  ui::append_lines(pane, block);
  QCOMPARE(QByteArray::fromStdString(ui::pane_text(pane)),
           QByteArray::fromStdString(append_one_by_one(start, cp_lines)));
  // A single signal shows that the pieces of a large block were joined into one edit.
  QCOMPARE(edits.count(), 1);

  // Nothing to append leaves the pane alone; one undo takes the block back.
  ui::append_lines(pane, "");
  QCOMPARE(edits.count(), 1);
  // Must take back the whole block, the 150000 lines included, and not just its last piece.
  pane.undo();
  QCOMPARE(QByteArray::fromStdString(ui::pane_text(pane)), QByteArray::fromStdString(start));
}

// The large pane's text takes the same append as the platform pane.
void PaneTextTest::large_pane_appends_by_the_same_rule() {
  QFETCH(QString, before);
  QFETCH(QStringList, lines);
  QPlainTextEdit pane;
  pane.setPlainText(before);
  const std::string start = ui::pane_text(pane);
  store::LineStore store(64);
  // The store begins with the pane's CR LF text, so both append tests start from the same bytes.
  store.assign(start);
  std::vector<std::string> cp_lines;
  std::string block;
  for (const QString& line : lines) {
    cp_lines.push_back(ui::to_cp1251(line));
    block += cp_lines.back() + "\r\n";
  }
  ui::append_lines(store, block);
  std::string text;
  // The pieces are joined just as they come, so a break lost or doubled between two of them would
  // show.
  store.line_text_pieces([&text](std::string_view piece) { text.append(piece); });
  QCOMPARE(QByteArray::fromStdString(text), QByteArray::fromStdString(append_one_by_one(start, cp_lines)));
}

void PaneTextTest::pane_string_takes_every_line_end() {
  // Only CR followed by LF is one break; in "d\n\re" the order is reversed, which makes two breaks
  // and an empty line between d and e.
  QCOMPARE(ui::pane_string("a\r\nb\rc\nd\n\re"), QStringLiteral("a\nb\nc\nd\n\ne"));
  QCOMPARE(ui::pane_string(cp("Ф1\r\n")), QStringLiteral("Ф1\n"));
}

void PaneTextTest::code_page_round_trip() {
  std::string all;
  // An int counter, as a char could not reach 256. The bytes include NUL and 0x98, which code page
  // 1251 leaves undefined; they must come back as well.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  QCOMPARE(QByteArray::fromStdString(ui::to_cp1251(ui::from_cp1251(all))),
           QByteArray::fromStdString(all));
  // The round trip would also pass with two tables wrong in the same way; this compares the
  // decoded text with a known word.
  QCOMPARE(ui::from_cp1251(cp("Перевод")), QStringLiteral("Перевод"));
}

QTEST_MAIN(PaneTextTest)
#include "pane_text_test.moc"
