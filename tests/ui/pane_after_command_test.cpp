// What the panes show and keep after the window's commands, on Qt's pane and
// on the large pane alike: the source pane's double click undone in one
// step, a run's results brought into view, and the line a run failed on
// shown in the source pane.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <string>

#include "Unit1.h"
#include "large_pane.h"
#include "window_pane.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

// Characters past which a test's panes move to the large pane.
constexpr std::size_t kLowThreshold = 20;

// The "Отменить" item of the pane's own context menu, as the user sees it.
bool menu_offers_undo(ui::WindowPane& pane) {
  const std::unique_ptr<QMenu> menu(pane.is_large() ? pane.large()->createStandardContextMenu()
                                                    : pane.platform()->createStandardContextMenu());
  for (const QAction* action : menu->actions())
    if (action->objectName() == QLatin1String("edit-undo")) return action->isEnabled();
  return false;
}

// The widget in view, with its scroll bars.
QAbstractScrollArea& view(ui::WindowPane& pane) { return *static_cast<QAbstractScrollArea*>(pane.widget()); }

// The line at the top of the pane's view, found from the view's top left.
std::size_t top_line(ui::WindowPane& pane) {
  const QPoint corner(4, 4);
  if (pane.is_large()) return pane.large()->store().line_of(pane.large()->offset_at(corner));
  return static_cast<std::size_t>(pane.platform()->cursorForPosition(corner).blockNumber());
}

struct Caret {
  std::size_t anchor, position;
  bool operator==(const Caret&) const = default;
};
Caret caret(ui::WindowPane& pane) {
  if (pane.is_large()) return {pane.large()->anchor(), pane.large()->caret()};
  const QTextCursor cursor = pane.platform()->textCursor();
  return {static_cast<std::size_t>(cursor.anchor()), static_cast<std::size_t>(cursor.position())};
}
void set_caret(ui::WindowPane& pane, std::size_t anchor, std::size_t position) {
  if (pane.is_large()) return pane.large()->set_selection(anchor, position);
  QTextCursor cursor = pane.platform()->textCursor();
  cursor.setPosition(static_cast<int>(anchor));
  cursor.setPosition(static_cast<int>(position), QTextCursor::KeepAnchor);
  pane.platform()->setTextCursor(cursor);
}

// The selected text, "\n" breaks, and whether the caret's cell is in view.
QString selected(ui::WindowPane& pane) {
  if (pane.is_large()) return ui::from_cp1251(pane.large()->selected_text());
  return pane.platform()->textCursor().selectedText().replace(QChar::LineSeparator, u'\n');
}
bool caret_in_view(ui::WindowPane& pane) {
  const QRect cell = pane.is_large() ? pane.large()->character_rect(pane.large()->caret()) : pane.platform()->cursorRect();
  return pane.viewport()->rect().contains(cell);
}

// count lines "N<i>X1000", the first one numbered from.
std::string program(int from, int count) {
  std::string text;
  for (int i = from; i < from + count; ++i) text += "N" + std::to_string(i) + "X1000\r\n";
  return text;
}

}  // namespace

class PaneAfterCommandTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void source_double_click_is_undone_in_one_step_data();
  void source_double_click_is_undone_in_one_step();
  void a_run_shows_its_first_result_line_on_top_data();
  void a_run_shows_its_first_result_line_on_top();
  void a_failing_line_is_shown_selected_in_the_source_pane_data();
  void a_failing_line_is_shown_selected_in_the_source_pane();

 private:
  std::unique_ptr<TForm1> start(bool large) {
    auto form = WindowTest::start();
    if (large) form->set_large_text(kLowThreshold);
    return form;
  }
};

void PaneAfterCommandTest::init() {
  QVERIFY(begin());
  QApplication::clipboard()->clear();
}

void PaneAfterCommandTest::cleanup() { folder_.reset(); }

void PaneAfterCommandTest::source_double_click_is_undone_in_one_step_data() {
  QTest::addColumn<bool>("large");         // a low threshold for the large pane
  QTest::addColumn<QString>("text");       // in the source pane before the user types " Z7"
  QTest::addColumn<QString>("clipboard");  // null: no text on the clipboard
  QTest::addColumn<bool>("large_after");
  const QString small = QStringLiteral("X1000\nY2000");
  const QString big = QStringLiteral("N10 X1000\nN20 Y2000\nN30 Z-500\n");
  QTest::newRow("Qt's pane") << false << QStringLiteral("N1 X5") << small << false;
  QTest::newRow("Qt's pane, no text on the clipboard") << false << QStringLiteral("N1 X5") << QString() << false;
  QTest::newRow("Qt's pane, a paste that moves it") << true << QStringLiteral("N1 X5") << big << true;
  QTest::newRow("large pane") << true << big << small << true;
  QTest::newRow("large pane, no text on the clipboard") << true << big << QString() << true;
}

// The user's text, typed into, then the double click's paste; Ctrl+Z gives
// back the text the paste replaced, Ctrl+Y the paste again.
void PaneAfterCommandTest::source_double_click_is_undone_in_one_step() {
  QFETCH(bool, large);
  QFETCH(QString, text);
  QFETCH(QString, clipboard);
  QFETCH(bool, large_after);
  store_settings();
  auto form = start(large);
  ui::WindowPane& pane = *form->SourcePane;
  pane.set_line_text(ui::to_cp1251(text));
  QTest::keyClick(pane.widget(), Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(pane.widget(), QStringLiteral(" Z7"));
  const std::string typed = pane.text();
  QCOMPARE(typed, ui::to_cp1251(QString(text).replace(u'\n', QStringLiteral("\r\n")) + QStringLiteral(" Z7")));
  if (!clipboard.isNull()) QApplication::clipboard()->setText(clipboard);

  QTest::mouseDClick(pane.viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  QVERIFY(boxes_.errors.empty());
  const std::string pasted = ui::to_cp1251(QString(clipboard).replace(u'\n', QStringLiteral("\r\n")));
  QCOMPARE(pane.text(), pasted);
  QCOMPARE(pane.is_large(), large_after);
  QVERIFY(menu_offers_undo(pane));

  QTest::keyClick(pane.widget(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(pane.text(), typed);
  QTest::keyClick(pane.widget(), Qt::Key_Y, Qt::ControlModifier);
  QCOMPARE(pane.text(), pasted);
}

void PaneAfterCommandTest::a_run_shows_its_first_result_line_on_top_data() {
  QTest::addColumn<bool>("large");
  QTest::newRow("Qt's pane") << false;
  QTest::newRow("large pane") << true;
}

// Runs of 80 lines, each longer than the view is high, after the one empty
// line the result pane starts with; then a run of 3 lines at the end of the
// text, which cannot come to the top.
void PaneAfterCommandTest::a_run_shows_its_first_result_line_on_top() {
  QFETCH(bool, large);
  store_settings();
  auto form = start(large);
  show_and_activate(*form);
  ui::WindowPane& result = *form->ResultPane;
  form->SourcePane->set_line_text(program(1, 80));
  form->N8->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(result.is_large(), large);
  QCOMPARE(result.line_count(), std::size_t(82));
  QCOMPARE(top_line(result), std::size_t(1));

  // The user puts the caret on line 3, selects a little, and scrolls back up.
  const Caret placed{result.text().find("N3 "), result.text().find("N3 ") + 2};
  set_caret(result, placed.anchor, placed.position);
  view(result).verticalScrollBar()->setValue(0);
  view(result).horizontalScrollBar()->setValue(30);
  QCOMPARE(top_line(result), std::size_t(0));
  form->N8->trigger();
  QCOMPARE(result.line_count(), std::size_t(162));
  QCOMPARE(top_line(result), std::size_t(81));
  QCOMPARE(view(result).horizontalScrollBar()->value(), 0);
  QVERIFY(caret(result) == placed);

  form->SourcePane->set_line_text(program(1, 3));
  form->Nincpu->trigger();
  QCOMPARE(result.line_count(), std::size_t(165));
  const QScrollBar* bar = view(result).verticalScrollBar();
  QCOMPARE(bar->value(), bar->maximum());  // as far down as it goes
  QVERIFY2(top_line(result) > 81 && top_line(result) <= 161, qPrintable(QString::number(top_line(result))));
  QVERIFY(caret(result) == placed);
  QVERIFY(boxes_.errors.empty());
}

void PaneAfterCommandTest::a_failing_line_is_shown_selected_in_the_source_pane_data() {
  QTest::addColumn<bool>("large");
  QTest::addColumn<int>("lines");
  QTest::addColumn<int>("failing");  // from 0
  QTest::addColumn<bool>("soft_break");  // a Shift+Enter break in the first line of Qt's pane
  QTest::newRow("Qt's pane") << false << 200 << 150 << false;
  QTest::newRow("Qt's pane, a soft line break above") << false << 200 << 150 << true;
  QTest::newRow("Qt's pane, the first line") << false << 200 << 0 << false;
  QTest::newRow("large pane") << true << 200 << 150 << false;
  QTest::newRow("large pane, a later piece of the run") << true << 60000 << 55000 << false;
}

// The run stops at the failing line with the error box as always; the
// source pane then shows that line selected, in view, from its start.
void PaneAfterCommandTest::a_failing_line_is_shown_selected_in_the_source_pane() {
  QFETCH(bool, large);
  QFETCH(int, lines);
  QFETCH(int, failing);
  QFETCH(bool, soft_break);
  store_settings();
  auto form = start(large);
  show_and_activate(*form);
  ui::WindowPane& source = *form->SourcePane;
  const std::string bad = "N" + std::to_string(failing) + "X-";
  source.set_line_text(program(0, failing) + bad + "\r\n" + program(failing + 1, lines - failing - 1));
  if (soft_break) {
    QTextCursor cursor(form->Memo1->document());
    cursor.setPosition(2);
    cursor.insertText(QString(QChar::LineSeparator));  // "N0" and "X1000" become two lines
    QTextCursor last(form->Memo1->document());
    last.movePosition(QTextCursor::End);
    last.insertText(QStringLiteral("N999X1"));
  }
  QCOMPARE(source.is_large(), large);
  QCOMPARE(top_line(source), std::size_t(0));

  form->N8->trigger();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("'-' is not a valid floating point value."));
  QCOMPARE(selected(source), QString::fromStdString(bad));
  QVERIFY(caret(source).position < caret(source).anchor);  // the caret at the line's start
  QVERIFY(caret_in_view(source));
  // The lines before it were converted, the view shows where they start.
  QCOMPARE(form->ResultPane->line_count(), static_cast<std::size_t>(failing + (soft_break ? 1 : 0) + 2));
}

QTEST_MAIN(PaneAfterCommandTest)
#include "pane_after_command_test.moc"
