// The pane for large programs, driven by keys, the mouse and the input
// method as a user drives it, on a program of 10^6 lines, and its text
// against the platform pane's for the same input.
#include <QApplication>
#include <QClipboard>
#include <QAccessible>
#include <QDrag>
#include <QInputMethodEvent>
#include <QLibraryInfo>
#include <QMenu>
#include <QMimeData>
#include <QTranslator>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>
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

// The platform pane, noting the text of each drag it starts: on a platform
// without drags, its drag then ends at once, dropped nowhere.
class RecordingPlatformPane : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  mutable QStringList dragged;

 protected:
  QMimeData* createMimeDataFromSelection() const override {
    QMimeData* data = QPlainTextEdit::createMimeDataFromSelection();
    dragged << data->text();
    return data;
  }
};

// The large pane with its drag stood in for: the text of each drag is noted,
// and it is dropped by drop, or nowhere.
class DraggingPane : public ui::LargePane {
 public:
  using LargePane::LargePane;
  QStringList dragged;
  std::function<Qt::DropAction(QDrag&)> drop;

 protected:
  Qt::DropAction exec_drag(QDrag& drag) override {
    dragged << drag.mimeData()->text();
    return drop ? drop(drag) : Qt::IgnoreAction;
  }
};

// A drag's data carried to a widget and dropped at a point with an action,
// as a platform's drag does; returns the action taken.
Qt::DropAction drop_on(QWidget* view, const QMimeData* data, QPoint point, Qt::DropAction action) {
  QDragEnterEvent enter(point, action, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &enter);
  if (!enter.isAccepted()) return Qt::IgnoreAction;
  QDragMoveEvent move(point, action, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &move);
  QDropEvent drop(QPointF(point), action, data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view, &drop);
  return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
}

// The middle of the character cell at column and row of a pane in font.
QPoint cell(const QFont& font, int column, int row) {
  const QFontMetricsF metrics(font);
  const qreal cw = metrics.averageCharWidth(), lh = metrics.lineSpacing();
  return QPoint(qRound(4 + column * cw + cw / 2), qRound(4 + row * lh + lh / 2));
}

// One mouse step on a pane's viewport at a cell "column,row": p press,
// P Shift+press, m move, n move a little off the cell, r release, d double
// click. False for a step of another kind.
bool mouse_step(QWidget* view, const QFont& font, const QString& step) {
  const QStringList at = step.mid(1).split(u',');
  if (at.size() != 2) return false;
  QPoint point = cell(font, at[0].toInt(), at[1].toInt());
  switch (step[0].unicode()) {
    case 'p': QTest::mousePress(view, Qt::LeftButton, {}, point); break;
    case 'P': QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, point); break;
    case 'n': point += QPoint(2, 0); [[fallthrough]];
    case 'm': QTest::mouseMove(view, point); break;
    case 'r': QTest::mouseRelease(view, Qt::LeftButton, {}, point); break;
    case 'd': {
      QMouseEvent click(QEvent::MouseButtonDblClick, point, view->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      QApplication::sendEvent(view, &click);
      break;
    }
    default: return false;
  }
  return true;
}


// What assistive technology is told of one pane: each event on it as a line,
// a repeat of the line before left out as telling nothing new. Removed text
// is noted by its length, as the platform pane tells only that, and a line
// break as "\n" whichever way a pane writes it.
class AccessibilityLog {
 public:
  explicit AccessibilityLog(QObject* pane) {
    pane_ = pane;
    lines_.clear();
    // As a platform does when a screen reader starts.
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
    previous_ = QAccessible::installUpdateHandler(&AccessibilityLog::record);
  }
  ~AccessibilityLog() {
    QAccessible::installUpdateHandler(previous_);
    QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
    pane_ = nullptr;
  }
  AccessibilityLog(const AccessibilityLog&) = delete;
  AccessibilityLog& operator=(const AccessibilityLog&) = delete;

  static QStringList& lines() { return lines_; }

 private:
  static void record(QAccessibleEvent* event) {
    QObject* object = event->object();
    if (pane_ == nullptr || object == nullptr) return;
    QString who;
    if (object != pane_) {
      if (object->parent() == nullptr || (object->parent() != pane_ && object->parent()->parent() != pane_)) return;
      who = QString::fromLatin1(object->metaObject()->className()) + u' ';
    }
    const QString line = who + describe(event).replace(QChar::ParagraphSeparator, u'\n');
    if (lines_.isEmpty() || lines_.back() != line) lines_ << line;
  }
  static QString describe(QAccessibleEvent* event) {
    switch (event->type()) {
      case QAccessible::TextCaretMoved:
        return QStringLiteral("caret %1").arg(static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition());
      case QAccessible::TextSelectionChanged: {
        auto* e = static_cast<QAccessibleTextSelectionEvent*>(event);
        return QStringLiteral("selection %1-%2 caret %3").arg(e->selectionStart()).arg(e->selectionEnd()).arg(e->cursorPosition());
      }
      case QAccessible::TextInserted: {
        auto* e = static_cast<QAccessibleTextInsertEvent*>(event);
        return QStringLiteral("insert %1 [%2] caret %3").arg(e->changePosition()).arg(e->textInserted()).arg(e->cursorPosition());
      }
      case QAccessible::TextRemoved: {
        auto* e = static_cast<QAccessibleTextRemoveEvent*>(event);
        return QStringLiteral("remove %1 %2 caret %3").arg(e->changePosition()).arg(e->textRemoved().size()).arg(e->cursorPosition());
      }
      case QAccessible::TextUpdated: {
        auto* e = static_cast<QAccessibleTextUpdateEvent*>(event);
        return QStringLiteral("update %1 %2 for [%3] caret %4").arg(e->changePosition()).arg(e->textRemoved().size()).arg(e->textInserted()).arg(e->cursorPosition());
      }
      default:
        return QStringLiteral("event 0x%1").arg(static_cast<int>(event->type()), 0, 16);
    }
  }

  static inline QObject* pane_ = nullptr;
  static inline QStringList lines_;
  QAccessible::UpdateHandler previous_ = nullptr;
};

const QString kSample = QStringLiteral("N10 G1 X1,5\nM3\n\nN20 G01 X-1,25 Y2\n(A B)\nN30");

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
  void assistive_technology_hears_what_the_platform_pane_tells_data();
  void assistive_technology_hears_what_the_platform_pane_tells();
  void assistive_technology_hears_of_edits_at_the_end_of_a_large_pane();
  void text_sits_where_the_platform_pane_puts_it_data();
  void text_sits_where_the_platform_pane_puts_it();
  void dropped_text_goes_where_the_platform_pane_puts_it();
  void keys_do_what_they_do_in_the_platform_pane_data();
  void keys_do_what_they_do_in_the_platform_pane();
  void the_mouse_does_what_it_does_in_the_platform_pane_data();
  void the_mouse_does_what_it_does_in_the_platform_pane();
  void dragged_text_goes_where_the_platform_pane_puts_it_data();
  void dragged_text_goes_where_the_platform_pane_puts_it();
  void held_outside_the_view_it_scrolls_as_the_platform_pane_data();
  void held_outside_the_view_it_scrolls_as_the_platform_pane();
  void primary_selection_and_the_middle_button();

 private:
  // A platform pane beside the large one, in the same font and size.
  RecordingPlatformPane* platform_pane(const QString& text);
  // The same selection in both: anchor, then caret.
  void select(QPlainTextEdit& platform, int anchor, int caret);
  // Text, caret and selection of both the same.
  void compare_panes(const QPlainTextEdit& platform);

  QWidget* window_ = nullptr;
  DraggingPane* pane_ = nullptr;
  ui::LargePane* other_ = nullptr;
  std::string text_;
};

void LargePaneTest::init() {
  window_ = new QWidget;
  window_->resize(500, 400);
  pane_ = new DraggingPane(window_);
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

RecordingPlatformPane* LargePaneTest::platform_pane(const QString& text) {
  auto* platform = new RecordingPlatformPane(window_);
  platform->setGeometry(pane_->geometry());
  platform->setFont(pane_->font());
  platform->setLineWrapMode(QPlainTextEdit::NoWrap);
  platform->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  platform->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  platform->show();
  platform->setPlainText(text);
  pane_->set_line_text(ui::to_cp1251(text));
  return platform;
}

void LargePaneTest::select(QPlainTextEdit& platform, int anchor, int caret) {
  QTextCursor cursor = platform.textCursor();
  cursor.setPosition(anchor);
  cursor.setPosition(caret, QTextCursor::KeepAnchor);
  platform.setTextCursor(cursor);
  pane_->set_caret(static_cast<std::size_t>(anchor));
  pane_->set_caret(static_cast<std::size_t>(caret), true);
}

void LargePaneTest::compare_panes(const QPlainTextEdit& platform) {
  QCOMPARE(bytes(line_text_of(*pane_)), QByteArray::fromStdString(ui::pane_text(platform)));
  QCOMPARE(static_cast<int>(pane_->caret()), platform.textCursor().position());
  QCOMPARE(static_cast<int>(pane_->anchor()), platform.textCursor().anchor());
}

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

void LargePaneTest::assistive_technology_hears_what_the_platform_pane_tells_data() {
  QTest::addColumn<int>("anchor");  // the selection before
  QTest::addColumn<int>("caret");
  // Steps: k a key, t typed text, c text to the clipboard, p/m/r/d a press,
  // move, release, double click at a cell "column,row", s a new text, a an
  // append, f focus out or in, v/h a scroll bar's value, x a selection
  // "anchor,caret" and y a caret set through the Text interface.
  QTest::addColumn<QString>("steps");
  QTest::newRow("right") << 3 << 3 << "k:Right";
  QTest::newRow("ctrl+end") << 3 << 3 << "k:ctrl+End";
  QTest::newRow("click") << 0 << 0 << "p5,1 r5,1";
  QTest::newRow("shift+right") << 3 << 3 << "k:shift+Right k:shift+Right";
  QTest::newRow("shift+down") << 3 << 3 << "k:shift+Down";
  QTest::newRow("right in a selection") << 3 << 6 << "k:Right";
  QTest::newRow("drag") << 0 << 0 << "p2,0 m6,0 m3,3 r3,3";
  QTest::newRow("select all") << 3 << 3 << "k:ctrl+A";
  QTest::newRow("double click") << 0 << 0 << "p5,0 r5,0 p5,0 d5,0 r5,0";
  QTest::newRow("typing") << 3 << 3 << "t:ab";
  QTest::newRow("typing over") << 3 << 6 << "t:a";
  QTest::newRow("backspace") << 3 << 3 << "k:Backspace";
  QTest::newRow("delete") << 3 << 3 << "k:Delete";
  QTest::newRow("enter") << 3 << 3 << "k:Return";
  QTest::newRow("paste") << 3 << 6 << "c:Y2Ж k:ctrl+V";
  QTest::newRow("cut") << 3 << 6 << "k:ctrl+X";
  QTest::newRow("undo, redo") << 3 << 3 << "t:ab k:ctrl+Z k:ctrl+Y";
  QTest::newRow("text replaced") << 1 << 4 << "s:N1\r\nM3";
  QTest::newRow("append") << 3 << 3 << "a:N40\r\nN50\r\n";
  QTest::newRow("append at the caret") << 3 << 3 << "k:ctrl+End a:N40\r\nN50\r\n";
  QTest::newRow("append at the anchor") << 3 << 3 << "k:ctrl+End k:shift+Left k:shift+Left a:N40\r\n";
  QTest::newRow("focus out and in") << 3 << 3 << "f:out f:in";
  QTest::newRow("scroll") << 3 << 3 << "v:2 h:20";
  QTest::newRow("selection and caret set by a reader") << 3 << 3 << "x:20,5 x:8,8 y:12";
}

// The same steps in both kinds of pane: assistive technology hears the same.
void LargePaneTest::assistive_technology_hears_what_the_platform_pane_tells() {
  QFETCH(int, anchor);
  QFETCH(int, caret);
  QFETCH(QString, steps);
  RecordingPlatformPane* platform = platform_pane(kSample);
  std::map<QAbstractScrollArea*, QStringList> heard;
  for (QAbstractScrollArea* area : std::initializer_list<QAbstractScrollArea*>{platform, pane_}) {
    area->setFocus();
    select(*platform, anchor, caret);
    QWidget* view = area->viewport();
    const AccessibilityLog log(area);
    for (const QString& step : steps.split(u' ')) {
      if (mouse_step(view, pane_->font(), step)) continue;
      const QString arg = step.mid(2);
      switch (step[0].unicode()) {
        case 'k': QTest::keyClick(area, QKeySequence::fromString(arg)[0].key(), QKeySequence::fromString(arg)[0].keyboardModifiers()); break;
        case 't': type(area, arg); break;
        case 'c': QApplication::clipboard()->setText(arg); break;
        case 's': {
          const std::string text = QString(arg).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n")).toStdString();
          if (area != platform) {
            pane_->set_line_text(text);
            break;
          }
          // The platform pane counts its text's closing paragraph as removed too.
          const int count = platform->document()->characterCount();
          const qsizetype heard_before = AccessibilityLog::lines().size();
          platform->setPlainText(ui::pane_string(text));
          QStringList& lines = AccessibilityLog::lines();
          for (qsizetype i = heard_before; i < lines.size(); ++i)
            lines[i].replace(QStringLiteral("remove 0 %1 ").arg(count), QStringLiteral("remove 0 %1 ").arg(count - 1));
          break;
        }
        case 'a': {
          const std::string text = QString(arg).replace(QStringLiteral("\\r\\n"), QStringLiteral("\r\n")).toStdString();
          if (area == platform) ui::append_lines(*platform, text); else pane_->append_lines(text);
          break;
        }
        case 'f': if (arg == u"out") other_->setFocus(); else area->setFocus(); break;
        case 'x': QAccessible::queryAccessibleInterface(area)->textInterface()->setSelection(0, arg.section(u',', 0, 0).toInt(), arg.section(u',', 1, 1).toInt()); break;
        case 'y': QAccessible::queryAccessibleInterface(area)->textInterface()->setCursorPosition(arg.toInt()); break;
        case 'v': area->verticalScrollBar()->setValue(arg.toInt()); break;
        case 'h': area->horizontalScrollBar()->setValue(arg.toInt()); break;
      }
    }
    heard[area] = AccessibilityLog::lines();
  }
  QCOMPARE(heard[pane_], heard[platform]);
}

// At the end of 10^6 lines, edits are told at their offsets; one of more
// than a megabyte, whose text a reader would not want whole, is told as a
// change at its offset, without its text, as is a new text that large.
void LargePaneTest::assistive_technology_hears_of_edits_at_the_end_of_a_large_pane() {
  const int end = static_cast<int>(pane_->store().size());
  const std::string result = program(100000);
  const AccessibilityLog log(pane_);
  pane_->set_caret(pane_->store().size());
  type(pane_, QStringLiteral("Ж"));
  QTest::keyClick(pane_, Qt::Key_Backspace);
  pane_->append_lines(result);
  const int appended = static_cast<int>(pane_->store().size()) - end;
  QVERIFY(static_cast<std::size_t>(appended) > ui::LargePane::kToldText);
  pane_->set_line_text(text_);
  const QString caret = QStringLiteral("caret %1");
  // The pane's own events, not those of its scroll bars as they follow the caret.
  QStringList heard = AccessibilityLog::lines();
  heard.removeIf([](const QString& line) { return line.startsWith(u"QScrollBar "); });
  QCOMPARE(heard,
           QStringList({caret.arg(end), QStringLiteral("insert %1 [Ж] caret %2").arg(end).arg(end + 1), caret.arg(end + 1),
                        QStringLiteral("remove %1 1 caret %1").arg(end), caret.arg(end),
                        // The caret at the end goes past the appended text, as in Qt's pane.
                        QStringLiteral("update %1 0 for [] caret %1").arg(end),
                        caret.arg(end + appended), QStringLiteral("update 0 0 for [] caret 0"),
                        QStringLiteral("selection -1--1 caret 0"), caret.arg(0)}));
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
  QTest::newRow("right and left in a selection") << 3 << QList<K>{K(shift, Qt::Key_Right), K(shift, Qt::Key_Right), K(Qt::Key_Right), K(shift, Qt::Key_Left), K(shift, Qt::Key_Left), K(Qt::Key_Left)};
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

void LargePaneTest::the_mouse_does_what_it_does_in_the_platform_pane_data() {
  QTest::addColumn<int>("anchor");  // the selection before
  QTest::addColumn<int>("caret");
  // Steps: p press, P Shift+press, d double click (after a press), m move,
  // n move a pixel off, r release, each at a cell "column,row".
  QTest::addColumn<QString>("steps");
  QTest::newRow("click") << 0 << 0 << "p5,1 r5,1";
  QTest::newRow("drag selects") << 0 << 0 << "p2,0 m6,0 m3,3 r3,3";
  QTest::newRow("drag up past a line's end") << 0 << 0 << "p4,3 m30,0 r30,0";
  QTest::newRow("shift+click extends") << 0 << 4 << "P6,1 r6,1";
  QTest::newRow("shift+drag extends") << 9 << 4 << "P6,1 m2,4 r2,4";
  QTest::newRow("press in the selection drags it") << 2 << 9 << "p5,0 m9,3 r9,3";
  QTest::newRow("a backward selection drags too") << 9 << 2 << "p3,0 m3,4 r3,4";
  QTest::newRow("press at the selection's end") << 2 << 9 << "p9,0 m9,3 r9,3";
  QTest::newRow("press past a selected line's end") << 0 << 14 << "p30,0 m30,4 r30,4";
  QTest::newRow("a short move in the selection is a click") << 2 << 9 << "p5,0 n5,0 r5,0";
  QTest::newRow("press outside the selection selects anew") << 2 << 9 << "p2,3 m5,3 r5,3";
  QTest::newRow("double click selects a word") << 0 << 0 << "p5,0 r5,0 p5,0 d5,0 r5,0";
  QTest::newRow("double click on punctuation") << 0 << 0 << "p9,0 r9,0 p9,0 d9,0 r9,0";
  QTest::newRow("double click on an empty line") << 0 << 0 << "p0,2 r0,2 p0,2 d0,2 r0,2";
  QTest::newRow("double click, then drag by words") << 0 << 0 << "p5,0 r5,0 p5,0 d5,0 m2,3 m5,3 r5,3";
  QTest::newRow("double click, then drag back") << 0 << 0 << "p8,3 r8,3 p8,3 d8,3 m1,0 r1,0";
  QTest::newRow("double click, then shift+click") << 0 << 0 << "p5,0 r5,0 p5,0 d5,0 r5,0 P14,3 r14,3";
  QTest::newRow("triple click selects a line") << 0 << 0 << "p5,3 r5,3 p5,3 d5,3 r5,3 p5,3 r5,3";
  QTest::newRow("triple click on the last line") << 0 << 0 << "p1,5 r1,5 p1,5 d1,5 r1,5 p1,5 r1,5";
  QTest::newRow("triple click, then drag by lines") << 0 << 0 << "p5,3 r5,3 p5,3 d5,3 r5,3 p5,3 m2,1 r2,1";
  QTest::newRow("triple click, then shift+click") << 0 << 0 << "p5,0 r5,0 p5,0 d5,0 r5,0 p5,0 r5,0 P1,4 r1,4";
}

// The same mouse steps on the same text in both kinds of pane: the same
// text, caret, selection and drags started.
void LargePaneTest::the_mouse_does_what_it_does_in_the_platform_pane() {
  QFETCH(int, anchor);
  QFETCH(int, caret);
  QFETCH(QString, steps);
  RecordingPlatformPane* platform = platform_pane(kSample);
  select(*platform, anchor, caret);
  for (QWidget* view : {platform->viewport(), pane_->viewport()}) {
    for (const QString& step : steps.split(u' ')) QVERIFY2(mouse_step(view, pane_->font(), step), qPrintable(step));
  }
  compare_panes(*platform);
  QCOMPARE(pane_->dragged, platform->dragged);
}

void LargePaneTest::dragged_text_goes_where_the_platform_pane_puts_it_data() {
  QTest::addColumn<int>("anchor");  // the selection dragged
  QTest::addColumn<int>("caret");
  QTest::addColumn<QPoint>("to");  // the cell it is dropped on
  QTest::addColumn<bool>("here");  // on its own pane, or the other
  QTest::addColumn<Qt::DropAction>("action");
  QTest::newRow("moved forward") << 4 << 6 << QPoint(3, 1) << true << Qt::MoveAction;
  QTest::newRow("moved back") << 14 << 12 << QPoint(0, 0) << true << Qt::MoveAction;
  QTest::newRow("lines moved down") << 0 << 15 << QPoint(5, 3) << true << Qt::MoveAction;
  QTest::newRow("dropped on itself") << 2 << 9 << QPoint(5, 0) << true << Qt::MoveAction;
  QTest::newRow("copied (Ctrl)") << 4 << 6 << QPoint(0, 3) << true << Qt::CopyAction;
  QTest::newRow("moved to the other pane") << 4 << 6 << QPoint(1, 0) << false << Qt::MoveAction;
  QTest::newRow("copied to the other pane") << 16 << 33 << QPoint(2, 1) << false << Qt::CopyAction;
}

// A selection dragged and dropped by the mouse, against what the platform
// pane does with the same drop: at a drop on itself it takes the selection
// out and puts it in at the drop point in one undo step; a move elsewhere
// takes the selection out once the other side has it.
void LargePaneTest::dragged_text_goes_where_the_platform_pane_puts_it() {
  QFETCH(int, anchor);
  QFETCH(int, caret);
  QFETCH(QPoint, to);
  QFETCH(bool, here);
  QFETCH(Qt::DropAction, action);
  RecordingPlatformPane* platform = platform_pane(kSample);
  const QString other_text = QStringLiteral("A1\nB22");
  QPlainTextEdit platform_other(other_text, window_);
  platform_other.setGeometry(other_->geometry());
  platform_other.setFont(other_->font());
  platform_other.show();
  other_->set_line_text(ui::to_cp1251(other_text));
  select(*platform, anchor, caret);
  const QPoint drop_point = cell(pane_->font(), to.x(), to.y());
  QWidget* target = here ? pane_->viewport() : other_->viewport();
  pane_->drop = [&](QDrag& drag) { return drop_on(target, drag.mimeData(), drop_point, action); };
  // Pressed in the selection, moved away: a drag.
  const QRect start = pane_->character_rect(std::min(pane_->caret(), pane_->anchor()));
  QTest::mousePress(pane_->viewport(), Qt::LeftButton, {}, start.center());
  QTest::mouseMove(pane_->viewport(), start.center() + QPoint(0, 40));
  QTest::mouseRelease(window_, Qt::LeftButton);  // taken by the drag, as a platform's drag takes it

  QTextCursor selection = platform->textCursor();
  const QString text = selection.selection().toPlainText();
  QCOMPARE(pane_->dragged, QStringList{text});
  if (here) {
    QTextCursor insertion = platform->cursorForPosition(drop_point);
    insertion.beginEditBlock();
    if (action == Qt::MoveAction) selection.removeSelectedText();
    insertion.insertText(text);
    insertion.endEditBlock();
    platform->setTextCursor(insertion);
  } else {
    QMimeData data;
    data.setText(text);
    QCOMPARE(drop_on(platform_other.viewport(), &data, drop_point, action), action);
    if (action == Qt::MoveAction) selection.removeSelectedText();
  }
  compare_panes(*platform);
  QCOMPARE(bytes(line_text_of(*other_)), QByteArray::fromStdString(ui::pane_text(platform_other)));
  QCOMPARE(static_cast<int>(other_->caret()), platform_other.textCursor().position());
  for (const Qt::Key key : {Qt::Key_Z, Qt::Key_Y}) {
    QTest::keyClick(platform, key, Qt::ControlModifier);
    QTest::keyClick(pane_, key, Qt::ControlModifier);
    compare_panes(*platform);
  }
}

void LargePaneTest::held_outside_the_view_it_scrolls_as_the_platform_pane_data() {
  QTest::addColumn<QPoint>("way");  // out of the view below, above, right or left
  QTest::addColumn<bool>("dragging");  // a drag near the edge, rather than a selection outside
  QTest::newRow("selecting below") << QPoint(0, 1) << false;
  QTest::newRow("selecting above") << QPoint(0, -1) << false;
  QTest::newRow("selecting right") << QPoint(1, 0) << false;
  QTest::newRow("selecting left") << QPoint(-1, 0) << false;
  QTest::newRow("a drag near the bottom") << QPoint(0, 1) << true;
  QTest::newRow("a drag near the left") << QPoint(-1, 0) << true;
}

// Held still outside the view, a selection goes on scrolling and growing on
// the platform pane's timer until the button is let go; a drag held near an
// edge scrolls and leaves the selection alone. Both panes start alike, and
// both are checked alike, as their timers do not tick in step.
void LargePaneTest::held_outside_the_view_it_scrolls_as_the_platform_pane() {
  QFETCH(QPoint, way);
  QFETCH(bool, dragging);
  QString text;
  for (int i = 0; i < 3000; ++i) text += QStringLiteral("N%1 ").arg(i) + QString(200, u'X') + u'\n';
  RecordingPlatformPane* platform = platform_pane(text);
  select(*platform, 5, 5);
  QMimeData dragged;
  dragged.setText(QStringLiteral("Y1"));
  struct Seen {
    int anchor, caret, line, column;
  };
  std::vector<Seen> seen;
  for (QAbstractScrollArea* area : std::initializer_list<QAbstractScrollArea*>{platform, pane_}) {
    QWidget* view = area->viewport();
    QScrollBar* bar = way.y() != 0 ? area->verticalScrollBar() : area->horizontalScrollBar();
    area->verticalScrollBar()->setValue(100);
    area->horizontalScrollBar()->setValue(300);
    const int before = bar->value();
    const QPoint middle = view->rect().center();
    // Outside by 30 pixels, or 5 inside the edge.
    const int reach = dragging ? -5 : 30;
    const QPoint out(middle.x() + way.x() * (view->width() / 2 + reach), middle.y() + way.y() * (view->height() / 2 + reach));
    if (dragging) {
      QDragEnterEvent enter(out, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &enter);
      QDragMoveEvent move(out, Qt::CopyAction, &dragged, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view, &move);
    } else {
      QTest::mousePress(view, Qt::LeftButton, {}, middle);
      QCursor::setPos(view->mapToGlobal(out));
      QTest::mouseMove(view, out);
      QCOMPARE(bar->value(), before);  // the move itself does not scroll: the timer does
    }
    QTRY_VERIFY(std::abs(bar->value() - before) >= 4);
    QCOMPARE(bar->value() > before, way.x() + way.y() > 0);
    if (dragging) {
      QDragLeaveEvent leave;
      QApplication::sendEvent(view, &leave);
    } else {
      QTest::mouseRelease(view, Qt::LeftButton, {}, out);
    }
    const int stopped = bar->value();
    QTest::qWait(300);
    QCOMPARE(bar->value(), stopped);
    const QTextCursor cursor = platform->textCursor();
    if (area == platform) {
      seen.push_back({cursor.anchor(), cursor.position(), cursor.blockNumber(), cursor.positionInBlock()});
    } else {
      const std::size_t line = pane_->store().line_of(pane_->caret());
      seen.push_back({static_cast<int>(pane_->anchor()), static_cast<int>(pane_->caret()), static_cast<int>(line),
                      static_cast<int>(pane_->caret() - pane_->store().line_start(line))});
    }
  }
  // The same anchor; the caret where the scrolling took it, past the first view.
  for (const Seen& s : seen) {
    QCOMPARE(s.anchor, seen[0].anchor);
    if (dragging) {
      QCOMPARE(s.caret, 5);
      continue;
    }
    if (way.y() > 0) QVERIFY(s.line > 100 + platform->verticalScrollBar()->pageStep());
    if (way.y() < 0) QVERIFY(s.line < 100);
    if (way.x() > 0) QVERIFY(s.column > 300 / QFontMetrics(pane_->font()).averageCharWidth() + 10);
    if (way.x() < 0) QVERIFY(s.column < 300 / QFontMetrics(pane_->font()).averageCharWidth());
  }
}

namespace {

// Runs one test function of this program again on an X server of its own,
// for what the offscreen platform lacks.
void run_on_an_x_server(const QString& function) {
  const QString server_program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (server_program.isEmpty()) QSKIP("Xvfb is not installed");
  QProcess server;
  server.start(server_program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                QStringLiteral("800x600x24")});
  QVERIFY(server.waitForStarted());
  QByteArray display;
  while (!display.contains('\n') && server.waitForReadyRead(20000)) display += server.readAllStandardOutput();
  QVERIFY(!display.trimmed().isEmpty());
  QProcess test;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), u':' + QString::fromLatin1(display.trimmed()));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  // The X platform's session bus library keeps a buffer to the end, which
  // the leak checker of a sanitizer build would count against the test.
  QTemporaryFile leaks;
  QVERIFY(leaks.open());
  leaks.write("leak:libdbus-1.so\n");
  leaks.flush();
  const QString leak_options = environment.value(QStringLiteral("LSAN_OPTIONS"));
  environment.insert(QStringLiteral("LSAN_OPTIONS"),
                     (leak_options.isEmpty() ? QString() : leak_options + u':') + QStringLiteral("suppressions=") +
                         leaks.fileName());
  test.setProcessEnvironment(environment);
  test.setProcessChannelMode(QProcess::ForwardedChannels);
  test.start(QCoreApplication::applicationFilePath(), {function});
  const bool finished = test.waitForFinished(240000);
  server.terminate();
  server.waitForFinished();
  QVERIFY(finished);
  QCOMPARE(test.exitStatus(), QProcess::NormalExit);
  QCOMPARE(test.exitCode(), 0);
}

}  // namespace

// Where the platform has a primary selection (X11), a selection made by the
// mouse or the keys is offered as it, keeping its text when the pane's text
// then changes, and the middle button puts it in at the click, as in the
// platform pane; without one, the middle button does nothing in either.
void LargePaneTest::primary_selection_and_the_middle_button() {
  RecordingPlatformPane* platform = platform_pane(kSample);
  QClipboard* clipboard = QApplication::clipboard();
  const QPoint click = cell(pane_->font(), 3, 1);
  if (!clipboard->supportsSelection()) {
    select(*platform, 2, 9);
    for (QWidget* view : {platform->viewport(), pane_->viewport()}) QTest::mouseClick(view, Qt::MiddleButton, {}, click);
    compare_panes(*platform);
    run_on_an_x_server(QString::fromLatin1(QTest::currentTestFunction()));
    return;
  }
  auto primary = [clipboard] { return clipboard->text(QClipboard::Selection); };
  using Step = std::function<void(QAbstractScrollArea*)>;
  const std::pair<const char*, Step> steps[] = {
      {"a mouse selection",
       [](QAbstractScrollArea* area) {
         QTest::mousePress(area->viewport(), Qt::LeftButton, {}, cell(area->font(), 2, 0));
         QTest::mouseMove(area->viewport(), cell(area->font(), 6, 3));
         QTest::mouseRelease(area->viewport(), Qt::LeftButton, {}, cell(area->font(), 6, 3));
       }},
      {"Shift+End", [](QAbstractScrollArea* area) { QTest::keyClick(area, Qt::Key_End, Qt::ShiftModifier); }},
      {"typed over", [](QAbstractScrollArea* area) { QTest::keyClick(area, Qt::Key_Z); }},
      {"select all", [](QAbstractScrollArea* area) { QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier); }},
      {"the middle button",
       [click](QAbstractScrollArea* area) { QTest::mouseClick(area->viewport(), Qt::MiddleButton, {}, click); }},
  };
  // All the steps in one pane, then in the other, the primary selection
  // emptied in between.
  std::map<QAbstractScrollArea*, QStringList> offered;
  for (QAbstractScrollArea* area : std::initializer_list<QAbstractScrollArea*>{platform, pane_}) {
    clipboard->clear(QClipboard::Selection);
    for (const auto& step : steps) {
      step.second(area);
      offered[area] << primary();
    }
  }
  QVERIFY(!offered[platform].contains(QString()));
  QCOMPARE(offered[pane_], offered[platform]);
  compare_panes(*platform);
}

QTEST_MAIN(LargePaneTest)
#include "large_pane_test.moc"
