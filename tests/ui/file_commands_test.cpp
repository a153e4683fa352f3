// The file, clipboard, Word and settings commands of the main window on the
// offscreen platform: Open, Save with the overwrite question, Word on demand,
// the double clicks on both panes and the settings dialog's command. The Open
// and Save dialogs are Qt's own, driven through the file-name box; nothing
// waits on a modal window.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <sys/stat.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "Unit1.h"
#include "Unit2.h"
#include "engine/convert.h"
#include "engine/file_io.h"
#include "window_files.h"
#include "pane_text.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "window_pane.h"
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;

// Triggers the window's real actions and compares what comes out: pane text, files on disk, the
// settings file, the boxes shown and the Word starts. The base class supplies recorders that stand
// in for the user: names queued in files_.typed answer the file dialogs, questions_.answer answers
// the overwrite question, and boxes_ and word_ collect what the window did. Settings and files
// that startup should see are written before start(); those meant only for the command under test
// are changed after it. init() and cleanup() run around each test row, so rows share no folder,
// clipboard text or dialog driver.
class FileCommandsTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  // Qt Test pairs slots by name: a slot ending in _data fills a table, and the slot without that
  // ending then runs once for each row. Renaming one of a pair without the other breaks the link,
  // and QFETCH finds no data.
  void open_reads_a_line_text_file_data();
  void open_reads_a_line_text_file();
  void open_reads_utf8_as_utf8_and_other_text_as_windows_1251_data();
  void open_reads_utf8_as_utf8_and_other_text_as_windows_1251();
  void open_failure_leaves_the_pane_empty_data();
  void open_failure_leaves_the_pane_empty();
  void open_keeps_the_text_when_the_folder_cannot_be_stored();
  void open_stores_the_folder_when_startup_left_the_store_unopened();
  void read_skips_tape_ends_stops_at_nul_and_capacity_data();
  void read_skips_tape_ends_stops_at_nul_and_capacity();
  void read_of_a_pipe_nobody_writes_to_returns_at_once();
  void open_dialog_starts_at_last_file_then_stored_folder();

  void save_writes_the_result_pane_data();
  void save_writes_the_result_pane();
  void overwrite_question_no_keeps_file_yes_replaces_it();
  void save_into_missing_folder_shows_error();
  void failed_save_keeps_the_old_file();

  void word_on_demand_does_not_count();
  void source_double_click_data();
  void source_double_click();
  void source_double_click_error_ends_the_command();
  void source_double_click_pastes_as_the_pane_does();
  void result_double_click_copies_all_and_keeps_it_selected();

  void settings_command_runs_dialog_and_reloads_directives();

 private:
  // The event goes to the viewport, the child widget on which a text pane takes its mouse input;
  // sent to the pane itself it would miss the text area. The point lies near the top left corner,
  // over the first line.
  void double_click(QPlainTextEdit* pane) {
    QTest::mouseDClick(pane->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  }
};

void FileCommandsTest::initTestCase() {
  // Qt's file dialog keeps its own state; keep it out of the user's settings.
  QStandardPaths::setTestModeEnabled(true);
}

// If begin() fails, QVERIFY leaves init() at once and Qt Test does not run the test body. The
// clipboard belongs to the whole process, so text copied by an earlier test would otherwise be
// pasted by a later double click.
void FileCommandsTest::init() {
  QVERIFY(begin());
  QApplication::clipboard()->clear();
}

void FileCommandsTest::cleanup() {
  // The driver is global and its lambdas capture locals of the test by reference. Left in place,
  // it would refer to variables that ended with the test body.
  settings::set_settings_dialog_driver(nullptr);
  folder_.reset();
}

void FileCommandsTest::open_reads_a_line_text_file_data() {
  QTest::addColumn<QByteArray>("file");  // UTF-8, written as code-page bytes
  QTest::addColumn<QString>("pane");
  // Lines count from 1, and the number is that of the line holding the first NUL with text after
  // it. A NUL right after a line end therefore belongs to the next line.
  QTest::addColumn<int>("cut_line");  // the warning box's line; 0: no box
  const QString lines = QStringLiteral("N10 X1\nЖ2\n\nY3");
  const QByteArray program("N10 X1\r\nЖ2\r\n\r\nY3\r\n");
  const QByteArray nuls(300, '\0');  // a tape leader or trailer
  QTest::newRow("CR LF") << QByteArray("N10 X1\r\nЖ2\r\n\r\nY3") << lines << 0;
  QTest::newRow("LF") << QByteArray("N10 X1\nЖ2\n\nY3") << lines << 0;
  QTest::newRow("CR") << QByteArray("N10 X1\rЖ2\r\rY3") << lines << 0;
  QTest::newRow("mixed") << QByteArray("N10 X1\r\nЖ2\r\nY3") << QStringLiteral("N10 X1\nЖ2\nY3") << 0;
  // Only CR followed by LF is a single line end. In the order LF CR each counts by itself, which
  // leaves an empty line between X1 and Y3.
  QTest::newRow("LF CR is two line ends") << QByteArray("N10 X1\n\rY3") << QStringLiteral("N10 X1\n\nY3") << 0;
  QTest::newRow("final line end") << QByteArray("N10 X1.5\r\n") << QStringLiteral("N10 X1.5\n") << 0;
  QTest::newRow("tape leader") << nuls + program << lines + u'\n' << 0;
  QTest::newRow("tape trailer") << program + nuls << lines + u'\n' << 0;
  QTest::newRow("tape leader and trailer") << nuls + program + nuls << lines + u'\n' << 0;
  QTest::newRow("NUL inside a line") << QByteArray("N10 X1\r\nY2", 11) + QByteArray("\0Z3\r\n", 5)
                                     << QStringLiteral("N10 X1\nY2") << 2;
  QTest::newRow("NUL right after CR LF") << QByteArray("N10 X1\r\nY2\r\n") + QByteArray("\0Z3\r\n", 5) + nuls
                                         << QStringLiteral("N10 X1\nY2\n") << 3;
  QTest::newRow("NULs only") << nuls << QString() << 0;
  QTest::newRow("empty") << QByteArray() << QString() << 0;
}

void FileCommandsTest::open_reads_a_line_text_file() {
  QFETCH(QByteArray, file);
  QFETCH(QString, pane);
  QFETCH(int, cut_line);
  store_settings();
  // A folder name in the code page's letters: opened through the file
  // system's encoding, stored in the settings as code-page bytes.
  QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("программы")));
  const QString folder = folder_->path() + QStringLiteral("/программы/");
  // The rows are written in UTF-8 to be readable here, but the file gets one byte for each letter.
  // Ж becomes the byte C6, which followed by "2" is not valid UTF-8, so the open has to take the
  // file as Windows-1251.
  const std::string bytes =
      engine::utf8_to_cp1251(std::string_view(file.constData(), static_cast<std::size_t>(file.size()))).value();
  write_file(folder + QStringLiteral("prog.nc"), bytes);

  auto form = start();
  // Text already in the pane shows that the open replaces it, also in the rows that expect an
  // empty pane.
  form->Memo1->setPlainText(QStringLiteral("old text"));
  files_.typed = {folder + QStringLiteral("prog.nc")};
  form->N2->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->Memo1->toPlainText(), pane);
  const QStringList told{QStringLiteral("Project1|") + cut_notice(cut_line)};
  QCOMPARE(warnings_of(boxes_), cut_line == 0 ? QStringList() : told);
  // The stored folder keeps its final slash, so a file name can be put straight after it, as the
  // dialog's start name is after a restart.
  QCOMPARE(folder_->ini().ReadText(names::kFile, names::kPath, ""), ui::to_cp1251(folder));

  // The dialog: Open mode, Qt's own, no default extension, no places bar.
  QCOMPARE(files_.shown.size(), std::size_t(1));
  QCOMPARE(files_.shown[0].mode, QFileDialog::AcceptOpen);
  QVERIFY(files_.shown[0].options.testFlag(QFileDialog::DontUseNativeDialog));
  QCOMPARE(files_.shown[0].default_suffix, QString());
  QVERIFY(!files_.shown[0].places_shown);
}

void FileCommandsTest::open_reads_utf8_as_utf8_and_other_text_as_windows_1251_data() {
  QTest::addColumn<QByteArray>("file");  // the file's bytes
  QTest::addColumn<QString>("text");     // the text they are read as
  QTest::addColumn<bool>("large");
  // Ø has no place in Windows-1251, so it can occur only in the UTF-8 rows, where it tells the two
  // panes apart. The Windows-1251 row uses the same program without it.
  const QString program = QStringLiteral("(Черновой проход, фреза Ø10)\r\nN10 Ж2000 X1000\r\n");
  const QString no_slash = QString(program).remove(u'Ø');
  const QByteArray cp1251 = QByteArray::fromStdString(ui::to_cp1251(no_slash));
  struct Row {
    const char* name;
    QByteArray file;
    QString text;
  };
  // The last row shows that the choice is made for the whole file: D0 96 alone would be Ж, but the
  // single C6 at the end makes the file invalid UTF-8, and D0 96 is then read as the two
  // characters "Р–". In the row with a byte-order mark the expected text has no mark, so the mark
  // must not reach the pane.
  const Row rows[] = {
      {"UTF-8", program.toUtf8(), program},
      {"UTF-8 with its byte-order mark", "\xEF\xBB\xBF" + program.toUtf8(), program},
      {"Windows-1251", cp1251, no_slash},
      {"ASCII", "N10 X1000\r\n", QStringLiteral("N10 X1000\r\n")},
      // "Ж" in UTF-8, then one in Windows-1251, which is no UTF-8.
      {"UTF-8 but for one byte", QByteArray("\xD0\x96\r\nX1\xC6"), QStringLiteral("Р–\r\nX1Ж")},
  };
  for (const Row& row : rows)
    for (bool large : {false, true})
      QTest::addRow("%s, %s pane", row.name, large ? "large" : "Qt's") << row.file << row.text << large;
}

// Valid UTF-8 with bytes outside ASCII reads as UTF-8, anything else as
// Windows-1251. Qt's pane shows the characters as they are; the large pane,
// the run and the work file hold Windows-1251, "?" for what it cannot hold.
void FileCommandsTest::open_reads_utf8_as_utf8_and_other_text_as_windows_1251() {
  QFETCH(QByteArray, file);
  QFETCH(QString, text);
  QFETCH(bool, large);
  // Ж is listed among the divisible directives, so its number is converted only if the letter
  // reaches the run as the same code-page byte that the settings hold.
  write_file(folder_->file("setting.ini"),
             cp("[делимые директивы]\ndel_direct=XЖ\n[не делимые директивы]\nbuk_direct=N\n"));
  write_file(folder_->file("prog.nc"), file.toStdString());
  auto form = start();
  // Has to come before the open, as it is the open that picks the pane for the text. The
  // is_large() check below proves that the wanted pane was really used.
  if (large) form->set_large_text(4);
  files_.typed = {folder_->file("prog.nc")};
  form->N2->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->SourcePane->is_large(), large);
  const std::string bytes = ui::to_cp1251(text);
  // The large pane returns its bytes with CR LF as they were in the file, with "?" for Ø. Qt's
  // pane returns characters, still with Ø, and a single LF for each line end.
  if (large)
    QCOMPARE(QByteArray::fromStdString(form->SourcePane->text()), QByteArray::fromStdString(bytes));
  else
    QCOMPARE(form->Memo1->toPlainText(), QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

  form->N8->trigger();
  QVERIFY(boxes_.errors.empty());
  std::string converted;
  // The expected text comes from the engine itself, with the directives the window loaded at
  // startup. The test thus checks which bytes the window hands over and where the result goes, not
  // the arithmetic. The line break put before it is the empty line with which the result pane
  // starts.
  engine::convert_text(engine::Direction::ToMillimetres, ui::ProgramDirectives, ',', bytes, converted);
  QCOMPARE(QByteArray::fromStdString(form->ResultPane->text()), QByteArray::fromStdString("\r\n" + converted));
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray::fromStdString("\r\n" + converted));
}

void FileCommandsTest::open_failure_leaves_the_pane_empty_data() {
  QTest::addColumn<qsizetype>("size");  // bytes of the file, -1: no file
  QTest::addColumn<QString>("error");   // with %1 for the path
  // The path stays a %1 marker because a _data slot runs before init(), when the row's folder does
  // not exist yet.
  QTest::newRow("missing") << qsizetype(-1)
                           << file_error("Cannot open file", QStringLiteral("%1"), ENOENT);
  QTest::newRow("over capacity") << qsizetype(kTestCapacity + 1)
                                 << QStringLiteral("Text exceeds memo capacity.");
}

void FileCommandsTest::open_failure_leaves_the_pane_empty() {
  QFETCH(qsizetype, size);
  QFETCH(QString, error);
  store_settings();
  const QString path = folder_->file("prog.nc");
  if (size >= 0) write_file(path, std::string(static_cast<std::size_t>(size), 'X'));
  // A small limit lets a file of kTestCapacity + 1 bytes be refused without writing a huge one.
  ui::set_memo_capacity(kTestCapacity);
  auto form = start();
  form->Memo1->setPlainText(QStringLiteral("old text"));
  files_.typed = {path};
  form->N2->trigger();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].caption, QStringLiteral("Project1"));
  // arg() is called only when there is a marker to fill; on a text without one Qt prints a
  // warning.
  QCOMPARE(boxes_.errors[0].text, error.contains(QStringLiteral("%1")) ? error.arg(path) : error);
  QCOMPARE(form->Memo1->toPlainText(), QString());
  // The folder is stored only after a successful read, so a failed open must not even create the
  // section.
  QVERIFY(!folder_->ini().HasSection(names::kFile));
}

void FileCommandsTest::open_keeps_the_text_when_the_folder_cannot_be_stored() {
  store_settings();
  write_file(folder_->file("prog.nc"), "X1\r\n");
  auto form = start();
  // A folder where the settings file was: its writes fail.
  QVERIFY(QFile::remove(folder_->file("setting.ini")));
  // The window has already started with the real settings file, so only the later write meets the
  // directory. The text is in the pane before the folder is stored, and so an error at that point
  // must not take the text away again.
  QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("setting.ini")));
  files_.typed = {folder_->file("prog.nc")};
  form->N2->trigger();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("Unable to write to ") + folder_->file("setting.ini") + u'.');
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("X1\n"));
}

void FileCommandsTest::open_stores_the_folder_when_startup_left_the_store_unopened() {
  // Started from another folder while the program folder has no settings
  // file: the store is opened on the program folder's file when needed.
  QTemporaryDir work;
  QVERIFY(QDir::setCurrent(work.path()));
  write_file(work.filePath(QStringLiteral("prog.nc")), "X1\r\n");
  auto form = start();
  // Makes sure the case is really set up: if startup had opened a store, the check at the end
  // would prove nothing about opening it on demand.
  QCOMPARE(settings::opened_settings_store(), nullptr);
  files_.typed = {work.filePath(QStringLiteral("prog.nc"))};
  form->N2->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(folder_->ini().ReadText(names::kFile, names::kPath, ""), ui::to_cp1251(work.path() + u'/'));
}

// The rows are read with a capacity of 8, which counts only the text that is kept. With a leader
// and a trailer of 131072 bytes each, the file has 262152 bytes and still passes, as 8 of them are
// text; 9 bytes of text are refused with or without a leader.
void FileCommandsTest::read_skips_tape_ends_stops_at_nul_and_capacity_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QByteArray>("text");  // "<refused>": MemoCapacityError
  QTest::addColumn<int>("cut_line");     // 0: not cut
  const QByteArray tape(1 << 17, '\0');  // a leader or trailer of more than a read
  QTest::newRow("at capacity") << QByteArray("12345678") << QByteArray("12345678") << 0;
  QTest::newRow("one over") << QByteArray("123456789") << QByteArray("<refused>") << 0;
  QTest::newRow("NUL inside at capacity") << QByteArray("12345678\0" "9999", 13) << QByteArray("12345678") << 1;
  QTest::newRow("NUL early in a long file") << QByteArray("12\0", 3) + QByteArray(1 << 17, 'x') << QByteArray("12")
                                            << 1;
  // The literal is split because "\03" would be read as one octal escape, the character 3, and not
  // as a NUL followed by the digit. The length must be given too, since a QByteArray made from a
  // plain literal ends at its first NUL.
  QTest::newRow("NUL inside after CR LF") << QByteArray("1\r\n2\r\n\0" "3", 8) << QByteArray("1\r\n2\r\n") << 3;
  QTest::newRow("NUL first: a leader") << QByteArray("\0" "123", 4) << QByteArray("123") << 0;
  QTest::newRow("leader and trailer around a text at capacity")
      << tape + "12345678" + tape << QByteArray("12345678") << 0;
  QTest::newRow("leader, then one over") << tape + "123456789" << QByteArray("<refused>") << 0;
  QTest::newRow("NULs only") << tape << QByteArray() << 0;
}

void FileCommandsTest::read_skips_tape_ends_stops_at_nul_and_capacity() {
  QFETCH(QByteArray, file);
  QFETCH(QByteArray, text);
  QFETCH(int, cut_line);
  const QString path = folder_->file("prog.nc");
  write_file(path, file.toStdString());
  try {
    // Starts at a value no row expects, so the reader has to set 0 itself when nothing was cut.
    std::size_t cut = 99;
    const std::string got = ui::read_line_text_file(QFile::encodeName(path).toStdString(), 8, &cut);
    QCOMPARE(QByteArray::fromStdString(got), text);
    QCOMPARE(cut, std::size_t(cut_line));
  } catch (const ui::MemoCapacityError& e) {
    // Reached only when the reader throws: a row that expects text fails here, while a row that
    // expects a refusal but gets text fails in the comparison above.
    QCOMPARE(QByteArray("<refused>"), text);
    // The exception's text has no final full stop; the window's error box shows the same message
    // with one.
    QCOMPARE(QByteArray(e.what()), QByteArray("Text exceeds memo capacity"));
  }
}

// Opening a pipe for reading normally waits until someone opens it for writing. A reader that did
// so would hang here before the time check is reached, so the open must not block, and a pipe
// without a writer counts as an empty file.
void FileCommandsTest::read_of_a_pipe_nobody_writes_to_returns_at_once() {
  const QByteArray pipe = QFile::encodeName(folder_->file("pipe.nc"));
  QCOMPARE(::mkfifo(pipe.constData(), 0600), 0);
  QElapsedTimer timer;
  timer.start();
  QCOMPARE(ui::read_line_text_file(pipe.toStdString(), 8), std::string());
  QVERIFY(timer.elapsed() < 5000);
}

void FileCommandsTest::open_dialog_starts_at_last_file_then_stored_folder() {
  store_settings();
  QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("nc")));
  const QString folder = folder_->path() + QStringLiteral("/nc/");
  write_file(folder + QStringLiteral("one.nc"), "X1\r\n");
  auto form = start();
  files_.typed = {folder + QStringLiteral("one.nc")};
  form->N2->trigger();
  // The single queued name was used up by the first open, so this dialog is cancelled. It is still
  // recorded in files_.shown, which is how its starting place can be checked.
  form->N2->trigger();  // nothing typed: cancelled, nothing changes
  QCOMPARE(files_.shown.size(), std::size_t(2));
  QCOMPARE(files_.shown[0].folder, folder_->path());  // no name yet: the working folder
  QCOMPARE(files_.shown[1].start, folder + QStringLiteral("one.nc"));
  QCOMPARE(files_.shown[1].folder, folder_->path() + QStringLiteral("/nc"));
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("X1\n"));
  QVERIFY(boxes_.errors.empty());

  // After a restart: the stored folder with "programm".
  form.reset();
  // Together with the new window this acts as a restart: the store must be opened again from the
  // file, so the folder found below was really saved and not just remembered in memory.
  settings::reset_settings_store();
  form = start();
  QCOMPARE(form->OpenDialog1.FileName, folder + QStringLiteral("programm"));
  form->N2->trigger();
  QCOMPARE(files_.shown.at(2).start, folder + QStringLiteral("programm"));
  QCOMPARE(files_.shown[2].folder, folder_->path() + QStringLiteral("/nc"));

  // A stored folder that has gone: the working folder, with the name.
  form->OpenDialog1.FileName = folder_->path() + QStringLiteral("/gone/programm");
  form->N2->trigger();
  // at() throws if the dialog was not shown, where [] would read past the end; the lines that
  // follow can then use [].
  QCOMPARE(files_.shown.at(3).folder, folder_->path());
  QCOMPARE(files_.shown[3].start, folder_->path() + QStringLiteral("/programm"));
}

void FileCommandsTest::save_writes_the_result_pane_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("written");
  QTest::newRow("no extension") << QStringLiteral("result") << QStringLiteral("result.txt");
  QTest::newRow("own extension") << QStringLiteral("result.nc") << QStringLiteral("result.nc");
}

void FileCommandsTest::save_writes_the_result_pane() {
  QFETCH(QString, typed);
  QFETCH(QString, written);
  auto form = start();
  // The pane has LF, an empty first line and a letter outside ASCII. The file must have CR LF,
  // keep the empty line and hold Ж as one code-page byte.
  form->Memo2->setPlainText(QStringLiteral("\nX0,001 \nЖ1.5\n"));
  files_.typed = {folder_->file("") + typed};
  form->save->trigger();
  QVERIFY(boxes_.errors.empty());
  QVERIFY(questions_.asked.empty());  // a new file: no question
  QCOMPARE(read_file(folder_->file("") + written), QByteArray::fromStdString(cp("\r\nX0,001 \r\nЖ1.5\r\n")));

  QCOMPARE(files_.shown.size(), std::size_t(1));
  QCOMPARE(files_.shown[0].mode, QFileDialog::AcceptSave);
  QCOMPARE(files_.shown[0].default_suffix, QStringLiteral("txt"));
  // The window asks its own overwrite question. Without this option Qt's dialog would ask as well,
  // in a modal box that nothing here answers.
  QVERIFY(files_.shown[0].options.testFlag(QFileDialog::DontConfirmOverwrite));
  QVERIFY(files_.shown[0].options.testFlag(QFileDialog::DontUseNativeDialog));
  // The next Save starts at the name chosen.
  form->save->trigger();
  QCOMPARE(files_.shown.at(1).start, folder_->file("") + written);
}

void FileCommandsTest::overwrite_question_no_keeps_file_yes_replaces_it() {
  const QString path = folder_->file("result.txt");
  write_file(path, "old");
  QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
  // Read back rather than compared with the flags set above, because Qt also reports the current
  // user's rights, which were not among them.
  const QFile::Permissions permissions = QFile::permissions(path);
  auto form = start();
  form->Memo2->setPlainText(QStringLiteral("X1 \n"));
  // The second name lacks its extension, so the question can name result.txt only if the check for
  // an existing file comes after ".txt" is added. Checked earlier, "result" would look like a new
  // file and result.txt would be replaced without a question.
  files_.typed = {path, QStringLiteral("result")};  // the second without its extension
  questions_.answer = false;
  form->save->trigger();
  QCOMPARE(questions_.asked.size(), std::size_t(1));
  QCOMPARE(questions_.asked[0].caption, QStringLiteral("Сохранение файла"));
  QCOMPARE(questions_.asked[0].text,
           QStringLiteral("Файл с таким именем уже есть. Всё равно перезаписать?  -  ") + path);
  QCOMPARE(read_file(path), QByteArray("old"));

  questions_.answer = true;
  form->save->trigger();
  QCOMPARE(questions_.asked.size(), std::size_t(2));
  QCOMPARE(questions_.asked[1].text,
           QStringLiteral("Файл с таким именем уже есть. Всё равно перезаписать?  -  ") + path);
  QCOMPARE(read_file(path), QByteArray("X1 \r\n"));
  QCOMPARE(QFile::permissions(path), permissions);
  QVERIFY(boxes_.errors.empty());
}

void FileCommandsTest::save_into_missing_folder_shows_error() {
  auto form = start();
  const QString path = folder_->file("gone/result.txt");
  files_.typed = {path};
  form->save->trigger();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, file_error("Cannot create file", path, ENOENT));
  QVERIFY(!QFile::exists(path));
}

void FileCommandsTest::failed_save_keeps_the_old_file() {
  const QString path = folder_->file("result.txt");
  write_file(path, "old");
  // An immutable file can be neither written nor replaced by a rename, even by root, for whom
  // plain permission bits would be no obstacle.
  const support::Immutable locked(native(path));
  if (!locked.ok()) QSKIP("chattr +i is not available (needs root and a file system that supports it)");
  auto form = start();
  form->Memo2->setPlainText(QStringLiteral("X1 \n"));
  files_.typed = {path};
  questions_.answer = true;
  form->save->trigger();
  QCOMPARE(questions_.asked.size(), std::size_t(1));
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  // The system's reason after the path is left open and must only be present. The path is escaped
  // because characters such as the dot have a meaning of their own in a pattern.
  const QRegularExpression message(
      QStringLiteral("^Cannot create file \"%1\"\\. .+\\.$").arg(QRegularExpression::escape(path)));
  QVERIFY2(message.match(boxes_.errors[0].text).hasMatch(), qPrintable(boxes_.errors[0].text));
  QCOMPARE(read_file(path), QByteArray("old"));
  // No temporary file is left beside it.
  QCOMPARE(QDir(folder_->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
           (QStringList{QStringLiteral("result.txt"), QStringLiteral("setting.ini"), QStringLiteral("temp.txt")}));
}

void FileCommandsTest::word_on_demand_does_not_count() {
  // Word after a conversion is switched off and the counter starts at 5, so the start seen below
  // comes from the command itself, and a counter still at 5 shows that only conversions are
  // counted.
  store_settings("[after conw]\nword=0\n[Hemly]\nчисло запусков=5\n");
  auto form = start();
  form->Memo2->setPlainText(QStringLiteral("\nX0,001 \n"));
  form->NinWord->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(word_.starts, 1);
  QCOMPARE(word_.last_file, folder_->file("temp.txt"));
  QCOMPARE(word_.last_dir, folder_->path() + u'/');
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray("\r\nX0,001 \r\n"));
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), 5);

  // The work file cannot be written: no Word.
  QVERIFY(QFile::remove(folder_->file("temp.txt")));
  QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("temp.txt")));
  form->NinWord->trigger();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QVERIFY2(boxes_.errors[0].text.startsWith(QStringLiteral("Cannot create file \"%1\". ").arg(folder_->file("temp.txt"))),
           qPrintable(boxes_.errors[0].text));
  // Still 1 from the first call: the work file is written before Word starts, and a failed write
  // ends the command.
  QCOMPARE(word_.starts, 1);
}

void FileCommandsTest::source_double_click_data() {
  QTest::addColumn<bool>("konv");
  QTest::addColumn<bool>("avto");
  QTest::addColumn<bool>("word");
  QTest::addColumn<int>("runs");
  // The konv and avto steps each do one run. The avto step starts Word whatever the word flag
  // says, the konv step only when that flag is set: konv and avto give 2 runs and 1 start, and
  // with word as well 2 starts. The word flag alone does nothing.
  QTest::addColumn<int>("starts");
  QTest::newRow("none") << false << false << false << 0 << 0;
  QTest::newRow("word alone") << false << false << true << 0 << 0;
  QTest::newRow("konv") << true << false << false << 1 << 0;
  QTest::newRow("konv word") << true << false << true << 1 << 1;
  QTest::newRow("avto") << false << true << false << 1 << 1;
  QTest::newRow("avto word") << false << true << true << 1 << 1;
  QTest::newRow("konv avto") << true << true << false << 2 << 1;
  QTest::newRow("konv avto word") << true << true << true << 2 << 2;
}

void FileCommandsTest::source_double_click() {
  QFETCH(bool, konv);
  QFETCH(bool, avto);
  QFETCH(bool, word);
  QFETCH(int, runs);
  QFETCH(int, starts);
  store_settings(std::string("[after conw]\nkonv=") + (konv ? "1" : "0") + "\navto=" + (avto ? "1" : "0") +
                 "\nword=" + (word ? "1" : "0") + "\n");
  auto form = start();
  form->Memo1->setPlainText(QStringLiteral("N1 X5"));
  QApplication::clipboard()->setText(QStringLiteral("X1000\nY2000"));
  double_click(form->Memo1);
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("X1000\nY2000"));
  QVERIFY(!form->Memo1->textCursor().hasSelection());  // the click selected no word
  // The pane starts with an empty line even when nothing has run, and each run adds its result at
  // the end. Two runs give "\nX1 \nY2 \nX1 \nY2 \n".
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\n") + QStringLiteral("X1 \nY2 \n").repeated(runs));
  QCOMPARE(read_file(folder_->file("temp.txt")),
           runs == 0 ? QByteArray() : QByteArray("\r\n") + QByteArray("X1 \r\nY2 \r\n").repeated(runs));
  QCOMPARE(word_.starts, starts);
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), runs);
}

void FileCommandsTest::source_double_click_error_ends_the_command() {
  store_settings("[after conw]\nkonv=1\navto=1\nword=0\n");
  auto form = start();
  write_file(folder_->file("temp.txt"), "old");
  // X1 is converted, "Y-" has no number and fails, and Z3 is never reached. Both flags are set, so
  // if the command went on after the error, the avto step would fail on the same line and give a
  // second box.
  QApplication::clipboard()->setText(QStringLiteral("X1\nY-\nZ3"));
  double_click(form->Memo1);
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("'-' is not a valid floating point value."));
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\nX0,001 \n"));  // one run, cut at its error
  QCOMPARE(word_.starts, 0);
  // The work file is written only after a complete run, so its former content stays, and the run
  // is not counted.
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray("old"));
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), 0);
}

void FileCommandsTest::source_double_click_pastes_as_the_pane_does() {
  store_settings();
  auto form = start();
  // Pasted text keeps its full stops; the typing rule is for typed characters.
  QApplication::clipboard()->setText(QStringLiteral("G1 X3.5"));
  double_click(form->Memo1);
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("G1 X3.5"));

  // No text on the clipboard: the pane ends empty, the runs still take place.
  folder_->ini().WriteFlag(names::kAfterConw, names::kKonv, true);
  folder_->ini().WriteFlag(names::kAfterConw, names::kAvto, true);
  QApplication::clipboard()->clear();
  double_click(form->Memo1);
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->Memo1->toPlainText(), QString());
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\n"));
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray("\r\n"));
  QCOMPARE(word_.starts, 1);
  // Both steps ran on the empty text and were counted, though they added no lines to the result.
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), 2);
}

void FileCommandsTest::result_double_click_copies_all_and_keeps_it_selected() {
  auto form = start();
  // Holds a no-break space because toPlainText() would turn it into an ordinary one; the copy must
  // keep the pane's characters exactly.
  const QString text = QStringLiteral("\nX0,001 Ж\u00a0\nY2 \n");
  form->Memo2->setPlainText(text);
  double_click(form->Memo2);
  const QMimeData* copied = QApplication::clipboard()->mimeData();
  QVERIFY(copied != nullptr);
  QCOMPARE(copied->formats(), QStringList{QStringLiteral("text/plain")});
  QCOMPARE(copied->text(), text);
  const QTextCursor cursor = form->Memo2->textCursor();
  QCOMPARE(cursor.selectionStart(), 0);
  // characterCount() includes the document's closing paragraph mark, which the cursor cannot pass.
  // The 15 characters here give a count of 16 and a selection end of 15.
  QCOMPARE(cursor.selectionEnd(), form->Memo2->document()->characterCount() - 1);

  // An empty pane copies nothing, as the pane's own copy does.
  form->Memo2->clear();
  double_click(form->Memo2);
  QCOMPARE(QApplication::clipboard()->text(), text);
  QVERIFY(boxes_.errors.empty());
}

void FileCommandsTest::settings_command_runs_dialog_and_reloads_directives() {
  store_settings();
  auto form = start();
  QCOMPARE(ui::ProgramDirectives.Directives, std::string("XYZIJKNGFS_"));
  int shown = 0;
  // Confirmed: the lists the user typed are the directive set at once.
  settings::set_settings_dialog_driver([&](TForm2& dialog) {
    // Counted because a failed check inside the lambda leaves only the lambda, and a driver that
    // was never called would check nothing. The counter is compared outside, after trigger() has
    // returned.
    ++shown;
    QCOMPARE(dialog.parentWidget(), form.get());
    dialog.Edit1->setText(QStringLiteral("XY"));
    dialog.Edit2->setText(QStringLiteral("GM"));
    dialog.Button1->click();
  });
  form->Setting->trigger();
  QCOMPARE(shown, 1);
  QCOMPARE(Form2, nullptr);
  // The set is the divisible letters, then the others, then "_". DelCount is the length of the
  // first part: XY gives 2.
  QCOMPARE(ui::ProgramDirectives.Directives, std::string("XYGM_"));
  QCOMPARE(ui::ProgramDirectives.DelCount, 2);

  // Closed without confirming: rebuilt from the file all the same, here
  // changed behind the dialog's back.
  settings::set_settings_dialog_driver([&](TForm2& dialog) {
    ++shown;
    // Only the divisible list is changed, so GM, saved by the first dialog, must still be in the
    // rebuilt set.
    folder_->ini().WriteText(names::kDivisible, names::kDelDirect, "Z");
    dialog.reject();
  });
  form->Setting->trigger();
  QCOMPARE(shown, 2);
  QCOMPARE(ui::ProgramDirectives.Directives, std::string("ZGM_"));

  // A failed write inside the dialog reaches the window's error box.
  settings::set_settings_dialog_driver([&](TForm2& dialog) {
    QVERIFY(QFile::remove(folder_->file("setting.ini")));
    // A directory under the settings file's name makes the dialog's write fail. It is put there
    // only once the dialog is open, so that opening it still finds a readable file.
    QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("setting.ini")));
    dialog.Button1->click();
  });
  QVERIFY(boxes_.errors.empty());
  form->Setting->trigger();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].caption, QStringLiteral("Project1"));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("Unable to write to ") + folder_->file("setting.ini") + u'.');
}

// The Q_OBJECT class is defined in this source file and not in a header, so the moc output has to
// be included here, after the class.
QTEST_MAIN(FileCommandsTest)
#include "file_commands_test.moc"
