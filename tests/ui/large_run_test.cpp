// A conversion run in pieces: the source pane read a piece at a time, the
// pieces converted on worker threads, each piece's result lines appended to
// the result pane as they come. Every case is checked against the engine's
// line-by-line conversion of the whole text appended by the append rule in
// one go: the same bytes, the same error, one undo step, and the result pane
// in Qt's pane or in the large one as the whole would have left it.
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <qpa/qwindowsysteminterface.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "busy.h"
#include "conversion_run.h"
#include "engine/convert.h"
#include "large_pane.h"
#include "store/line_store.h"
#include "pane_text.h"
#include "window_pane.h"
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;
using engine::Direction;

namespace {

// Lines that give a result line each, an empty result line ("%" to
// millimetres), nothing (an empty line), a line that is cut at the line
// read limit, and code-page bytes that belong to no directive.
std::string test_program(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    if (i % 7 == 3)
      text += "%";
    else if (i == 18)
      text += "N1 " + std::string(5000, 'a') + " X1";
    else if (i % 11 != 5)  // else an empty line
      text += "N" + std::to_string(i) + " G1 X" + std::to_string(i * 7 - 300) + ",5 Y-" + std::to_string(i % 97) +
              " \xC6Z0,25";
    text += i % 5 == 0 ? "\n" : "\r\n";
  }
  return text + "N9 X1";  // the last line without a break
}

struct Whole {
  std::string lines;   // the result lines of the lines before a failing one, or all
  std::string error;   // the failing line's message, or empty
};

// The engine's reference: the whole text, line by line.
Whole convert_whole(Direction direction, const engine::DirectiveSet& set, const std::string& source) {
  Whole whole;
  try {
    engine::convert_text_general(direction, set, ',', source, whole.lines);
  } catch (const std::exception& e) {
    whole.error = e.what();
  }
  return whole;
}

// The result pane's text after the whole result goes in by one append.
std::string appended_at_once(const std::string& previous, const std::string& lines) {
  store::LineStore store;
  store.assign(previous);
  ui::append_lines(store, lines);
  std::string text;
  store.line_text_pieces([&text](std::string_view piece) { text.append(piece); });
  return text;
}

engine::DirectiveSet test_directives() {
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  return set;
}

// Where the result pane's text is before the run, and where the run's results take it.
enum class Place { StaysInQtPane, CrossesToLarge, AlreadyLarge };

// How the user asks the busy box to stop.
enum class Press { Button, Escape, Close };

// Presses the busy box's button, Escape in the box, or closes it, as a user
// does, once the box shows with its button: the click, key or close goes
// into the window system's queue, as the desktop's would, which the window
// takes from only when it lets the user's input through. button is the
// text of the button it found.
class StopPresser {
 public:
  explicit StopPresser(Press press) {
    timer_.callOnTimeout([this, press] {
      auto* box = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
      if (pressed || box == nullptr || !box->isVisible() || box->windowHandle() == nullptr) return;
      auto* stop = box->findChild<QPushButton*>();
      if (stop == nullptr) return;
      button = stop->text();
      pressed = true;
      QWindow* window = box->windowHandle();
      using Queued = QWindowSystemInterface::AsynchronousDelivery;
      if (press == Press::Escape) {
        QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QWindowSystemInterface::handleKeyEvent<Queued>(window, QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
      } else if (press == Press::Close) {
        QWindowSystemInterface::handleCloseEvent<Queued>(window);
      } else {
        const QPointF at = stop->mapTo(box, QPointF(stop->rect().center()));
        const QPointF global = box->mapToGlobal(at);
        QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::LeftButton, Qt::LeftButton,
                                                         QEvent::MouseButtonPress);
        QWindowSystemInterface::handleMouseEvent<Queued>(window, at, global, Qt::NoButton, Qt::LeftButton,
                                                         QEvent::MouseButtonRelease);
      }
    });
    timer_.start(10);
  }
  bool pressed = false;
  QString button;

 private:
  QTimer timer_;
};

}  // namespace

class LargeRunTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void pieces_convert_as_the_whole_text_data();
  void pieces_convert_as_the_whole_text();
  void a_failing_line_appends_the_lines_before_it_data();
  void a_failing_line_appends_the_lines_before_it();
  void a_nul_in_a_middle_piece_ends_the_text();
  void runs_of_many_pieces_through_the_window_accumulate_data();
  void runs_of_many_pieces_through_the_window_accumulate();
  void a_failure_in_a_middle_piece_through_the_window();
  void a_stopped_run_keeps_the_lines_so_far_data();
  void a_stopped_run_keeps_the_lines_so_far();
  void a_large_result_goes_to_the_clipboard_in_pieces();

 private:
  // The result pane's text before the run, in the pane the place asks for,
  // with a threshold that keeps the run's results there or moves them.
  static void place_result(TForm1& form, const std::string& previous, std::size_t results, Place place) {
    form.SourcePane->set_large_text(16);  // the test programs are large panes
    switch (place) {
      case Place::StaysInQtPane:
        form.ResultPane->set_large_text(previous.size() + 2 * results + 64);
        break;
      case Place::CrossesToLarge:
        form.ResultPane->set_large_text(previous.size() + results / 2);
        break;
      case Place::AlreadyLarge:
        form.ResultPane->set_large_text(0);
        break;
    }
    form.ResultPane->set_line_text(previous);
  }
  // The result pane's one undo step back.
  static void undo(TForm1& form) {
    if (form.ResultPane->is_large())
      form.ResultPane->large()->undo();
    else
      form.Memo2->undo();
  }
};

void LargeRunTest::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

void LargeRunTest::init() { QVERIFY(begin()); }

void LargeRunTest::cleanup() { folder_.reset(); }

void LargeRunTest::pieces_convert_as_the_whole_text_data() {
  QTest::addColumn<int>("direction");
  QTest::addColumn<QByteArray>("previous");  // the result pane's text before the run
  QTest::addColumn<int>("place");
  QTest::addColumn<int>("piece");
  const std::vector<std::pair<const char*, Place>> places = {
      {"in Qt's pane", Place::StaysInQtPane}, {"crossing", Place::CrossesToLarge}, {"large", Place::AlreadyLarge}};
  for (Direction direction : {Direction::ToMillimetres, Direction::ToMicrometres})
    for (const char* previous : {"\r\n", "kept\r\nlast", ""})
      for (const auto& [where, place] : places)
        for (int piece : {1, 40, 1000, 1 << 20})
          QTest::addRow("%s, after \"%s\", %s, pieces of %d", direction == Direction::ToMillimetres ? "mm" : "um",
                        QByteArray(previous).replace("\r\n", "|").constData(), where, piece)
              << static_cast<int>(direction) << QByteArray(previous) << static_cast<int>(place) << piece;
}

// Empty result lines in the middle turn the append rule's case mid-run, and
// the pieces end on every kind of line.
void LargeRunTest::pieces_convert_as_the_whole_text() {
  QFETCH(int, direction);
  QFETCH(QByteArray, previous);
  QFETCH(int, place);
  QFETCH(int, piece);
  const auto dir = static_cast<Direction>(direction);
  const engine::DirectiveSet set = test_directives();
  const std::string source = test_program(60);
  const Whole whole = convert_whole(dir, set, source);
  QVERIFY(whole.error.empty());
  auto form = start();
  place_result(*form, previous.toStdString(), whole.lines.size(), static_cast<Place>(place));
  const std::string before = form->ResultPane->text();
  form->SourcePane->set_line_text(source);
  QVERIFY(form->SourcePane->is_large());
  {
    ui::Busy busy(form.get(), QStringLiteral("Перевод..."));
    ui::convert_pane(engine::Rules(dir, set, ','), {}, *form->SourcePane, *form->ResultPane, busy,
                     static_cast<std::size_t>(piece));
  }
  QCOMPARE(QByteArray::fromStdString(form->ResultPane->text()),
           QByteArray::fromStdString(appended_at_once(before, whole.lines)));
  QCOMPARE(form->ResultPane->is_large(), static_cast<Place>(place) != Place::StaysInQtPane);
  undo(*form);
  QCOMPARE(QByteArray::fromStdString(form->ResultPane->text()), QByteArray::fromStdString(before));
}

void LargeRunTest::a_failing_line_appends_the_lines_before_it_data() {
  QTest::addColumn<int>("direction");
  QTest::addColumn<int>("line");  // the failing line
  QTest::addColumn<QByteArray>("bad");
  QTest::addColumn<int>("piece");
  const QByteArray overflow = "X" + QByteArray(400, '9') + "9e300";
  for (Direction direction : {Direction::ToMillimetres, Direction::ToMicrometres})
    for (int line : {0, 29, 59})
      for (int piece : {1, 200, 1 << 20}) {
        const char* dir = direction == Direction::ToMillimetres ? "mm" : "um";
        QTest::addRow("%s, rejected number on line %d, pieces of %d", dir, line, piece)
            << static_cast<int>(direction) << line << QByteArray("N5 X- Y1") << piece;
        QTest::addRow("%s, overflow on line %d, pieces of %d", dir, line, piece)
            << static_cast<int>(direction) << line << overflow << piece;
      }
}

// A failure in the first piece appends nothing; one further on appends the
// result lines before the failing line, whichever pieces the workers had
// already converted after it, in the same one undo step. The run names the
// failing line whichever piece holds it.
void LargeRunTest::a_failing_line_appends_the_lines_before_it() {
  QFETCH(int, direction);
  QFETCH(int, line);
  QFETCH(QByteArray, bad);
  QFETCH(int, piece);
  const auto dir = static_cast<Direction>(direction);
  const engine::DirectiveSet set = test_directives();
  std::string source = test_program(60);
  std::size_t at = 0;
  for (int i = 0; i < line; ++i) at = source.find('\n', at) + 1;
  source.insert(at, bad.toStdString() + "\r\n");
  const Whole whole = convert_whole(dir, set, source);
  QVERIFY(!whole.error.empty());
  auto form = start();
  place_result(*form, "kept\r\n", whole.lines.size(), Place::AlreadyLarge);
  form->SourcePane->set_line_text(source);
  std::string error;
  std::size_t failed_line = 0;
  try {
    ui::Busy busy(form.get(), QStringLiteral("Перевод..."));
    ui::convert_pane(engine::Rules(dir, set, ','), {}, *form->SourcePane, *form->ResultPane, busy,
                     static_cast<std::size_t>(piece), &failed_line);
  } catch (const std::exception& e) {
    error = e.what();
  }
  QCOMPARE(QByteArray::fromStdString(error), QByteArray::fromStdString(whole.error));
  QCOMPARE(failed_line, static_cast<std::size_t>(line));
  QCOMPARE(QByteArray::fromStdString(form->ResultPane->text()),
           QByteArray::fromStdString(appended_at_once("kept\r\n", whole.lines)));
  undo(*form);
  QCOMPARE(form->ResultPane->text(), std::string("kept\r\n"));
}

// The first NUL ends the text, as it ends a line text, though the pieces
// after it are whole lines of their own.
void LargeRunTest::a_nul_in_a_middle_piece_ends_the_text() {
  const engine::DirectiveSet set = test_directives();
  std::string source = test_program(60);
  source.insert(source.size() / 2, std::string("X1\0Y2", 5));
  const Whole whole = convert_whole(Direction::ToMillimetres, set, source);
  QVERIFY(whole.error.empty());
  auto form = start();
  place_result(*form, "\r\n", whole.lines.size(), Place::AlreadyLarge);
  form->SourcePane->set_line_text(source);
  QVERIFY(form->SourcePane->text().find('\0') != std::string::npos);  // the pane keeps the NUL
  ui::Busy busy(form.get(), QStringLiteral("Перевод..."));
  ui::convert_pane(engine::Rules(Direction::ToMillimetres, set, ','), {}, *form->SourcePane, *form->ResultPane,
                   busy, 64);
  QCOMPARE(QByteArray::fromStdString(form->ResultPane->text()),
           QByteArray::fromStdString(appended_at_once("\r\n", whole.lines)));
}

void LargeRunTest::runs_of_many_pieces_through_the_window_accumulate_data() {
  QTest::addColumn<bool>("to_mm");
  QTest::newRow("Перевод в мм") << true;
  QTest::newRow("Перевод в мкм") << false;
}

// A program of several pieces at the run's own piece size, run twice through
// the command: the second run's lines follow the first's, the work file holds
// both, the counter counts both, and undo takes back the second run alone.
void LargeRunTest::runs_of_many_pieces_through_the_window_accumulate() {
  QFETCH(bool, to_mm);
  store_settings("[Hemly]\nчисло запусков=41\n");
  const Direction dir = to_mm ? Direction::ToMillimetres : Direction::ToMicrometres;
  std::string source;
  while (source.size() < 3 * ui::kRunPiece + 1000) source += test_program(60) + "\r\n";
  auto form = start();
  form->set_large_text(1 << 16);
  form->SourcePane->set_line_text(source);
  QVERIFY(form->SourcePane->is_large());
  const std::string source_text = form->SourcePane->text();
  QAction* command = to_mm ? form->N8 : form->Nincpu;
  command->trigger();
  const std::string first = form->ResultPane->text();
  command->trigger();
  QVERIFY(boxes_.errors.empty());
  const Whole whole = convert_whole(dir, ui::ProgramDirectives, source);
  const std::string expected = appended_at_once(appended_at_once("\r\n", whole.lines), whole.lines);
  QVERIFY(form->ResultPane->is_large());
  QVERIFY(form->ResultPane->text() == expected);
  QVERIFY(read_file(folder_->file("temp.txt")) == QByteArray::fromStdString(expected));
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), 43);
  QVERIFY(form->SourcePane->text() == source_text);  // only read
  undo(*form);
  QVERIFY(form->ResultPane->text() == first);
}

// The error box shows the engine's message; the lines before the failing one
// stay; the work file, Word and the counter are left as they were.
void LargeRunTest::a_failure_in_a_middle_piece_through_the_window() {
  store_settings("[after conw]\nword=1\n[Hemly]\nчисло запусков=7\n");
  write_file(folder_->file("temp.txt"), "before");
  std::string source;
  while (source.size() < 2 * ui::kRunPiece) source += test_program(60) + "\r\n";
  std::string more = source;
  source += "N1 X- Y1\r\n" + more;
  auto form = start();
  form->set_large_text(1 << 16);
  form->SourcePane->set_line_text(source);
  form->N8->trigger();
  const Whole whole = convert_whole(Direction::ToMillimetres, ui::ProgramDirectives, source);
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, ui::error_text(whole.error));
  QCOMPARE(boxes_.errors[0].caption, QStringLiteral("Project1"));
  QVERIFY(form->ResultPane->text() == appended_at_once("\r\n", whole.lines));
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray("before"));
  QCOMPARE(word_.starts, 0);
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), 7);
}

void LargeRunTest::a_stopped_run_keeps_the_lines_so_far_data() {
  QTest::addColumn<int>("press");
  QTest::addColumn<bool>("double_click");
  QTest::newRow("Остановить, Перевод в мм") << static_cast<int>(Press::Button) << false;
  QTest::newRow("Escape, Перевод в мм") << static_cast<int>(Press::Escape) << false;
  QTest::newRow("box closed, Перевод в мм") << static_cast<int>(Press::Close) << false;
  QTest::newRow("Остановить, double click that converts twice and opens Word")
      << static_cast<int>(Press::Button) << true;
}

// The busy box of a long run offers "Остановить". Pressed (or Escape, or
// the box closed), the run stops after the piece in hand: the result lines
// of the lines before it stay appended, as the whole text converted would
// have them, in one undo step, and the rest are not converted; there is no
// hand-off (the work file, Word and the counter stay as they were) and the
// rest of the command does not happen. A box names the first line not
// converted, which the source pane selects.
void LargeRunTest::a_stopped_run_keeps_the_lines_so_far() {
  QFETCH(int, press);
  QFETCH(bool, double_click);
  store_settings("[after conw]\nword=1\nkonv=1\navto=1\n[Hemly]\nчисло запусков=7\n");
  write_file(folder_->file("temp.txt"), "before");
  // A piece for each line: a run far longer than the box takes to show.
  std::string source;
  while (source.size() < (std::size_t(16) << 20)) source += test_program(60) + "\r\n";
  auto form = start();
  form->set_large_text(1 << 16);
  form->set_run_piece(1);
  StopPresser stop(static_cast<Press>(press));
  if (double_click) {
    QApplication::clipboard()->setText(ui::from_cp1251(source));
    QTest::mouseDClick(form->SourcePane->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  } else {
    form->SourcePane->set_line_text(source);
    form->N8->trigger();
  }
  QVERIFY(stop.pressed);
  QCOMPARE(stop.button, QStringLiteral("Остановить"));
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(boxes_.warnings.size(), std::size_t(1));
  const Box& told = boxes_.warnings[0];
  QCOMPARE(told.caption, QStringLiteral("Project1"));
  const QRegularExpressionMatch named = QRegularExpression(QStringLiteral("^Перевод остановлен на строке (\\d+): ")).match(told.text);
  QVERIFY2(named.hasMatch(), qPrintable(told.text));
  const std::size_t line = named.captured(1).toULongLong();
  QCOMPARE(told.text, QStringLiteral("Перевод остановлен на строке %1: она и строки после неё не переведены. В правой "
                                     "панели только результат строк до неё; в рабочий файл он не записан.")
                          .arg(line));
  const std::string pasted = form->SourcePane->text();
  const std::size_t lines = std::size_t(std::count(pasted.begin(), pasted.end(), '\n'));
  QVERIFY2(line > 1 && line < lines, qPrintable(QStringLiteral("stopped at %1 of %2").arg(line).arg(lines)));
  std::size_t before_it = 0;
  for (std::size_t i = 1; i < line; ++i) before_it = pasted.find('\n', before_it) + 1;
  const Whole whole = convert_whole(Direction::ToMillimetres, ui::ProgramDirectives, pasted.substr(0, before_it));
  QVERIFY(form->ResultPane->text() == appended_at_once("\r\n", whole.lines));
  const ui::LargePane& shown = *form->SourcePane->large();
  QCOMPARE(shown.store().line_of(std::min(shown.caret(), shown.anchor())), line - 1);
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray("before"));
  QCOMPARE(word_.starts, 0);
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), 7);
  undo(*form);  // the lines appended, one step
  QCOMPARE(form->ResultPane->text(), std::string("\r\n"));
}

// The double click on a large result pane: its whole text, in Qt's
// characters, whatever the pieces it is read in; all of it stays selected.
void LargeRunTest::a_large_result_goes_to_the_clipboard_in_pieces() {
  store_settings();
  std::string text;
  for (int i = 0; text.size() < 3 * (std::size_t(256) << 10); ++i)
    text += "N" + std::to_string(i) + " X-1,5 \xC6\xE6 \r\n" + (i % 9 == 0 ? "\r\n" : "");
  text += "last";
  auto form = start();
  form->ResultPane->set_large_text(1 << 16);
  form->ResultPane->set_line_text(text);
  QVERIFY(form->ResultPane->is_large());
  form->Memo2DblClick(form->Memo2);
  QString expected = ui::from_cp1251(text);
  expected.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QVERIFY(QApplication::clipboard()->text() == expected);
  QCOMPARE(form->ResultPane->large()->anchor(), std::size_t(0));
  QCOMPARE(form->ResultPane->large()->caret(), form->ResultPane->large()->store().size());
}

QTEST_MAIN(LargeRunTest)
#include "large_run_test.moc"
