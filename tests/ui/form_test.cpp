// The main window on the offscreen platform, in a temporary program folder:
// start-up, both conversion runs and their hand-off, and the window's own
// commands. Message boxes, the font dialog and the Word start are replaced
// by recorders, so no test waits on a modal window.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>

#include "Unit1.h"
#include "engine/codepage.h"
#include "engine/number_text.h"
#include "platform.h"
#include "program.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "pane_text.h"
#include "window_test_support.h"

namespace names = settings::names;

using namespace window_test;

namespace {

// Types ASCII characters into a window: each key goes to its focused control.
void type_keys(QWindow* window, const char* keys) {
  // The key goes to the native window, not to a pane, so it passes through the window's own key
  // handling first, as a real key press does. Tests that rely on where the text lands must show
  // and activate the window before typing.
  for (const char* k = keys; *k != '\0'; ++k) QTest::keyClick(window, *k);
}

}  // namespace

// Drives a real main window through its buttons, menu actions and keys, then checks the panes, the
// two files in the temporary program folder and the recorders. Qt Test calls init() before and
// cleanup() after each test function and each data row, so rows share no folder. The usual order
// in a test is store_settings(), then start(), then the commands, because stored settings are read
// at start-up. A slot ending in _data supplies the rows for the slot of the same name.
class FormTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void startup_in_the_program_folder();
  void startup_from_another_folder();
  void startup_applies_stored_font_folder_and_directives_data();
  void startup_applies_stored_font_folder_and_directives();
  void startup_error_ends_startup_and_window_opens();
  void startup_write_error_keeps_design_state();
  void window_layout_and_focus();

  void both_runs_append_and_write_the_work_file();
  void error_on_third_line_keeps_two_results_and_skips_hand_off();
  void work_file_error_skips_word_and_counter();
  void work_file_is_the_result_pane_as_it_stands();
  void usage_counter_data();
  void usage_counter();
  void word_flag_decides_the_start();
  void clear_then_convert_lands_on_first_line();
  void line_read_is_cut_at_4096_characters();
  void decimal_mark_follows_locale_change();
  void point_mark_keeps_micrometre_fractions();
  void comma_mark_reads_programs_written_with_points();

  void full_stop_rule_for_typed_characters_only();
  void f1_with_any_modifier_shows_the_author_line();
  void error_box_text_and_caption_data();
  void error_box_text_and_caption();
  void title_from_file_name_data();
  void title_from_file_name();
  void font_command_sets_both_panes_and_stores_face_and_size();
  void cancelled_font_dialog_changes_nothing();
  void stay_on_top_toggles();

 private:
  QString program_file(const char* name) const { return folder_->file(name); }
  // Gives the test a store object of its own, apart from the one the window opened at start-up, so
  // a check reads what reached the settings file and not what the window remembers.
  settings::SettingsStore ini() const { return folder_->ini(); }
};

// When begin() returns false the QVERIFY fails, and Qt Test then skips the test function instead
// of running it without its folder.
void FormTest::init() { QVERIFY(begin()); }

// The window is a local of the test function, so it has been destroyed by the time the folder is
// given up here.
void FormTest::cleanup() { folder_.reset(); }

// The first start, with no settings stored beforehand: start-up itself must create the empty work
// file, the check mark and both letter sections.
void FormTest::startup_in_the_program_folder() {
  auto form = start();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray());
  const settings::SettingsStore store = ini();
  QCOMPARE(store.ReadNumber(names::kHemly, names::kChek, 0), 1);
  QVERIFY(store.HasSection(names::kDivisible));
  QVERIFY(store.HasSection(names::kNonDivisible));
  // The default "absent" tells a missing key from one stored with an empty value, which is what
  // start-up has to write.
  QCOMPARE(store.ReadText(names::kDivisible, names::kDelDirect, "absent"), std::string());
  QCOMPARE(store.ReadText(names::kNonDivisible, names::kBukDirect, "absent"), std::string());
  // The directive string is the divisible letters, then the non-divisible ones, then "_". With
  // both lists empty just the "_" remains and both counts are 0.
  QCOMPARE(ui::ProgramDirectives.Directives, std::string("_"));
  QCOMPARE(ui::ProgramDirectives.DelCount, 0);
  QCOMPARE(ui::ProgramDirectives.BukCount, 0);
  for (QPlainTextEdit* pane : {form->Memo1, form->Memo2}) {
    QCOMPARE(pane->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(pane->font().pointSize(), 8);
    // family() returns the name that was asked for, even when no such face is installed. QFontInfo
    // describes the face really used, so the fixed pitch is checked there.
    QVERIFY2(QFontInfo(pane->font()).fixedPitch(), "\"Courier New\" should resolve to a fixed-width face");
    // One line break makes an empty first line with the caret before it. Results are appended
    // after it, which is why later tests expect a leading "\n" unless they clear the panes first.
    QCOMPARE(pane->toPlainText(), QStringLiteral("\n"));
    QCOMPARE(pane->textCursor().position(), 0);
  }
  QCOMPARE(form->OpenDialog1.FileName, QString());
}

// With another current folder, start-up's relative file names land there, the program's settings
// are not opened and the directive string stays empty, without even the "_" of an opened store.
// The font is then the design one.
void FormTest::startup_from_another_folder() {
  QTemporaryDir work;
  QVERIFY(QDir::setCurrent(work.path()));
  auto form = start();
  QVERIFY(boxes_.errors.empty());
  QVERIFY(QFile::exists(work.filePath("temp.txt")));
  QVERIFY(QFile::exists(work.filePath("setting.ini")));
  QVERIFY(!QFile::exists(program_file("setting.ini")));
  QCOMPARE(settings::opened_settings_store(), nullptr);
  QCOMPARE(ui::ProgramDirectives.Directives, std::string());
  QCOMPARE(form->Memo1->font().family(), QStringLiteral("Courier New"));
  QCOMPARE(form->Memo1->font().pointSize(), 8);
  QCOMPARE(form->OpenDialog1.FileName, QString());

  // A run then counts in a settings file next to the program.
  form->SpeedButton2->click();
  QVERIFY(boxes_.errors.empty());
  // The hand-off after a run builds its paths from the program folder, so the counter and the work
  // file appear there although start-up used the current folder. The source pane's empty line
  // gives no result line, and the file holds just the result pane's own first break.
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 0), 1);
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("\r\n"));
}

// Rows of extra settings text with the face, size and file name expected from it. A missing or
// empty name falls back to Courier New, and a size of 0 to 8.
void FormTest::startup_applies_stored_font_folder_and_directives_data() {
  QTest::addColumn<QByteArray>("extra");  // UTF-8, stored as code-page bytes
  QTest::addColumn<QString>("face");
  QTest::addColumn<int>("size");
  QTest::addColumn<QString>("open_name");
  QTest::newRow("nothing stored") << QByteArray() << QStringLiteral("Courier New") << 8 << QString();
  QTest::newRow("size only") << QByteArray("[Font]\nsize=12\n") << QStringLiteral("Courier New") << 12 << QString();
  QTest::newRow("empty name") << QByteArray("[Font]\nname=\nsize=12\n") << QStringLiteral("Courier New") << 12
                              << QString();
  QTest::newRow("name and size") << QByteArray("[Font]\nname=Liberation Serif\nsize=14\n")
                                 << QStringLiteral("Liberation Serif") << 14 << QString();
  QTest::newRow("size Qt cannot take") << QByteArray("[Font]\nsize=0\n") << QStringLiteral("Courier New") << 8
                                       << QString();
  // The stored folder is put in front of the fixed name "programm". The section alone is enough to
  // set that name: without "path" the folder is empty and "programm" stands by itself, while
  // without the section, as in the first row, the name stays empty.
  QTest::newRow("folder") << QByteArray("[File]\npath=/data/программы/\n") << QStringLiteral("Courier New") << 8
                          << QStringLiteral("/data/программы/programm");
  QTest::newRow("section File without path") << QByteArray("[File]\nother=1\n") << QStringLiteral("Courier New")
                                              << 8 << QStringLiteral("programm");
}

// The extra text goes in along with the letter lists XYZIJK and NGFS, so each row also checks that
// the string is "XYZIJKNGFS_" and that its first 6 letters are the divisible ones.
void FormTest::startup_applies_stored_font_folder_and_directives() {
  QFETCH(QByteArray, extra);
  QFETCH(QString, face);
  QFETCH(int, size);
  QFETCH(QString, open_name);
  store_settings(extra.toStdString());
  auto form = start();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(ui::ProgramDirectives.Directives, std::string("XYZIJKNGFS_"));
  QCOMPARE(ui::ProgramDirectives.DelCount, 6);
  for (QPlainTextEdit* pane : {form->Memo1, form->Memo2}) {
    QCOMPARE(pane->font().family(), face);
    QCOMPARE(pane->font().pointSize(), size);
    QVERIFY(!pane->font().bold());
  }
  QCOMPARE(form->OpenDialog1.FileName, open_name);
}

// The work file is the first thing start-up needs. When it cannot be created, one error box
// appears and the rest is skipped: no store is opened, and the stored size 12 is not applied, so
// the font stays at 8. The window must still open.
void FormTest::startup_error_ends_startup_and_window_opens() {
  // A working folder that has gone: "temp.txt" cannot be created in it.
  QTemporaryDir gone;
  // The folder has to become the current one before it is removed, because changing into a folder
  // that no longer exists would fail.
  QVERIFY(QDir::setCurrent(gone.path()));
  QVERIFY(gone.remove());
  store_settings("[Font]\nsize=12\n");
  auto form = start();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].caption, QStringLiteral("Project1"));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("File not found."));
  QCOMPARE(settings::opened_settings_store(), nullptr);
  QCOMPARE(ui::ProgramDirectives.Directives, std::string());
  QCOMPARE(form->Memo1->font().pointSize(), 8);
  show_and_activate(*form);
  QVERIFY(form->isVisible());
}

// The settings file can be read but not written, so start-up gets one step further than with a
// missing folder: the store opens, then the first write fails. The stored letters, size 12 and
// folder must all stay unapplied.
void FormTest::startup_write_error_keeps_design_state() {
  store_settings("[Font]\nsize=12\n[File]\npath=/data/\n");
  // The lock comes after store_settings(), which has to write the file, and before start(), whose
  // write must fail.
  const support::Immutable locked(native(program_file("setting.ini")));
  if (!locked.ok()) QSKIP("chattr +i is not available (needs root and a file system that supports it)");
  auto form = start();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text,
           QStringLiteral("Unable to write to ") + program_file("setting.ini") + u'.');
  // The store is open, but nothing after the failed write ran.
  QVERIFY(settings::opened_settings_store() != nullptr);
  QCOMPARE(ui::ProgramDirectives.Directives, std::string());
  QCOMPARE(form->Memo1->font().pointSize(), 8);
  QCOMPARE(form->OpenDialog1.FileName, QString());
}

void FormTest::window_layout_and_focus() {
  auto form = start();
  show_and_activate(*form);
  QCOMPARE(form->windowTitle(), QStringLiteral("Для Ортвил. "));
  QVERIFY(!form->windowIcon().availableSizes().isEmpty());  // drawn from the resource
  const std::vector<std::pair<QPushButton*, QString>> buttons = {
      {form->SpeedButton2, QStringLiteral("Перевод в мм")},
      {form->SpeedButton3, QStringLiteral("Перевод в мкм")},
      {form->SpeedButton1, QStringLiteral("Очистить")},
      {form->SpeedButton4, QStringLiteral("Поверх всех")}};
  // Starting below 0 lets a first button at x = 0 pass the strict comparison in the loop.
  int left = -1;
  for (const auto& [button, caption] : buttons) {
    QCOMPARE(button->text(), caption);
    QCOMPARE(button->size(), QSize(110, 22));
    QVERIFY(button->x() > left);  // left to right in this order
    left = button->x();
  }
  QVERIFY(form->SpeedButton4->isCheckable());
  QVERIFY(!form->SpeedButton4->isChecked());
  QCOMPARE(form->Memo1->toolTip(), QStringLiteral("двойной клик вставка из буфера"));
  QCOMPARE(form->Memo2->toolTip(), QStringLiteral("двойной клик копирует содержимое в буфер "));
  QCOMPARE(form->Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
  QCOMPARE(form->Memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(form->Memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(form->ToolBar1->height(), 29);
  QCOMPARE(form->StatusBar1->height(), 19);
  // The two panes share the window's width alike at the first start.
  QCOMPARE(form->Memo1->width(), (form->Splitter1->width() - 3) / 2);
  // The second pane takes what the first leaves, so an odd pixel goes to it: with a splitter 804
  // wide, 801 / 2 gives 400 for the first pane and 401 for the second.
  QCOMPARE(form->Memo2->width(), form->Splitter1->width() - 3 - form->Memo1->width());
  QCOMPARE(QApplication::focusWidget(), form->Memo1);
  // Two Tabs lead from the source pane to the result pane and back, so no button or other control
  // takes part in the Tab order.
  QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form->Memo2);
  QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form->Memo1);
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("\n"));  // Tab inserted nothing
}

// Runs to millimetres and then to micrometres without clearing in between, so the second run's
// lines must follow the first's in both the pane and the work file. The pane's text has "\n"
// breaks, the file "\r\n".
void FormTest::both_runs_append_and_write_the_work_file() {
  store_settings();
  auto form = start();
  // X12345 becomes X12,345, Y-500 becomes Y-0,5 and X-1 becomes X-0,001, while N and G values are
  // copied. The empty second line gives no result line at all, unlike "M3".
  form->Memo1->setPlainText(QStringLiteral("N10G01X12345Y-500\n\nM3\nN20X-1Y0\n"));
  form->SpeedButton2->click();
  // After start-up the result pane holds one empty line, so the first result
  // stands on its second line; "M3" gives an empty result line.
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\nN10 G01 X12,345 Y-0,5 \n\nN20 X-0,001 Y0 \n"));
  QCOMPARE(read_file(program_file("temp.txt")),
           QByteArray("\r\nN10 G01 X12,345 Y-0,5 \r\n\r\nN20 X-0,001 Y0 \r\n"));
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("N10G01X12345Y-500\n\nM3\nN20X-1Y0\n"));

  // To micrometres a line without a directive gives nothing, so "m3" leaves no empty line here.
  // The lower-case x is read as X and written in upper case, and the blanks between words
  // disappear.
  form->Memo1->setPlainText(QStringLiteral("X12,345 Y-0,5\nm3\nG1 x-0,001"));
  form->Nincpu->trigger();
  QCOMPARE(form->Memo2->toPlainText(),
           QStringLiteral("\nN10 G01 X12,345 Y-0,5 \n\nN20 X-0,001 Y0 \nX12345Y-500\nG1X-1\n"));
  QCOMPARE(read_file(program_file("temp.txt")),
           QByteArray("\r\nN10 G01 X12,345 Y-0,5 \r\n\r\nN20 X-0,001 Y0 \r\nX12345Y-500\r\nG1X-1\r\n"));
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 0), 2);

  // The menu item and the toolbar button run the same command.
  form->Memo1->setPlainText(QStringLiteral("Ж1000"));
  form->N8->trigger();
  form->SpeedButton3->click();
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 0), 4);
}

// A line that fails ends the run: results before it stay in the pane, nothing of the failing line
// is kept, not even its valid X10, and Y4 and Y5 are not reached. The work file, the counter and
// the Word start are all left out.
void FormTest::error_on_third_line_keeps_two_results_and_skips_hand_off() {
  store_settings("[after conw]\nword=1\n[Hemly]\nчисло запусков=7\n");
  auto form = start();
  // Written after start(), because start-up leaves the work file empty. The text "old" then shows
  // whether the failed run touched it.
  write_file(program_file("temp.txt"), "old");
  form->Memo1->setPlainText(QStringLiteral("X1\nY2\nN5 X10 Y-\nY4\nY5\n"));
  form->SpeedButton2->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\nX0,001 \nY0,002 \n"));
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].caption, QStringLiteral("Project1"));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("'-' is not a valid floating point value."));
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("old"));
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 0), 7);
  QCOMPARE(word_.starts, 0);

  // The window goes on: the next command works.
  form->Memo1->setPlainText(QStringLiteral("X1,5"));
  // The new result follows the two kept from the failed run, and the counter goes from 7 to 8, so
  // just the completed run counts.
  form->SpeedButton3->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\nX0,001 \nY0,002 \nX1500\n"));
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 0), 8);
}

// The work file holds the result pane as it stands: its runs' lines and
// whatever was typed into it between them.
void FormTest::work_file_is_the_result_pane_as_it_stands() {
  store_settings();
  auto form = start();
  form->Memo1->setPlainText(QStringLiteral("X1000\nY2000"));
  form->SpeedButton2->click();
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("\r\nX1 \r\nY2 \r\n"));
  // A new cursor on a document stands at its beginning, so the typed word fills the empty first
  // line and pushes no result down.
  QTextCursor cursor(form->Memo2->document());
  cursor.insertText(QStringLiteral("Правка"));
  // This command writes the work file from the pane without converting anything, so the edit must
  // appear in the file while the result lines stay as they were.
  form->NinWord->trigger();
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("\xcf\xf0\xe0\xe2\xea\xe0\r\nX1 \r\nY2 \r\n"));
  form->SpeedButton2->click();
  // The second run appends to the edited pane, and the file is written from the whole pane. The
  // word comes out in the code page, one byte a letter.
  const QByteArray both("\xcf\xf0\xe0\xe2\xea\xe0\r\nX1 \r\nY2 \r\nX1 \r\nY2 \r\n");
  QCOMPARE(read_file(program_file("temp.txt")), both);
  QCOMPARE(QByteArray::fromStdString(ui::pane_text(*form->Memo2)), both);
  // Undone in the pane, gone from the next work file.
  form->Memo2->undo();
  form->NinWord->trigger();
  // How much a single undo takes back is not fixed here. The file is compared with whatever text
  // the pane then holds.
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray::fromStdString(ui::pane_text(*form->Memo2)));
  QVERIFY(boxes_.errors.empty());
}

// The conversion itself succeeds, so its lines stay in the pane. The work file comes first in the
// hand-off, and its failure must stop the Word start, although the flag is set, and leave the
// counter unwritten.
void FormTest::work_file_error_skips_word_and_counter() {
  store_settings("[after conw]\nword=1\n");
  auto form = start();
  // A folder where the work file should be: the file cannot be written.
  QVERIFY(QFile::remove(program_file("temp.txt")));
  QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("temp.txt")));
  form->Memo1->setPlainText(QStringLiteral("X1\nY2"));
  form->SpeedButton2->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\nX0,001 \nY0,002 \n"));
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  // The path is escaped because its dot would otherwise match any character. The reason after it
  // comes from the system, so any non-empty text ending in a full stop is accepted.
  const QRegularExpression message(
      QStringLiteral("^Cannot create file \"%1\"\\. .+\\.$")
          .arg(QRegularExpression::escape(program_file("temp.txt"))));
  QVERIFY2(message.match(boxes_.errors[0].text).hasMatch(), qPrintable(boxes_.errors[0].text));
  QCOMPARE(word_.starts, 0);
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 0), 0);
}

// A missing or unreadable count is taken as 0, so the run makes it 1. The largest int goes on to
// the smallest, written here as -2147483647 - 1 because 2147483648 does not fit an int literal.
void FormTest::usage_counter_data() {
  QTest::addColumn<QByteArray>("stored");  // the whole [Hemly] key line, or nothing
  QTest::addColumn<int>("after");
  QTest::newRow("absent") << QByteArray() << 1;
  QTest::newRow("41") << QByteArray("число запусков=41\n") << 42;
  QTest::newRow("unreadable") << QByteArray("число запусков=abc\n") << 1;
  QTest::newRow("wraps") << QByteArray("число запусков=2147483647\n") << int(-2147483647 - 1);
}

void FormTest::usage_counter() {
  QFETCH(QByteArray, stored);
  QFETCH(int, after);
  store_settings("[Hemly]\n" + stored.toStdString());
  auto form = start();
  form->Memo1->clear();  // an empty source pane still runs the hand-off in full
  form->SpeedButton2->click();
  QVERIFY(boxes_.errors.empty());
  // The default 12345 equals none of the expected values, so a counter that was not written cannot
  // pass by chance.
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 12345), after);
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("\r\n"));
}

// Covers the flag missing, on and off again in one window. The counter ends at 4 because a
// completed run counts whether or not Word is started.
void FormTest::word_flag_decides_the_start() {
  store_settings();
  auto form = start();
  form->Memo1->setPlainText(QStringLiteral("X1"));
  form->SpeedButton2->click();
  QCOMPARE(word_.starts, 0);  // "word" absent: no

  // The flag is read from the file at every run.
  settings::SettingsStore store = ini();
  // The change goes through the test's own store while the window is open, so a flag remembered
  // from start-up would fail the next check.
  store.WriteFlag(names::kAfterConw, names::kWord, true);
  form->SpeedButton2->click();
  QCOMPARE(word_.starts, 1);
  QCOMPARE(word_.last_file, program_file("temp.txt"));
  // The recorder must receive the program folder with its closing slash.
  QCOMPARE(word_.last_dir, folder_->path() + u'/');
  form->SpeedButton3->click();
  QCOMPARE(word_.starts, 2);

  store.WriteFlag(names::kAfterConw, names::kWord, false);
  form->SpeedButton2->click();
  QCOMPARE(word_.starts, 2);
  QCOMPARE(ini().ReadNumber(names::kHemly, names::kRunCount, 0), 4);
  QVERIFY(boxes_.errors.empty());
}

void FormTest::clear_then_convert_lands_on_first_line() {
  store_settings();
  auto form = start();
  // Clearing also removes the empty line that start-up left in the result pane, so the next result
  // has no "\n" before it.
  form->SpeedButton1->click();
  for (QPlainTextEdit* pane : {form->Memo1, form->Memo2}) {
    QCOMPARE(pane->toPlainText(), QString());
    // An empty Qt document still has one block, so 1 is the lowest count there can be.
    QCOMPARE(pane->blockCount(), 1);
  }
  // These keys go straight to the pane, so the window need not be shown or hold the focus.
  QTest::keyClicks(form->Memo1, QStringLiteral("X1000"));
  form->SpeedButton2->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("X1 \n"));
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("X1 \r\n"));

  // The menu item clears as well, and touches no file.
  form->N6->trigger();
  QCOMPARE(form->Memo2->toPlainText(), QString());
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("X1 \r\n"));
}

void FormTest::line_read_is_cut_at_4096_characters() {
  // The limit counts characters, not UTF-8 bytes: the Cyrillic letter takes two bytes there, so a
  // limit in bytes would end among the letters and no X would be read. Without a cut the result
  // would be X12,345.
  store_settings();
  auto form = start();
  form->SpeedButton1->click();
  // 4094 Cyrillic letters (no directives), then "X12345": only "X1" is read.
  form->Memo1->setPlainText(QString(4094, QChar(u'ж')) + QStringLiteral("X12345"));
  form->SpeedButton2->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("X0,001 \n"));
}

void FormTest::decimal_mark_follows_locale_change() {
  store_settings();
  auto form = start();
  form->SpeedButton1->click();
  // Replaces where the mark is read from. The window then has to read it again on the locale
  // event, and the run after that both reads and writes with the point.
  ui::set_decimal_mark_source([] { return '.'; });
  QEvent change(QEvent::LocaleChange);
  QCoreApplication::sendEvent(form.get(), &change);
  QCOMPARE(engine::DecimalMark, '.');
  form->Memo1->setPlainText(QStringLiteral("X12345"));
  form->SpeedButton2->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("X12.345 \n"));
}

void FormTest::point_mark_keeps_micrometre_fractions() {
  // A locale that writes numbers with a point, read as the program entry does.
  ui::set_decimal_mark_source([] { return '.'; });
  ui::read_decimal_mark();
  store_settings();
  auto form = start();
  form->SpeedButton1->click();
  // A value below a micrometre must survive: Z-0.0005 mm is -0.5 µm and is written with its
  // fraction, while X1.5 gives a plain 1500.
  form->Memo1->setPlainText(QStringLiteral("X1.5\nG0 X144 Y13.98 Z-0.0005"));
  form->SpeedButton3->click();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("X1500\nG0X144000Y13980Z-0.5\n"));
  QCOMPARE(read_file(program_file("temp.txt")), QByteArray("X1500\r\nG0X144000Y13980Z-0.5\r\n"));

  // A comma is read as the point too; a number with two points is rejected.
  form->SpeedButton1->click();
  // The first line shows that a comma is accepted while the mark is a point. The second stops the
  // run, and the message quotes the number as it was typed, comma included.
  form->Memo1->setPlainText(QStringLiteral("X1,5\nX1,5.5"));
  form->SpeedButton3->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("X1500\n"));
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("'1,5.5' is not a valid floating point value."));
}

void FormTest::comma_mark_reads_programs_written_with_points() {
  // A Russian desktop writes numbers with a comma; CAM programs with points.
  store_settings();
  auto form = start();
  // The two tests before this one switch the mark to a point, so the comma is confirmed first; the
  // expected texts below depend on it.
  QCOMPARE(engine::DecimalMark, ',');
  form->SpeedButton1->click();
  form->Memo1->setPlainText(QStringLiteral("G00 X4.1011 Y1.7552"));
  form->SpeedButton3->click();
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("G00X4101,1Y1755,2\n"));

  // A pasted program with points, copied fractions and comments, there and
  // back: every value to the micrometre, and nothing made from a comment.
  form->SpeedButton1->click();
  // Covers numbers with nothing before or after the point: X-.25 gives -250, Y.5 gives 500 and J1.
  // gives 1000. The "%" line and the line that is all comment give no result, and the X0 Y0 inside
  // the brackets must not turn up as directives.
  form->Memo1->setPlainText(QStringLiteral("%\n(POCKET 26 FINISH PASS)\nN10 G00 Z0.1575 (Go to X0 Y0 tool 3)\n"
                                           "N20 G01 X-.25 Y1.7552 F0.15\nN30 G02 X4.1011 Y.5 I-0.25 J1. ; arc\n"
                                           "N40 G43.4 Z-0.25\n"));
  form->SpeedButton3->click();
  // Converted values get the comma, but F0.15 and G43.4 belong to the non-divisible letters and
  // are copied as written, point included.
  const QString um = QStringLiteral("N10G00Z157,5\nN20G01X-250Y1755,2F0.15\nN30G02X4101,1Y500I-250J1000\nN40G43.4Z-250\n");
  QCOMPARE(form->Memo2->toPlainText(), um);
  form->SpeedButton1->click();
  form->Memo1->setPlainText(um);
  // Millimetres are written with at most three decimals, so the half micrometre of Z157,5 is lost
  // and it comes back as 0,157; in the same way Y1755,2 gives 1,755.
  form->SpeedButton2->click();
  QCOMPARE(form->Memo2->toPlainText(),
           QStringLiteral("N10 G00 Z0,157 \nN20 G01 X-0,25 Y1,755 F0.15 \nN30 G02 X4,101 Y0,5 I-0,25 J1 \n"
                          "N40 G43.4 Z-0,25 \n"));
  QVERIFY(boxes_.errors.empty());
}

// In the source pane a typed full stop becomes a comma, while pasted text keeps its points and the
// result pane takes a full stop unchanged.
void FormTest::full_stop_rule_for_typed_characters_only() {
  auto form = start();
  show_and_activate(*form);
  // Empties both panes, so the texts compared below are exactly what is typed or pasted.
  form->SpeedButton1->click();
  type_keys(form->windowHandle(), "3.5");
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("3,5"));
  // Characters an input method commits are typed characters too.
  QInputMethodEvent committed;
  committed.setCommitString(QStringLiteral(".7"));
  QCoreApplication::sendEvent(form->Memo1, &committed);
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("3,5,7"));

  form->Memo1->clear();
  QApplication::clipboard()->setText(QStringLiteral("3.5"));
  form->Memo1->paste();
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("3.5"));

  QTest::keyClick(form->windowHandle(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), form->Memo2);
  type_keys(form->windowHandle(), ".");
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("."));
}

// The key must work at window level, whichever pane has the focus and whatever modifier is held,
// and other keys must open no box.
void FormTest::f1_with_any_modifier_shows_the_author_line() {
  auto form = start();
  show_and_activate(*form);
  const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier, Qt::ShiftModifier,
                                             Qt::ControlModifier, Qt::AltModifier};
  std::size_t expected = 0;
  for (Qt::KeyboardModifiers m : modifiers) {
    QTest::keyClick(form->windowHandle(), Qt::Key_F1, m);
    // The count is raised before the comparison, so it runs from 1 to 4 and each press must add
    // exactly one box.
    QCOMPARE(boxes_.messages.size(), ++expected);
  }
  for (Qt::Key other : {Qt::Key_F2, Qt::Key_F12, Qt::Key_1}) QTest::keyClick(form->windowHandle(), other);
  QCOMPARE(boxes_.messages.size(), expected);

  // Also with the focus in the result pane.
  form->Memo2->setFocus();
  QTest::keyClick(form->windowHandle(), Qt::Key_F1);
  QCOMPARE(boxes_.messages.size(), expected + 1);

  for (const Box& box : boxes_.messages) {
    QCOMPARE(box.caption, QStringLiteral("Project1"));
    QCOMPARE(box.text, TForm1::author_line());
  }
  // A name with a full stop, three blanks, the address between double
  // asterisks, four blanks, "v1.1".
  QVERIFY(QRegularExpression(QStringLiteral("^[^\\s][^*]*[^\\s]\\. {3}\\*\\*[^*\\s]+@[^*\\s]+\\*\\* {4}v1\\.1$"))
              .match(TForm1::author_line())
              .hasMatch());
  QVERIFY(boxes_.errors.empty());
}

// The last character decides. A full stop is added after a letter, a digit, "?" or ":", and left
// out after ".", "!", ")", either quotation mark or a blank. An empty message stays empty.
void FormTest::error_box_text_and_caption_data() {
  QTest::addColumn<QByteArray>("message");  // UTF-8
  QTest::addColumn<QString>("shown");
  QTest::newRow("letter") << QByteArray("Floating point overflow") << QStringLiteral("Floating point overflow.");
  QTest::newRow("cyrillic letter") << QByteArray("Ошибка") << QStringLiteral("Ошибка.");
  QTest::newRow("digit") << QByteArray("I/O error 5") << QStringLiteral("I/O error 5.");
  QTest::newRow("question mark") << QByteArray("why?") << QStringLiteral("why?.");
  QTest::newRow("colon") << QByteArray("see:") << QStringLiteral("see:.");
  QTest::newRow("full stop") << QByteArray("Done.") << QStringLiteral("Done.");
  QTest::newRow("exclamation") << QByteArray("Done!") << QStringLiteral("Done!");
  QTest::newRow("parenthesis") << QByteArray("(x)") << QStringLiteral("(x)");
  QTest::newRow("quotation mark") << QByteArray("\"x\"") << QStringLiteral("\"x\"");
  QTest::newRow("apostrophe") << QByteArray("'x'") << QStringLiteral("'x'");
  QTest::newRow("blank") << QByteArray("x ") << QStringLiteral("x ");
  QTest::newRow("empty") << QByteArray() << QStringLiteral("");
}

void FormTest::error_box_text_and_caption() {
  QFETCH(QByteArray, message);
  QFETCH(QString, shown);
  // The rows are UTF-8, while error_text() takes code-page bytes, hence cp(). For the empty row
  // constData() points to an empty string, not null.
  QCOMPARE(ui::error_text(cp(message.constData())), shown);
}

// The folder is dropped, the name ends at its first dot and the letters after the first become
// lower case. "MY.TOOL.BIN" gives "My", and a small first letter is not raised.
void FormTest::title_from_file_name_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("program") << QStringLiteral("/opt/umconv/Project1") << QStringLiteral("Project1");
  QTest::newRow("upper case and extension") << QStringLiteral("/x/PROJECT1.EXE") << QStringLiteral("Project1");
  QTest::newRow("first dot ends it") << QStringLiteral("MY.TOOL.BIN") << QStringLiteral("My");
  QTest::newRow("first letter kept") << QStringLiteral("project1") << QStringLiteral("project1");
}

void FormTest::title_from_file_name() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(ui::title_from_file_name(path), title);
}

// Bold and the colour reach both panes but are not stored, so they last for the window's life,
// while face and size come back after a restart.
void FormTest::font_command_sets_both_panes_and_stores_face_and_size() {
  store_settings();
  auto form = start();
  QFont bold(QStringLiteral("Liberation Serif"), 14);
  bold.setBold(true);
  // Set before the command is triggered, because the recorder gives this answer at once in place
  // of a dialog.
  fonts_.answer = std::pair{bold, QColor(Qt::red)};
  form->N5->trigger();
  // The dialog starts at the pane's face and size, the rest its initial font's.
  QCOMPARE(fonts_.offered.size(), std::size_t(1));
  QCOMPARE(fonts_.offered[0].family(), QStringLiteral("Courier New"));
  QCOMPARE(fonts_.offered[0].pointSize(), 8);
  QVERIFY(!fonts_.offered[0].bold());
  for (QPlainTextEdit* pane : {form->Memo1, form->Memo2}) {
    QCOMPARE(pane->font().family(), QStringLiteral("Liberation Serif"));
    QCOMPARE(pane->font().pointSize(), 14);
    QVERIFY(pane->font().bold());
    QCOMPARE(pane->palette().color(QPalette::Text), QColor(Qt::red));
  }
  QCOMPARE(ini().ReadText(names::kFont, names::kFontName, ""), std::string("Liberation Serif"));
  QCOMPARE(ini().ReadNumber(names::kFont, names::kFontSize, 0), 14);

  // The next use keeps the style of the last choice.
  fonts_.answer.reset();
  // With no answer the dialog counts as cancelled, yet the font it was offered is still recorded,
  // and that is what is checked.
  form->N5->trigger();
  QVERIFY(fonts_.offered.at(1).bold());

  // After a restart: face and size, regular, in the window-text colour.
  form.reset();
  // The first window goes before the store is reset, and the second start then has to open the
  // settings file afresh, as a new run of the program would.
  settings::reset_settings_store();
  auto again = start();
  for (QPlainTextEdit* pane : {again->Memo1, again->Memo2}) {
    QCOMPARE(pane->font().family(), QStringLiteral("Liberation Serif"));
    QCOMPARE(pane->font().pointSize(), 14);
    QVERIFY(!pane->font().bold());
    QCOMPARE(pane->palette().color(QPalette::Text), QApplication::palette().color(QPalette::Text));
  }
  QVERIFY(boxes_.errors.empty());
}

void FormTest::cancelled_font_dialog_changes_nothing() {
  store_settings();
  auto form = start();
  // Taken after start(), because start-up writes to the settings file itself. Any later difference
  // would come from the cancelled command.
  const QByteArray before = read_file(program_file("setting.ini"));
  fonts_.answer.reset();
  form->N5->trigger();
  QCOMPARE(fonts_.offered.size(), std::size_t(1));
  QCOMPARE(read_file(program_file("setting.ini")), before);
  for (QPlainTextEdit* pane : {form->Memo1, form->Memo2}) {
    QCOMPARE(pane->font().family(), QStringLiteral("Courier New"));
    QCOMPARE(pane->font().pointSize(), 8);
  }
}

// In Qt, changing a window's flags hides it, so the visibility checks show that the command brings
// the window back both times.
void FormTest::stay_on_top_toggles() {
  auto form = start();
  show_and_activate(*form);
  form->SpeedButton4->click();
  QVERIFY(form->SpeedButton4->isChecked());
  QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(form->isVisible());
  form->SpeedButton4->click();
  QVERIFY(!form->SpeedButton4->isChecked());
  QVERIFY(!form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(form->isVisible());
  // The key preview survives the new native window.
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  // The handle is fetched again here, since one kept from before the toggles could belong to a
  // native window that has been replaced.
  QTest::keyClick(form->windowHandle(), Qt::Key_F1);
  QCOMPARE(boxes_.messages.size(), std::size_t(1));
}

QTEST_MAIN(FormTest)
#include "form_test.moc"
