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

}  // namespace

class PaneAfterCommandTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void source_double_click_is_undone_in_one_step_data();
  void source_double_click_is_undone_in_one_step();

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

QTEST_MAIN(PaneAfterCommandTest)
#include "pane_after_command_test.moc"
