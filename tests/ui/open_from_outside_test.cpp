// Files that reach the window from outside: named on the command line (the
// desktop's "Open with") and dropped onto the source pane. Each must open as
// Open does: the same text, the same stored folder, the same errors.
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QUrl>

#include <cerrno>
#include <memory>
#include <optional>

#include "Unit1.h"
#include "window_files.h"
#include "pane_text.h"
#include "settings/settings_store.h"
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;

// Checks that a file named on the command line or dropped onto the source pane leaves the window
// as Open does. A test builds its expectation by running Open on a fresh form, then repeats the
// same file through the other route and compares the two outcomes field by field. Both runs go
// through reset_settings, since the settings file and the recorded boxes are shared by all forms
// of a test. Other tests cover what must not open anything: no argument, dropped text, a remote
// address.
class OpenFromOutsideTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void command_line_opens_as_open_does_data();
  void command_line_opens_as_open_does();
  void command_line_errors_are_opens_errors_data();
  void command_line_errors_are_opens_errors();
  void no_argument_starts_as_before();
  void drop_of_files_opens_the_first_local_one();
  void drop_of_a_missing_file_shows_opens_error();
  void drops_without_a_local_file_are_left_to_the_pane();
  void utf8_files_read_as_utf8_from_outside_too();
  void nul_inside_is_told_from_outside_too();

 private:
  // What Open gives for the file: the pane's text, the stored folder, the
  // dialog's next name and the error boxes, on a fresh form.
  struct Outcome {
    QString pane;
    std::string stored;
    QString next_name;
    std::vector<QString> errors;
    QStringList warnings;
  };
  Outcome outcome(TForm1& form) {
    Outcome o{form.Memo1->toPlainText(), folder_->ini().ReadText(names::kFile, names::kPath, "<none>"),
              form.OpenDialog1.FileName, {}, warnings_of(boxes_)};
    for (const Box& b : boxes_.errors) o.errors.push_back(b.caption + u'|' + b.text);
    return o;
  }
  void reset_settings() {
    // Rewriting the file drops the path an earlier run stored; otherwise the second run of a
    // comparison could pass on the first run's folder.
    write_file(folder_->file("setting.ini"), cp("[делимые директивы]\ndel_direct=XYZ\n"));
    boxes_ = RecordingBoxes();
  }
  Outcome by_open(const QString& full_name) {
    reset_settings();
    auto form = start();
    // A known text in the pane tells a route that did nothing from one that emptied the pane: a
    // failed Open is expected to leave it empty.
    form->Memo1->setPlainText(QStringLiteral("old text"));
    files_.typed = {full_name};
    form->N2->trigger();
    return outcome(*form);
  }
  Outcome by_command_line(const QString& argument) {
    reset_settings();
    auto form = start();
    form->Memo1->setPlainText(QStringLiteral("old text"));
    // The first element stands for the program's own name, as in argv; the file is the second.
    form->open_command_line({QStringLiteral("/usr/lib/umconv/Project1"), argument});
    return outcome(*form);
  }
  // The file dropped onto the source pane of a fresh form; none when the
  // drop is not taken.
  std::optional<Outcome> by_drop(const QString& file) {
    reset_settings();
    auto form = start();
    form->Memo1->setPlainText(QStringLiteral("old text"));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(file)});
    if (!drag_and_drop(*form, data)) return std::nullopt;
    return outcome(*form);
  }
  // QCOMPARE returns only from this helper: a mismatch marks the test failed and skips the fields
  // after it, but the caller carries on.
  static void compare(const Outcome& got, const Outcome& want) {
    QCOMPARE(got.pane, want.pane);
    QCOMPARE(got.stored, want.stored);
    QCOMPARE(got.next_name, want.next_name);
    QCOMPARE(got.errors, want.errors);
    QCOMPARE(got.warnings, want.warnings);
  }
  // Sends a drag of data onto the source pane, entering, moving and dropping;
  // returns whether the drop was accepted.
  static bool drag_and_drop(TForm1& form, const QMimeData& data) {
    // A scroll area receives its drag events through the viewport, so they are sent there and not
    // to the pane itself.
    QWidget* target = form.Memo1->viewport();
    const QPoint at(20, 8);
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    QCoreApplication::processEvents();
    // Both actions are offered, but only a copy counts as taken: after a move the program the drag
    // came from may delete its original.
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
  }
};

void OpenFromOutsideTest::init() {
  QVERIFY(begin());
  // mkdir also fails when the folder exists, so begin() has to supply a folder without it for each
  // test and each data row.
  QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("программы")));
  // The text mixes a lone CR, a lone LF and a CR LF pair, has a Cyrillic letter and ends without a
  // break, so any difference in how the two routes read it shows up in the pane.
  write_file(folder_->path() + QStringLiteral("/программы/prog.nc"), cp("N10 X1.5\rЖ2\n\r\nY3"));
}

void OpenFromOutsideTest::cleanup() { folder_.reset(); }

void OpenFromOutsideTest::command_line_opens_as_open_does_data() {
  QTest::addColumn<QString>("argument");  // %1: the program folder
  QTest::newRow("full name") << QStringLiteral("%1/программы/prog.nc");
  // This row and the two after it need the working folder to be the program folder, because the
  // test resolves them against QDir::current().
  QTest::newRow("relative to the working folder") << QStringLiteral("программы/prog.nc");
  QTest::newRow("with dot-dot") << QStringLiteral("программы/../программы/prog.nc");
  QTest::newRow("name like an option") << QStringLiteral("-prog.nc");
}

void OpenFromOutsideTest::command_line_opens_as_open_does() {
  QFETCH(QString, argument);
  // Only the first row has a place for the folder; arg() on a string without one prints a warning.
  if (argument.contains(QStringLiteral("%1"))) argument = argument.arg(folder_->path());
  write_file(folder_->file("-prog.nc"), "X7\r\n");
  // Open gets the absolute name while the command line gets the argument as written, so the
  // comparison also proves that both end in the same stored folder and next name.
  const QString full = QFileInfo(QDir::current(), argument).absoluteFilePath();
  const Outcome want = by_open(full);
  QVERIFY(want.errors.empty());
  // Guards against two equal failures: the pane must hold the start of "X7" or of "N10 X1.5", not
  // "old text" or nothing.
  QVERIFY(want.pane.startsWith(u'X') || want.pane.startsWith(u'N'));
  compare(by_command_line(argument), want);
}

void OpenFromOutsideTest::command_line_errors_are_opens_errors_data() {
  QTest::addColumn<qsizetype>("size");  // bytes of the file, -1: no file
  QTest::newRow("missing") << qsizetype(-1);
  QTest::newRow("over capacity") << qsizetype(kTestCapacity + 1);
}

void OpenFromOutsideTest::command_line_errors_are_opens_errors() {
  QFETCH(qsizetype, size);
  const QString path = folder_->file("bad.nc");
  // Size -1 writes no file, which gives the missing case; kTestCapacity + 1 is one byte too many.
  if (size >= 0) write_file(path, std::string(static_cast<std::size_t>(size), 'X'));
  ui::set_memo_capacity(kTestCapacity);
  const Outcome want = by_open(path);
  // The expectation is pinned down first: one error box, an emptied pane and no stored folder.
  // Without this, comparing the routes would only show that they agree.
  QCOMPARE(want.errors.size(), std::size_t(1));
  QCOMPARE(want.pane, QString());
  QCOMPARE(want.stored, std::string("<none>"));
  compare(by_command_line(path), want);
}

void OpenFromOutsideTest::no_argument_starts_as_before() {
  reset_settings();
  const QByteArray before = read_file(folder_->file("setting.ini"));
  auto form = start();
  // Start-up itself changes the settings file, so the state after start() is the baseline for
  // "nothing written", not the state before it.
  const QByteArray after_start = read_file(folder_->file("setting.ini"));
  form->open_command_line({QStringLiteral("/usr/lib/umconv/Project1")});
  // A list without even the program's name must be accepted too.
  form->open_command_line({});
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("\n"));
  QCOMPARE(form->OpenDialog1.FileName, QString());
  QVERIFY(boxes_.errors.empty());
  QVERIFY(before != after_start);  // start-up's own writes
  QCOMPARE(read_file(folder_->file("setting.ini")), after_start);
}

void OpenFromOutsideTest::drop_of_files_opens_the_first_local_one() {
  const QString file = folder_->path() + QStringLiteral("/программы/prog.nc");
  write_file(folder_->file("other.nc"), "X9\r\n");
  const Outcome want = by_open(file);

  reset_settings();
  auto form = start();
  form->Memo1->setPlainText(QStringLiteral("old text"));
  QMimeData data;
  // The remote address comes first and a second local file last, so taking simply the first or the
  // last address fails. The text set below must not be inserted either.
  data.setUrls({QUrl(QStringLiteral("https://example.com/x.nc")), QUrl::fromLocalFile(file),
                QUrl::fromLocalFile(folder_->file("other.nc"))});
  data.setText(QStringLiteral("dragged text"));
  QVERIFY(drag_and_drop(*form, data));
  compare(outcome(*form), want);
}

void OpenFromOutsideTest::drop_of_a_missing_file_shows_opens_error() {
  const QString file = folder_->file("gone.nc");
  const Outcome want = by_open(file);
  QCOMPARE(want.errors, std::vector<QString>{QStringLiteral("Project1|") +
                                             file_error("Cannot open file", file, ENOENT)});
  const std::optional<Outcome> dropped = by_drop(file);
  // Stops the test before the dereference below if the drop was not taken.
  QVERIFY(dropped);
  compare(*dropped, want);
}

void OpenFromOutsideTest::drops_without_a_local_file_are_left_to_the_pane() {
  reset_settings();
  auto form = start();
  const QByteArray settings_before = read_file(folder_->file("setting.ini"));
  QMimeData text;
  text.setText(QStringLiteral("G01"));
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.com/x.nc"))});
  // The pane inserts dropped text, and a remote address as its text, as it
  // always did; nothing is opened.
  form->Memo1->clear();
  drag_and_drop(*form, text);
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("G01"));
  // The pane still holds "G01" from the first drop, so the check below looks for the address
  // within the text.
  drag_and_drop(*form, remote);
  QVERIFY(form->Memo1->toPlainText().contains(QStringLiteral("https://example.com/x.nc")));
  QCOMPARE(form->OpenDialog1.FileName, QString());
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(read_file(folder_->file("setting.ini")), settings_before);
}

// A program saved as UTF-8 on Linux, named on the command line or dropped.
void OpenFromOutsideTest::utf8_files_read_as_utf8_from_outside_too() {
  const QString text = QStringLiteral("(Черновой проход, фреза Ø10)\nN10X1000\n");
  const QString file = folder_->path() + QStringLiteral("/программы/utf8.nc");
  // The bytes carry no byte-order mark, so the encoding has to be recognised from the content.
  // Windows-1251 has no Ø, so the letter survives only if the text is kept as Unicode.
  write_file(file, text.toUtf8().toStdString());
  QCOMPARE(by_command_line(file).pane, text);

  reset_settings();
  auto form = start();
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(file)});
  QVERIFY(drag_and_drop(*form, data));
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->Memo1->toPlainText(), text);
}

// A program cut by a NUL inside it, on the command line or dropped: the same
// box as Open's, after the same text.
void OpenFromOutsideTest::nul_inside_is_told_from_outside_too() {
  const QString file = folder_->file("cut.nc");
  // The length is given because construction from a plain literal would stop at the NUL: 8 bytes
  // for the first line with its break, 2 for "Y2", 1 for the NUL, 4 for "Z3" and its break, 15 in
  // all.
  write_file(file, std::string("N10 X1\r\nY2\0Z3\r\n", 15));
  const Outcome want = by_open(file);
  QCOMPARE(want.pane, QStringLiteral("N10 X1\nY2"));
  QCOMPARE(want.warnings, QStringList{QStringLiteral("Project1|") + cut_notice(2)});
  compare(by_command_line(file), want);
  const std::optional<Outcome> dropped = by_drop(file);
  QVERIFY(dropped);
  compare(*dropped, want);
}

QTEST_MAIN(OpenFromOutsideTest)
#include "open_from_outside_test.moc"
