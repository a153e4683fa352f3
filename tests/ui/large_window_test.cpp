// The window's commands on panes whose text has moved to the large-program
// pane, beside the same commands on Qt's own pane: the same bytes in the
// panes, the work file and saved files, the same clipboard, keys, focus and
// font. The move's threshold is lowered so that the programs stay small; one
// test opens a real large program at the window's own threshold.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProgressDialog>
#include <QTest>
#include <QTimer>
#include <QTextCursor>

#include <chrono>
#include <memory>
#include <thread>
#include <optional>
#include <string>

#include "Unit1.h"
#include "busy.h"
#include "engine/convert.h"
#include "engine/number_text.h"
#include "window_files.h"
#include "large_pane.h"
#include "pane_text.h"
#include "window_pane.h"
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;

namespace {

// Below it the test programs stay in Qt's pane, above it they move.
constexpr std::size_t kLowThreshold = 20;

const std::string kProgram = "X1000\r\nY2000\r\nN3 Z-500\r\n";           // 24 bytes: above the low threshold
const std::string kConverted = "X1 \r\nY2 \r\nN3  Z-0,5 \r\n";           // one "Перевод в мм" of it

}  // namespace

class LargeWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void open_runs_save_and_word_give_the_same_bytes_data();
  void open_runs_save_and_word_give_the_same_bytes();
  void a_run_moves_the_result_pane_keeping_its_text_and_one_undo_step();
  void a_small_open_and_clear_go_back_to_the_platform_pane();
  void font_command_reaches_the_pane_in_view_data();
  void font_command_reaches_the_pane_in_view();
  void double_clicks_on_large_panes_data();
  void double_clicks_on_large_panes();
  void a_large_paste_moves_the_pane_as_one_undo_step_data();
  void a_large_paste_moves_the_pane_as_one_undo_step();
  void typed_full_stop_becomes_a_comma_in_the_large_source_pane();
  void moved_panes_keep_the_place_the_focus_and_the_tab_order();
  void command_line_and_drop_open_into_the_large_pane();
  void a_real_large_program_at_the_window_threshold();
  void a_result_in_pieces_is_appended_as_one_data();
  void a_result_in_pieces_is_appended_as_one();
  void capacity_is_a_quarter_of_the_memory_allowed();
  void slow_work_keeps_the_window_going_and_shows_progress();
  void quick_work_shows_nothing_and_errors_come_back();

 private:
  // large: the panes move to the large-program pane above kLowThreshold.
  std::unique_ptr<TForm1> start(bool large) {
    auto form = WindowTest::start();
    if (large) form->set_large_text(kLowThreshold);
    return form;
  }
  void open(TForm1& form, const std::string& bytes) {
    write_file(folder_->file("prog.nc"), bytes);
    files_.typed = {folder_->file("prog.nc")};
    form.N2->trigger();
  }
};

void LargeWindowTest::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

void LargeWindowTest::init() {
  QVERIFY(begin());
  QApplication::clipboard()->clear();
}

void LargeWindowTest::cleanup() { folder_.reset(); }

void LargeWindowTest::open_runs_save_and_word_give_the_same_bytes_data() {
  QTest::addColumn<bool>("large");
  QTest::newRow("platform pane") << false;
  QTest::newRow("large pane") << true;
}

void LargeWindowTest::open_runs_save_and_word_give_the_same_bytes() {
  QFETCH(bool, large);
  store_settings("[after conw]\nword=1\n");
  auto form = start(large);
  open(*form, kProgram + "last line, no break");
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->SourcePane->is_large(), large);
  QCOMPARE(form->Memo1->isHidden(), large);
  QCOMPARE(form->SourcePane->text(), kProgram + "last line, no break");

  open(*form, kProgram);
  form->N8->trigger();
  form->BitBtn1Click(nullptr);  // a second run's results accumulate
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->ResultPane->is_large(), large);
  const std::string result = "\r\n" + kConverted + kConverted;
  QCOMPARE(QByteArray::fromStdString(form->ResultPane->text()), QByteArray::fromStdString(result));
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray::fromStdString(result));
  QCOMPARE(word_.starts, 2);

  files_.typed = {folder_->file("saved")};
  form->save->trigger();
  QCOMPARE(read_file(folder_->file("saved.txt")), QByteArray::fromStdString(result));
  QFile::remove(folder_->file("temp.txt"));
  form->NinWord->trigger();
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray::fromStdString(result));
  QCOMPARE(word_.starts, 3);
  QVERIFY(boxes_.errors.empty());
}

// The run that takes the result pane past the threshold moves it; undo then
// takes back that run's lines and no more, as in Qt's pane.
void LargeWindowTest::a_run_moves_the_result_pane_keeping_its_text_and_one_undo_step() {
  store_settings();
  // The same runs in a window whose panes stay in Qt's pane.
  auto moved = start(false);
  auto kept = start(false);
  moved->set_large_text(60);
  for (TForm1* form : {moved.get(), kept.get()}) {
    form->Memo1->setPlainText(QStringLiteral("X1000\nY2000"));
    form->Memo2->setPlainText(QStringLiteral("kept\nlast"));  // no break at the end: the append rule's other case
  }
  std::string before;
  int runs = 0;
  while (!moved->ResultPane->is_large()) {
    before = moved->ResultPane->text();
    moved->N8->trigger();
    kept->N8->trigger();
    QVERIFY(++runs < 10);
  }
  QVERIFY(runs > 1);  // moved by a run, not by the first
  QVERIFY(!kept->ResultPane->is_large());
  QCOMPARE(QByteArray::fromStdString(moved->ResultPane->text()), QByteArray::fromStdString(kept->ResultPane->text()));
  QVERIFY(moved->Memo2->isHidden());
  QCOMPARE(moved->Memo2->toPlainText(), QString());  // Qt's pane holds no second copy
  const std::string after = moved->ResultPane->text();
  ui::LargePane* pane = moved->ResultPane->large();
  pane->undo();
  QCOMPARE(moved->ResultPane->text(), before);
  kept->Memo2->undo();
  QCOMPARE(kept->ResultPane->text(), before);
  pane->redo();
  QCOMPARE(moved->ResultPane->text(), after);
  QVERIFY(boxes_.errors.empty());
}

void LargeWindowTest::a_small_open_and_clear_go_back_to_the_platform_pane() {
  store_settings();
  auto form = start(true);
  open(*form, kProgram);
  form->N8->trigger();
  QVERIFY(form->SourcePane->is_large() && form->ResultPane->is_large());
  open(*form, "X1\r\n");
  QVERIFY(!form->SourcePane->is_large());
  QVERIFY(!form->Memo1->isHidden());
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("X1\n"));
  QCOMPARE(form->SourcePane->large()->store().size(), std::size_t(0));  // its text let go

  form->SpeedButton1->click();  // "Очистить"
  QVERIFY(!form->ResultPane->is_large());
  QVERIFY(form->Memo2->isHidden() == false);
  QCOMPARE(form->Memo1->toPlainText(), QString());
  QCOMPARE(form->Memo2->toPlainText(), QString());
  QCOMPARE(form->ResultPane->large()->store().size(), std::size_t(0));
  QVERIFY(!form->Memo2->document()->isUndoAvailable());
}

void LargeWindowTest::font_command_reaches_the_pane_in_view_data() {
  QTest::addColumn<bool>("before_the_move");
  QTest::newRow("font chosen, then the pane moves") << true;
  QTest::newRow("the pane moves, then the font") << false;
}

void LargeWindowTest::font_command_reaches_the_pane_in_view() {
  QFETCH(bool, before_the_move);
  store_settings();
  auto form = start(true);
  QFont chosen(QStringLiteral("DejaVu Sans Mono"), 13);
  fonts_.answer = std::make_pair(chosen, QColor(Qt::darkBlue));
  if (before_the_move) form->N5->trigger();
  open(*form, kProgram);
  form->N8->trigger();
  if (!before_the_move) form->N5->trigger();
  for (ui::WindowPane* pane : {form->SourcePane, form->ResultPane}) {
    QVERIFY(pane->is_large());
    QCOMPARE(pane->large()->font().family(), chosen.family());
    QCOMPARE(pane->large()->font().pointSize(), 13);
    QCOMPARE(pane->large()->palette().color(QPalette::Text), QColor(Qt::darkBlue));
    QCOMPARE(pane->large()->toolTip(), (pane == form->SourcePane ? form->Memo1 : form->Memo2)->toolTip());
  }
  const settings::SettingsStore ini = folder_->ini();
  QCOMPARE(ini.ReadNumber(names::kFont, names::kFontSize, 0), 13);
  // The next start gives the stored font to the panes, large ones too.
  auto next = start(true);
  open(*next, kProgram);
  QCOMPARE(next->SourcePane->large()->font().pointSize(), 13);
}

void LargeWindowTest::double_clicks_on_large_panes_data() {
  QTest::addColumn<bool>("konv");
  QTest::newRow("paste only") << false;
  QTest::newRow("paste and convert") << true;
}

void LargeWindowTest::double_clicks_on_large_panes() {
  QFETCH(bool, konv);
  store_settings(std::string("[after conw]\nkonv=") + (konv ? "1" : "0") + "\n");
  auto form = start(true);
  form->Memo1->setPlainText(QStringLiteral("N1"));
  // A clipboard text too large for Qt's pane moves the source pane.
  QApplication::clipboard()->setText(ui::from_cp1251(kProgram));
  QTest::mouseDClick(form->SourcePane->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  QVERIFY(boxes_.errors.empty());
  QVERIFY(form->SourcePane->is_large());
  QCOMPARE(form->SourcePane->text(), kProgram);
  QCOMPARE(form->ResultPane->text(), konv ? "\r\n" + kConverted : std::string("\r\n"));
  // Again on the large pane: replaced, not added to.
  QTest::mouseDClick(form->SourcePane->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  QCOMPARE(form->SourcePane->text(), kProgram);

  form->ResultPane->set_line_text("\xC6 X1 \r\n" + kConverted);  // Ж
  QVERIFY(form->ResultPane->is_large());
  QApplication::clipboard()->clear();
  QTest::mouseDClick(form->ResultPane->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Ж X1 \nX1 \nY2 \nN3  Z-0,5 \n"));
  ui::LargePane* result = form->ResultPane->large();
  QCOMPARE(result->anchor(), std::size_t(0));
  QCOMPARE(result->caret(), result->store().size());  // all of it kept selected
}

void LargeWindowTest::a_large_paste_moves_the_pane_as_one_undo_step_data() {
  QTest::addColumn<bool>("source");
  QTest::newRow("source pane") << true;
  QTest::newRow("result pane") << false;
}

// Ctrl+V of a text that takes Qt's pane past the threshold: the text goes in
// at the caret, over the selection, as Qt's pane puts it; undo takes it out.
void LargeWindowTest::a_large_paste_moves_the_pane_as_one_undo_step() {
  QFETCH(bool, source);
  store_settings();
  auto moved = start(true);
  auto kept = start(false);
  QApplication::clipboard()->setText(QStringLiteral("N5 X.5\nЖ\nN6"));  // typed rule not applied to it
  for (TForm1* form : {moved.get(), kept.get()}) {
    QPlainTextEdit* pane = source ? form->Memo1 : form->Memo2;
    pane->setPlainText(QStringLiteral("N1 X1\nN2 Y2"));
    QTextCursor cursor = pane->textCursor();
    cursor.setPosition(3);
    cursor.setPosition(6, QTextCursor::KeepAnchor);  // "X1\n" selected
    pane->setTextCursor(cursor);
    QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier);
  }
  ui::WindowPane* pane = source ? moved->SourcePane : moved->ResultPane;
  ui::WindowPane* twin = source ? kept->SourcePane : kept->ResultPane;
  QVERIFY(pane->is_large());
  QVERIFY(!twin->is_large());
  QCOMPARE(QByteArray::fromStdString(pane->text()), QByteArray::fromStdString(twin->text()));
  QCOMPARE(pane->text(), cp("N1 N5 X.5\r\nЖ\r\nN6N2 Y2"));
  QCOMPARE(pane->large()->caret(), std::size_t(3 + 11));  // after the pasted text
  pane->large()->undo();
  QCOMPARE(pane->text(), std::string("N1 X1\r\nN2 Y2"));
}

// Typed and input-method full stops only; pasted text keeps its own.
void LargeWindowTest::typed_full_stop_becomes_a_comma_in_the_large_source_pane() {
  store_settings();
  auto form = start(true);
  open(*form, kProgram);
  QWidget* source = form->SourcePane->widget();
  QVERIFY(form->SourcePane->is_large() && source != form->Memo1);
  form->SourcePane->large()->set_caret(0);
  QTest::keyClicks(source, QStringLiteral("A1.5"));
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral("."));
  QCoreApplication::sendEvent(source, &committed);
  QApplication::clipboard()->setText(QStringLiteral("."));
  QTest::keyClick(source, Qt::Key_V, Qt::ControlModifier);
  QCOMPARE(form->SourcePane->text(), "A1,5,." + kProgram);

  form->ResultPane->set_line_text(kProgram);
  form->ResultPane->large()->set_caret(0);
  QTest::keyClicks(form->ResultPane->widget(), QStringLiteral("1.5"));
  QCOMPARE(form->ResultPane->text(), "1.5" + kProgram);  // the result pane keeps its full stops
}

void LargeWindowTest::moved_panes_keep_the_place_the_focus_and_the_tab_order() {
  store_settings();
  auto form = start(true);
  show_and_activate(*form);
  const QRect place = form->Memo1->geometry();
  QCOMPARE(QApplication::focusWidget(), form->Memo1);
  open(*form, kProgram);
  QWidget* source = form->SourcePane->widget();
  // Where the command's busy box showed, the window has its activation back
  // once the platform has said so.
  QTRY_COMPARE(QApplication::focusWidget(), source);
  QCOMPARE(source->geometry(), place);
  QCOMPARE(source->parentWidget(), form->Panel2);
  QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form->Memo2);
  form->N8->trigger();  // the result pane moves while it has the focus
  QWidget* result = form->ResultPane->widget();
  QVERIFY(result != form->Memo2);
  QTRY_COMPARE(QApplication::focusWidget(), result);
  QCOMPARE(result->parentWidget(), form->Panel3);
  QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), source);
  QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), result);
  QCOMPARE(form->SourcePane->text(), kProgram);  // Tab inserted nothing
  QCOMPARE(form->ResultPane->text(), "\r\n" + kConverted);
}

void LargeWindowTest::command_line_and_drop_open_into_the_large_pane() {
  store_settings();
  auto form = start(true);
  write_file(folder_->file("first.nc"), kProgram);
  form->open_command_line({QStringLiteral("Project1"), QStringLiteral("first.nc")});
  QVERIFY(form->SourcePane->is_large());
  QCOMPARE(form->SourcePane->text(), kProgram);

  write_file(folder_->file("dropped.nc"), kProgram + "N4\r\n");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(folder_->file("dropped.nc"))});
  QWidget* target = form->SourcePane->viewport();
  QVERIFY(target->acceptDrops());  // the desktop's drag finds the viewport, not the pane around it
  const QPoint at(20, 8);
  QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
  QApplication::sendEvent(target, &drop);
  QVERIFY(drop.isAccepted());
  QCoreApplication::processEvents();
  QCOMPARE(form->SourcePane->text(), kProgram + "N4\r\n");
  QCOMPARE(folder_->ini().ReadText(names::kFile, names::kPath, ""),
           QFile::encodeName(folder_->path()).toStdString() + "/");
  QVERIFY(boxes_.errors.empty());
}

// A program of 10^5 lines (3 MB) at the window's own threshold: opened and
// converted in the large panes, with the engine's bytes.
void LargeWindowTest::a_real_large_program_at_the_window_threshold() {
  store_settings();
  std::string program;
  for (int i = 0; i < 100000; ++i)
    program += "N" + std::to_string(i) + " G1 X" + std::to_string(i * 7 - 3000) + " Y" + std::to_string(i % 977) + "\r\n";
  QVERIFY(program.size() > ui::kLargeText);
  auto form = start(false);
  open(*form, program);
  QVERIFY(boxes_.errors.empty());
  QVERIFY(form->SourcePane->is_large());
  QCOMPARE(form->SourcePane->line_count(), std::size_t(100001));
  form->N8->trigger();
  QVERIFY(boxes_.errors.empty());
  std::string expected;
  engine::convert_text(engine::Direction::ToMillimetres, ui::ProgramDirectives, engine::DecimalMark, program,
                       expected);
  expected = "\r\n" + expected;
  QVERIFY(form->ResultPane->is_large());
  QVERIFY(form->ResultPane->text() == expected);
  QVERIFY(read_file(folder_->file("temp.txt")) == QByteArray::fromStdString(expected));
}

void LargeWindowTest::a_result_in_pieces_is_appended_as_one_data() {
  QTest::addColumn<QByteArray>("pane");  // the pane's text before, "\n" breaks
  QTest::addColumn<int>("empty_at");     // where an empty line starts, from the piece's end
  for (const char* pane : {"tail", "tail\n", ""})
    for (int at : {-4, -2, 0, 2, 5, -1000000})
      QTest::addRow("pane of %d characters, empty line at %d", int(qstrlen(pane)), at) << QByteArray(pane) << at;
}

// The large pane takes a result in pieces; each piece's append rule together
// give what one append of the whole gives, wherever a piece ends.
void LargeWindowTest::a_result_in_pieces_is_appended_as_one() {
  QFETCH(QByteArray, pane);
  QFETCH(int, empty_at);
  const std::size_t piece = ui::WindowPane::kAppendPiece;
  std::string lines;
  while (lines.size() < piece + 64) lines += "N1 X1 \r\n";
  lines.insert(lines.rfind("\r\n", static_cast<std::size_t>(static_cast<long>(piece) + empty_at)) + 2, "\r\n");
  lines += "X2 \r\n";
  auto form = start(true);
  form->ResultPane->set_line_text(pane.toStdString() + std::string(kLowThreshold + 1, ' '));
  QVERIFY(form->ResultPane->is_large());
  store::LineStore whole;
  whole.assign(pane.toStdString() + std::string(kLowThreshold + 1, ' '));
  ui::append_lines(whole, lines);
  form->ResultPane->append_lines(lines);
  std::string expected;
  whole.line_text_pieces([&](std::string_view p) { expected.append(p); });
  QVERIFY(form->ResultPane->text() == expected);
  form->ResultPane->large()->undo();  // one step
  QVERIFY(form->ResultPane->text() == pane.replace("\n", "\r\n").toStdString() + std::string(kLowThreshold + 1, ' '));
}

// In a child, whose address space is limited to 1 GiB.
void LargeWindowTest::capacity_is_a_quarter_of_the_memory_allowed() {
  QVERIFY(ui::memo_capacity() > (std::size_t(32) << 20));
  ui::set_memo_capacity(100);
  QCOMPARE(ui::memo_capacity(), std::size_t(100));
  ui::set_memo_capacity(0);
  const pid_t child = ::fork();
  QVERIFY(child >= 0);
  if (child == 0) {
    const struct rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
    const bool ok = ::setrlimit(RLIMIT_AS, &limit) == 0 && ui::memo_capacity() == (std::size_t(1) << 28);
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  QCOMPARE(::waitpid(child, &status, 0), child);
  QVERIFY(WIFEXITED(status));
  QCOMPARE(WEXITSTATUS(status), 0);
}

// Timers run and the window paints while the work is done; past the delay a
// busy box with the program's title says what is being done, and goes with it.
void LargeWindowTest::slow_work_keeps_the_window_going_and_shows_progress() {
  store_settings();
  auto form = start(false);
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(50);
  QString shown;
  QTimer::singleShot(ui::kProgressAfterMs + 300, [&] {
    for (auto* box : form->findChildren<QProgressDialog*>())
      if (box->isVisible()) shown = box->windowTitle() + u'|' + box->labelText();
  });
  bool ran_elsewhere = false;
  const auto window_thread = std::this_thread::get_id();
  ui::Busy(form.get(), QStringLiteral("Перевод...")).run([&] {
    ran_elsewhere = std::this_thread::get_id() != window_thread;
    std::this_thread::sleep_for(std::chrono::milliseconds(ui::kProgressAfterMs + 600));
  });
  QVERIFY(ran_elsewhere);
  // A window that waited would run the timer once, after the work; a loaded
  // machine may run it less often than it asks.
  QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
  QCOMPARE(shown, QStringLiteral("Project1|Перевод..."));
  QCoreApplication::processEvents();
  for (auto* box : form->findChildren<QProgressDialog*>()) QVERIFY(!box->isVisible());

  // Work on the window's thread, ticking: the box once the delay has passed.
  {
    ui::Busy busy(form.get(), QStringLiteral("Чтение файла..."));
    busy.tick();
    QVERIFY(form->findChildren<QProgressDialog*>().isEmpty());
    std::this_thread::sleep_for(std::chrono::milliseconds(ui::kProgressAfterMs + 50));
    busy.tick();
    const auto boxes = form->findChildren<QProgressDialog*>();
    QCOMPARE(boxes.size(), qsizetype(1));
    QVERIFY(boxes[0]->isVisible());
    QCOMPARE(boxes[0]->labelText(), QStringLiteral("Чтение файла..."));
  }
  QVERIFY(form->findChildren<QProgressDialog*>().isEmpty());

  // An open from outside while a command is busy waits until it is done.
  write_file(folder_->file("later.nc"), "X1\r\n");
  {
    ui::Busy busy(form.get(), QStringLiteral("Перевод..."));
    QVERIFY(ui::Busy::active());
    form->open_named_file(folder_->file("later.nc"));
    busy.run([] { std::this_thread::sleep_for(std::chrono::milliseconds(200)); });
    QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("\n"));  // as the window started
  }
  QVERIFY(!ui::Busy::active());
  QTRY_COMPARE(form->Memo1->toPlainText(), QStringLiteral("X1\n"));
}

void LargeWindowTest::quick_work_shows_nothing_and_errors_come_back() {
  store_settings();
  auto form = start(false);
  int runs = 0;
  ui::Busy(form.get(), QStringLiteral("x")).run([&] { ++runs; });
  QCOMPARE(runs, 1);
  QVERIFY(form->findChildren<QProgressDialog*>().isEmpty());
  try {
    ui::Busy(form.get(), QStringLiteral("x")).run([] { throw ui::MemoCapacityError(); });
    QFAIL("no exception");
  } catch (const ui::MemoCapacityError& e) {
    QCOMPARE(QByteArray(e.what()), QByteArray("Text exceeds memo capacity"));
  }
  // Through the window: a failing line's error box, the lines before it appended.
  form->Memo1->setPlainText(QStringLiteral("X1000\nX") + QString(4000, u'9') + QStringLiteral("\nY2000"));
  form->N8->trigger();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("Floating point overflow."));
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\nX1 \n"));
}

QTEST_MAIN(LargeWindowTest)
#include "large_window_test.moc"
