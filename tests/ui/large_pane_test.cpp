// The pane for large programs, driven by keys, the mouse and the input
// method as a user drives it, on a program of 10^6 lines, and its text
// against the platform pane's for the same input.
#include <QApplication>
#include <QClipboard>
#include <QAccessible>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QMimeData>
#include <QTranslator>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>

#include <map>
#include <memory>
#include <string>

#include "large_pane.h"
#include "pane_text.h"
#include "program.h"

namespace {

std::string line_text_of(const ui::LargePane& pane) {
  std::string out;
  pane.store().line_text_pieces([&out](std::string_view piece) { out.append(piece); });
  return out;
}

// N lines "N<i>X<i*5>", CR LF breaks.
std::string program(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "N" + std::to_string(i) + "X" + std::to_string(i * 5) + "\r\n";
  return text;
}

QByteArray bytes(const std::string& s) { return QByteArray::fromStdString(s); }

// Types each character as a key press with that text, any letter of any layout.
void type(QWidget* widget, const QString& text) {
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
  }
}

}  // namespace

class LargePaneTest : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void shows_the_end_of_a_large_program();
  void typing_at_the_end_data();
  void typing_at_the_end();
  void undo_takes_back_typing_and_a_whole_append();
  void selection_copy_cut_and_paste();
  void tab_moves_the_focus_and_is_never_typed();
  void page_keys_and_the_mouse_move_the_caret();
  void input_method_commits_text();
  void both_scroll_bars_and_no_wrapping();
  void context_menu_is_the_platform_panes_data();
  void context_menu_is_the_platform_panes();
  void assistive_technology_reads_and_edits();
  void text_sits_where_the_platform_pane_puts_it_data();
  void text_sits_where_the_platform_pane_puts_it();
  void dropped_text_goes_where_the_platform_pane_puts_it();
  void keys_do_what_they_do_in_the_platform_pane_data();
  void keys_do_what_they_do_in_the_platform_pane();

 private:
  QWidget* window_ = nullptr;
  ui::LargePane* pane_ = nullptr;
  ui::LargePane* other_ = nullptr;
  std::string text_;
};

void LargePaneTest::init() {
  window_ = new QWidget;
  window_->resize(500, 400);
  pane_ = new ui::LargePane(window_);
  pane_->setGeometry(0, 0, 300, 400);
  QFont design(QStringLiteral("Courier New"), 8);  // the panes' design font
  design.setStyleHint(QFont::TypeWriter);
  pane_->setFont(design);
  other_ = new ui::LargePane(window_);
  other_->setGeometry(300, 0, 200, 400);
  QWidget::setTabOrder(pane_, other_);
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_));
  if (text_.empty()) text_ = program(1000000);
  pane_->set_line_text(text_);
  pane_->setFocus();
}

void LargePaneTest::cleanup() { delete window_; }

void LargePaneTest::shows_the_end_of_a_large_program() {
  QCOMPARE(pane_->store().line_count(), std::size_t(1000001));
  QCOMPARE(pane_->caret(), std::size_t(0));
  QCOMPARE(bytes(line_text_of(*pane_)), bytes(text_));
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(pane_->caret(), pane_->store().size());
  // The last line is in view, and the view goes no further than the text.
  const auto first = pane_->first_line();
  QVERIFY(first > 999900);
  QCOMPARE(pane_->verticalScrollBar()->value(), pane_->verticalScrollBar()->maximum());
  QTest::keyClick(pane_, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(pane_->first_line(), std::size_t(0));
}

void LargePaneTest::typing_at_the_end_data() {
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QByteArray>("last_lines");
  QTest::newRow("characters") << QStringLiteral("G1Ж") << QByteArray("N999999X4999995\r\nG1\xC6");
  QTest::newRow("enter") << QStringLiteral("A\nB") << QByteArray("N999999X4999995\r\nA\r\nB");
  QTest::newRow("backspace") << QStringLiteral("AB\b\b\b") << QByteArray("N999999X4999995");
  QTest::newRow("backspace, then one at the start") << QStringLiteral("\b") << QByteArray("N999999X4999995");
}

void LargePaneTest::typing_at_the_end() {
  QFETCH(QString, keys);
  QFETCH(QByteArray, last_lines);
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  for (QChar c : keys) {
    if (c == u'\n')
      QTest::keyClick(pane_, Qt::Key_Return);
    else if (c == u'\b')
      QTest::keyClick(pane_, Qt::Key_Backspace);
    else
      type(pane_, QString(c));
  }
  const std::string out = line_text_of(*pane_);
  const std::string before_end = text_.substr(0, text_.size() - 17);  // up to the last line
  QCOMPARE(bytes(out.substr(0, before_end.size())), bytes(before_end));
  QCOMPARE(bytes(out.substr(before_end.size())), last_lines);
  QCOMPARE(pane_->caret(), pane_->store().size());
  if (keys == u"\b") {  // at the start of the text nothing goes
    QTest::keyClick(pane_, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(pane_, Qt::Key_Backspace);
    QCOMPARE(pane_->store().size(), text_.size() - 1000000 - 1);
  }
}

void LargePaneTest::undo_takes_back_typing_and_a_whole_append() {
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(pane_, QStringLiteral("X1"));
  const std::string typed = line_text_of(*pane_);
  // A result appended after a line without a break, in two pieces that
  // make one step.
  const std::string result = program(200000);
  const std::size_t cut = result.find("\r\n", 10000) + 2;
  pane_->append_lines(std::string_view(result).substr(0, cut));
  pane_->append_lines(std::string_view(result).substr(cut), true);
  QCOMPARE(pane_->store().line_count(), std::size_t(1200001));
  QCOMPARE(bytes(pane_->store().line(1000000)), QByteArray("X1"));
  QCOMPARE(bytes(pane_->store().line(1000001)), QByteArray("N0X0"));
  QTest::keyClick(pane_, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(bytes(line_text_of(*pane_)), bytes(typed));
  // The two typed characters are one step, as in the platform pane.
  QTest::keyClick(pane_, Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(bytes(line_text_of(*pane_)), bytes(text_));
  QTest::keyClick(pane_, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
  QCOMPARE(bytes(line_text_of(*pane_)), bytes(typed));
}

void LargePaneTest::selection_copy_cut_and_paste() {
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(pane_, Qt::Key_Up, Qt::ShiftModifier);
  QTest::keyClick(pane_, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("N999998X4999990\nN999999X4999995\n"));
  QTest::keyClick(pane_, Qt::Key_X, Qt::ControlModifier);
  QCOMPARE(pane_->store().line_count(), std::size_t(999999));
  QTest::keyClick(pane_, Qt::Key_Home, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(bytes(pane_->store().line(1)), QByteArray("N999999X4999995"));
  QCOMPARE(bytes(pane_->store().line(2)), QByteArray("N0X0"));
  QCOMPARE(pane_->store().size(), text_.size() - 1000000);
  // Select all and copy: the whole text; an empty selection copies nothing.
  pane_->set_line_text("a\r\n\xC6");
  QTest::keyClick(pane_, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\nЖ"));
  QTest::keyClick(pane_, Qt::Key_Right);
  QTest::keyClick(pane_, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("a\nЖ"));
}

void LargePaneTest::tab_moves_the_focus_and_is_never_typed() {
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_Tab);
  QVERIFY(other_->hasFocus());
  QTest::keyClick(other_, Qt::Key_Tab, Qt::ShiftModifier);
  QVERIFY(pane_->hasFocus());
  QTest::keyClick(pane_, Qt::Key_Tab, Qt::ControlModifier);
  QCOMPARE(pane_->store().size(), text_.size() - 1000000);
  QCOMPARE(other_->store().size(), std::size_t(0));
}

void LargePaneTest::page_keys_and_the_mouse_move_the_caret() {
  const int page = pane_->verticalScrollBar()->pageStep();
  QVERIFY(page > 5);
  QTest::keyClick(pane_, Qt::Key_PageDown);
  QCOMPARE(pane_->store().line_of(pane_->caret()), std::size_t(page));
  QCOMPARE(pane_->first_line(), std::size_t(page));
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_PageUp);
  QCOMPARE(pane_->store().line_of(pane_->caret()), std::size_t(1000000 - page));
  // A click on the second line in view, after its third character.
  const QFontMetrics metrics(pane_->font());
  const std::size_t first = pane_->first_line();
  QTest::mouseClick(pane_->viewport(), Qt::LeftButton, {},
                    QPoint(metrics.horizontalAdvance(u'0') * 3 + 1, metrics.height() * 3 / 2));
  QCOMPARE(pane_->caret(), pane_->store().line_start(first + 1) + 3);
}

void LargePaneTest::input_method_commits_text() {
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QInputMethodEvent event;
  event.setCommitString(QStringLiteral("Ф1"));
  QApplication::sendEvent(pane_, &event);
  QCOMPARE(bytes(pane_->store().line(1000000)), QByteArray("\xD4" "1"));
  QCOMPARE(pane_->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("Ф1"));
  QCOMPARE(pane_->inputMethodQuery(Qt::ImCursorPosition).toInt(), 2);
}

void LargePaneTest::both_scroll_bars_and_no_wrapping() {
  QCOMPARE(pane_->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(pane_->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  // A line far wider than the pane stays one line, scrolled to its end.
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(pane_, QString(200, u'7'));
  QCOMPARE(pane_->store().line_count(), std::size_t(1000001));
  QVERIFY(pane_->horizontalScrollBar()->value() > 0);
  const int cell = QFontMetrics(pane_->font()).horizontalAdvance(u'7');
  QVERIFY(pane_->horizontalScrollBar()->value() >= pane_->horizontalScrollBar()->maximum() - cell);
  // What is painted: text on the pane's base colour.
  const QImage image = pane_->viewport()->grab().toImage();
  const QRgb base = pane_->palette().color(QPalette::Base).rgb();
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) inked += image.pixel(x, y) != base;
  QVERIFY(inked > 100);
}

void LargePaneTest::context_menu_is_the_platform_panes_data() {
  QTest::addColumn<QString>("language");
  QTest::newRow("english") << QString();
  QTest::newRow("russian") << QStringLiteral("ru");
}

// Items, texts, shortcut hints and order as the platform pane's menu in the
// same session, enabled as this pane's state allows, acting on this pane.
void LargePaneTest::context_menu_is_the_platform_panes() {
  QFETCH(QString, language);
  QTranslator texts;
  if (!language.isEmpty()) {
    QVERIFY(texts.load(QLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&texts);
  }
  QPlainTextEdit platform;
  const std::unique_ptr<QMenu> expected(platform.createStandardContextMenu());
  QTest::keyClick(pane_, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(pane_, Qt::Key_Up, Qt::ShiftModifier);
  const std::unique_ptr<QMenu> menu(pane_->createStandardContextMenu());
  QCoreApplication::removeTranslator(&texts);
  QStringList want, got;
  for (QAction* a : expected->actions()) want << a->objectName() + u'|' + a->text();
  std::map<QString, QAction*> items;
  for (QAction* a : menu->actions()) {
    got << a->objectName() + u'|' + a->text();
    items[a->objectName()] = a;
  }
  QCOMPARE(got, want);
  if (!language.isEmpty()) QVERIFY(items["edit-cut"]->text().startsWith(QStringLiteral("&Вырезать")));
  QVERIFY(!items["edit-undo"]->isEnabled());
  QVERIFY(items["edit-cut"]->isEnabled());
  QVERIFY(items["select-all"]->isEnabled());
  items["edit-cut"]->trigger();
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("N999999X4999995\n"));
  QCOMPARE(pane_->store().line_count(), std::size_t(1000000));
  const std::unique_ptr<QMenu> after(pane_->createStandardContextMenu());
  for (QAction* a : after->actions()) items[a->objectName()] = a;
  QVERIFY(items["edit-undo"]->isEnabled());
  QVERIFY(!items["edit-copy"]->isEnabled());
  items["edit-undo"]->trigger();
  QCOMPARE(pane_->store().line_count(), std::size_t(1000001));
}

// The Text and EditableText interfaces at the end of a large pane, and words
// and lines as a screen reader walks them.
void LargePaneTest::assistive_technology_reads_and_edits() {
  QAccessibleInterface* pane = QAccessible::queryAccessibleInterface(pane_);
  QVERIFY(pane != nullptr);
  QAccessibleTextInterface* text = pane->textInterface();
  QAccessibleEditableTextInterface* edit = pane->editableTextInterface();
  QVERIFY(text != nullptr && edit != nullptr);
  QCOMPARE(pane->role(), QAccessible::EditableText);
  QVERIFY(pane->state().editable && pane->state().multiLine);
  const int count = text->characterCount();
  QCOMPARE(static_cast<std::size_t>(count), pane_->store().size());
  int start = 0, end = 0;
  QCOMPARE(text->textAtOffset(count - 3, QAccessible::LineBoundary, &start, &end), QStringLiteral("N999999X4999995\n"));
  QCOMPARE(end, count);
  QCOMPARE(text->textBeforeOffset(count - 3, QAccessible::LineBoundary, &start, &end),
           QStringLiteral("N999998X4999990\n"));
  text->setCursorPosition(count);
  QCOMPARE(pane_->caret(), pane_->store().size());
  QCOMPARE(text->cursorPosition(), count);
  edit->insertText(count, QStringLiteral("G1 X2,5 Ж"));
  QCOMPARE(bytes(pane_->store().line(1000000)), QByteArray("G1 X2,5 \xC6"));
  QCOMPARE(text->textAtOffset(count + 4, QAccessible::WordBoundary, &start, &end), QStringLiteral("X2,5"));
  QCOMPARE(start, count + 3);
  QCOMPARE(text->textAfterOffset(count, QAccessible::CharBoundary, &start, &end), QStringLiteral("1"));
  edit->replaceText(count, count + 2, QStringLiteral("M30"));
  edit->deleteText(text->characterCount() - 2, text->characterCount());
  QCOMPARE(bytes(pane_->store().line(1000000)), QByteArray("M30 X2,5"));
  text->setSelection(0, count - 16, count);
  QCOMPARE(text->selectionCount(), 1);
  QCOMPARE(bytes(pane_->selected_text()), QByteArray("N999999X4999995\n"));
  QCOMPARE(text->text(count - 16, count - 1), QStringLiteral("N999999X4999995"));
}

void LargePaneTest::text_sits_where_the_platform_pane_puts_it_data() {
  QTest::addColumn<QFont>("font");
  QTest::newRow("design font") << QFont();
  QTest::newRow("proportional, bold, larger") << QFont(QStringLiteral("DejaVu Sans"), 12, QFont::Bold);
}

// A point in the view is the same character in both kinds of pane, so the
// text stands at the same place and with the same line spacing, in the
// design font and in one the font command may choose.
void LargePaneTest::text_sits_where_the_platform_pane_puts_it() {
  QFETCH(QFont, font);
  if (font != QFont()) pane_->setFont(font);
  const QString text = QStringLiteral("N10 G1 X1,5\nM3\n\nN20 G01 X-1,25 Y2\n(A B)\nN30");
  QPlainTextEdit platform(window_);
  platform.setGeometry(0, 0, 300, 400);
  platform.setFont(pane_->font());
  platform.show();
  platform.setPlainText(text);
  pane_->set_line_text(ui::to_cp1251(text));
  const qreal cw = QFontMetricsF(pane_->font()).averageCharWidth();
  const qreal lh = QFontMetricsF(pane_->font()).lineSpacing();
  for (int row : {0, 1, 3, 5})
    for (int column : {0, 2, 5, 9, 30}) {
      const QPoint point(qRound(4 + column * cw + cw / 4), qRound(4 + row * lh + lh / 2));
      QCOMPARE(static_cast<int>(pane_->offset_at(point)), platform.cursorForPosition(point).position());
      const QRect cell = pane_->character_rect(pane_->offset_at(point));
      QCOMPARE(cell.topLeft(), platform.cursorRect(platform.cursorForPosition(point)).topLeft());
    }
}

void LargePaneTest::dropped_text_goes_where_the_platform_pane_puts_it() {
  const QString text = QStringLiteral("N10 G1 X1,5\nM3\nN30");
  QPlainTextEdit platform(window_);
  platform.setGeometry(0, 0, 300, 400);
  platform.setFont(pane_->font());
  platform.show();
  platform.setPlainText(text);
  pane_->set_line_text(ui::to_cp1251(text));
  QMimeData dropped;
  dropped.setText(QStringLiteral("Y2 Ф"));
  const QFontMetricsF metrics(pane_->font());
  const QPointF point(4 + metrics.averageCharWidth() * 3.2, 4 + metrics.lineSpacing() * 1.5);  // line 2, after "M3"
  for (QWidget* view : {platform.viewport(), pane_->viewport()}) {
    QDragEnterEvent enter(point.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(point.toPoint(), Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &move);
    QDropEvent drop(point, Qt::CopyAction, &dropped, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
  }
  QCOMPARE(bytes(line_text_of(*pane_)), QByteArray::fromStdString(ui::pane_text(platform)));
  QCOMPARE(bytes(pane_->store().line(1)), QByteArray("M3Y2 \xD4"));
  QCOMPARE(static_cast<int>(pane_->caret()), platform.textCursor().position());
  QCOMPARE(static_cast<int>(pane_->anchor()), platform.textCursor().anchor());
}

void LargePaneTest::keys_do_what_they_do_in_the_platform_pane_data() {
  QTest::addColumn<int>("start");  // caret offset before the keys
  QTest::addColumn<QList<QKeyCombination>>("keys");
  const auto ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier;
  using K = QKeyCombination;
  QTest::newRow("word right") << 0 << QList<K>{K(ctrl, Qt::Key_Right), K(ctrl, Qt::Key_Right), K(ctrl, Qt::Key_Right), K(ctrl, Qt::Key_Right), K(ctrl, Qt::Key_Right)};
  QTest::newRow("word left") << 24 << QList<K>{K(ctrl, Qt::Key_Left), K(ctrl, Qt::Key_Left), K(ctrl, Qt::Key_Left), K(ctrl, Qt::Key_Left), K(ctrl, Qt::Key_Left)};
  QTest::newRow("select words") << 5 << QList<K>{K(ctrl | shift, Qt::Key_Right), K(ctrl | shift, Qt::Key_Right)};
  QTest::newRow("down keeps the column") << 10 << QList<K>{K(Qt::Key_Down), K(Qt::Key_Down), K(Qt::Key_Down)};
  QTest::newRow("up keeps the column") << 32 << QList<K>{K(Qt::Key_Up), K(Qt::Key_Up), K(Qt::Key_Up), K(Qt::Key_Right), K(Qt::Key_Down)};
  QTest::newRow("erase words") << 9 << QList<K>{K(ctrl, Qt::Key_Backspace), K(ctrl, Qt::Key_Delete)};
  QTest::newRow("backspace a selection") << 3 << QList<K>{K(shift, Qt::Key_Down), K(Qt::Key_Backspace)};
  QTest::newRow("delete at a line end") << 11 << QList<K>{K(Qt::Key_Delete), K(Qt::Key_Delete)};
  QTest::newRow("end, home, shift+home") << 14 << QList<K>{K(Qt::Key_End), K(Qt::Key_Left), K(shift, Qt::Key_Home)};
  QTest::newRow("page down and up") << 2 << QList<K>{K(Qt::Key_PageDown), K(Qt::Key_PageUp), K(shift, Qt::Key_PageDown)};
  QTest::newRow("typing, then undo") << 6 << QList<K>{K(Qt::Key_A), K(Qt::Key_B), K(Qt::Key_Space), K(Qt::Key_C), K(ctrl, Qt::Key_Z)};
  QTest::newRow("typing, moving, typing, undo") << 6 << QList<K>{K(Qt::Key_A), K(Qt::Key_Left), K(Qt::Key_B), K(ctrl, Qt::Key_Z)};
  QTest::newRow("backspaces, then undo") << 6 << QList<K>{K(Qt::Key_Backspace), K(Qt::Key_Backspace), K(ctrl, Qt::Key_Z)};
  QTest::newRow("deletes, then undo") << 6 << QList<K>{K(Qt::Key_Delete), K(Qt::Key_Delete), K(Qt::Key_Delete), K(ctrl, Qt::Key_Z)};
  QTest::newRow("typing, backspace, undo") << 6 << QList<K>{K(Qt::Key_A), K(Qt::Key_B), K(Qt::Key_Backspace), K(ctrl, Qt::Key_Z)};
  QTest::newRow("backspace, typing, undo") << 6 << QList<K>{K(Qt::Key_Backspace), K(Qt::Key_A), K(ctrl, Qt::Key_Z)};
  QTest::newRow("undo, redo") << 6 << QList<K>{K(Qt::Key_A), K(Qt::Key_Return), K(ctrl, Qt::Key_Z), K(ctrl, Qt::Key_Y)};
  QTest::newRow("insert key, then typing") << 4 << QList<K>{K(Qt::Key_Insert), K(Qt::Key_A), K(Qt::Key_B)};
  QTest::newRow("select all, then typing") << 4 << QList<K>{K(ctrl, Qt::Key_A), K(Qt::Key_A)};
  QTest::newRow("enter in a selection") << 1 << QList<K>{K(shift, Qt::Key_Right), K(Qt::Key_Return), K(shift, Qt::Key_Return)};
}

// The same keys on the same text in both kinds of pane: the same text, caret and selection.
void LargePaneTest::keys_do_what_they_do_in_the_platform_pane() {
  QFETCH(int, start);
  QFETCH(QList<QKeyCombination>, keys);
  const QString text = QStringLiteral("N10 G1 X1,5\nM3\n\nN20 G01 X-1,25 Y2\n(A B)\nN30");
  QPlainTextEdit platform(window_);
  platform.setGeometry(0, 0, 300, 400);
  platform.setFont(pane_->font());
  platform.show();
  platform.setPlainText(text);
  QTextCursor cursor = platform.textCursor();
  cursor.setPosition(start);
  platform.setTextCursor(cursor);
  pane_->set_line_text(ui::to_cp1251(text));
  pane_->set_caret(static_cast<std::size_t>(start));
  for (const QKeyCombination& key : keys) {
    QTest::keyClick(&platform, key.key(), key.keyboardModifiers());
    QTest::keyClick(pane_, key.key(), key.keyboardModifiers());
  }
  QCOMPARE(bytes(line_text_of(*pane_)), QByteArray::fromStdString(ui::pane_text(platform)));
  QCOMPARE(static_cast<int>(pane_->caret()), platform.textCursor().position());
  QCOMPARE(static_cast<int>(pane_->anchor()), platform.textCursor().anchor());
}

QTEST_MAIN(LargePaneTest)
#include "large_pane_test.moc"
