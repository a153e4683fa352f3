// The Word start and what the window says when no program takes the work
// file: a box with the reason and the work file's path, from the menu, after
// a run and from the source pane's double click, once the command has done
// all it does; and the desktop's starter telling a program that started
// from none, from this program itself and from one that could not start.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include "Unit1.h"
#include "platform.h"
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;
using ui::WordStart;

namespace {

// The box's text for a work file that no program took, for each reason.
QString not_started(WordStart why, const QString& work_file) {
  const QString reason =
      why == WordStart::no_program
          ? QStringLiteral("не найдены ни LibreOffice Writer, ни другая программа для текстовых файлов.")
      : why == WordStart::only_this_one
          ? QStringLiteral("LibreOffice Writer не найден, а текстовые файлы в системе открывает эта же программа.")
          : QStringLiteral("программа для него не запустилась.");
  return QStringLiteral("Результат не открыт: ") + reason + QStringLiteral("\n\nОн записан в рабочий файл:\n") +
         work_file;
}

void write_script(const QString& path, const QByteArray& text) {
  QFile script(path);
  QVERIFY(script.open(QIODevice::WriteOnly));
  script.write(text);
  script.close();
  QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// How the window asks for Word.
enum class Command { Menu, Run, DoubleClick, DoubleClickTwice };

}  // namespace

class WordStartTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init() { QVERIFY(begin()); }
  void cleanup() { folder_.reset(); }

  void a_work_file_no_program_takes_is_told_data();
  void a_work_file_no_program_takes_is_told();
  void the_desktop_starter_tells_what_became_of_the_start();

 private:
  // A desktop of the test's own, set before anything asks GIO, which reads
  // the lists once: no applications but those below, the system's file
  // types, no LibreOffice on PATH.
  QTemporaryDir desktop_;
};

void WordStartTest::initTestCase() {
  QVERIFY(desktop_.isValid());
  const QDir at(desktop_.path());
  for (const char* dir : {"data/applications", "config", "share", "xdg", "bin"}) QVERIFY(at.mkpath(QString::fromLatin1(dir)));
  QVERIFY(QFile::link(QStringLiteral("/usr/share/mime"), at.filePath(QStringLiteral("share/mime"))));
  const QString viewer = at.filePath(QStringLiteral("viewer"));
  write_script(viewer, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.part\" && /bin/mv \"$0.part\" \"$0.got\"\n");
  auto entry = [&](const char* name, const QString& exec, const char* types) {
    write_file(at.filePath(QStringLiteral("data/applications/") + QString::fromLatin1(name)),
               "[Desktop Entry]\nType=Application\nName=" + std::string(name) + "\nExec=" + native(exec) +
                   " %f\nMimeType=" + types + "\n");
  };
  entry("com.example.umconv.desktop", viewer, "text/plain;");
  entry("viewer.desktop", viewer, "text/csv;");
  write_file(at.filePath(QStringLiteral("config/mimeapps.list")),
             "[Default Applications]\ntext/plain=com.example.umconv.desktop\ntext/csv=viewer.desktop\n");
  qputenv("XDG_DATA_HOME", QFile::encodeName(at.filePath(QStringLiteral("data"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(at.filePath(QStringLiteral("config"))));
  qputenv("XDG_DATA_DIRS", QFile::encodeName(at.filePath(QStringLiteral("share"))));
  qputenv("XDG_CONFIG_DIRS", QFile::encodeName(at.filePath(QStringLiteral("xdg"))));
  qputenv("PATH", QFile::encodeName(at.filePath(QStringLiteral("bin"))));
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.umconv"));
}

void WordStartTest::a_work_file_no_program_takes_is_told_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<int>("outcome");
  QTest::addColumn<int>("starts");
  QTest::addColumn<int>("runs");
  const std::pair<const char*, Command> commands[] = {{"Результат в Word", Command::Menu},
                                                      {"run with word set", Command::Run},
                                                      {"double click, avto", Command::DoubleClick},
                                                      {"double click converting twice, word set", Command::DoubleClickTwice}};
  const std::pair<const char*, WordStart> outcomes[] = {{"started", WordStart::started},
                                                        {"no program", WordStart::no_program},
                                                        {"only this one", WordStart::only_this_one},
                                                        {"failed", WordStart::failed}};
  for (const auto& [command, c] : commands)
    for (const auto& [outcome, o] : outcomes)
      QTest::addRow("%s, %s", command, outcome)
          << static_cast<int>(c) << static_cast<int>(o) << (c == Command::DoubleClickTwice ? 2 : 1)
          << (c == Command::Menu ? 0 : c == Command::DoubleClickTwice ? 2 : 1);
}

// Whatever came of the start, the command does all it does (the work file,
// the counter, a second run); then, when no program took the work file, one
// warning box says why and where the file is, however often it was asked.
void WordStartTest::a_work_file_no_program_takes_is_told() {
  QFETCH(int, command);
  QFETCH(int, outcome);
  QFETCH(int, starts);
  QFETCH(int, runs);
  const auto c = static_cast<Command>(command);
  const char* after = c == Command::Menu || c == Command::Run ? "word=1\n"
                      : c == Command::DoubleClick         ? "avto=1\nword=0\n"
                                                          : "konv=1\navto=1\nword=1\n";
  store_settings(std::string("[after conw]\n") + after + "[Hemly]\nчисло запусков=5\n");
  word_.outcome = static_cast<WordStart>(outcome);
  auto form = start();
  if (c == Command::Menu) {
    form->Memo2->setPlainText(QStringLiteral("\nX0,001 \n"));
    form->NinWord->trigger();
  } else if (c == Command::Run) {
    form->Memo1->setPlainText(QStringLiteral("X1"));
    form->N8->trigger();
  } else {
    QApplication::clipboard()->setText(QStringLiteral("X1"));
    QTest::mouseDClick(form->Memo1->viewport(), Qt::LeftButton, {}, QPoint(20, 8));
  }
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(word_.starts, starts);
  QCOMPARE(read_file(folder_->file("temp.txt")), QByteArray("\r\n") + QByteArray("X0,001 \r\n").repeated(std::max(runs, 1)));
  QCOMPARE(folder_->ini().ReadNumber(names::kHemly, names::kRunCount, 0), 5 + runs);
  if (word_.outcome == WordStart::started) {
    QCOMPARE(warnings_of(boxes_), QStringList());
  } else {
    QCOMPARE(warnings_of(boxes_),
             QStringList{QStringLiteral("Project1|") + not_started(word_.outcome, folder_->file("temp.txt"))});
  }
}

// The desktop's starter: LibreOffice Writer when it is on PATH, and a
// Writer that cannot start is a failed start; otherwise the desktop's
// program for the file's type, started on it, none for a type no program
// takes, and never this program itself.
void WordStartTest::the_desktop_starter_tells_what_became_of_the_start() {
  ui::WordStarter& word = *ui::desktop_platform().word;
  const QDir at(desktop_.path());
  auto file = [&](const char* name, const std::string& bytes) {
    const QString path = folder_->file(name);
    write_file(path, bytes);
    return path;
  };
  const QString text = file("temp.txt", "N10 X1,5\r\n");
  const QString table = file("temp.csv", "X;Y\r\n1;2\r\n");
  const QString data = file("temp.dat", std::string("\x00\x01\x02\xff\xfe", 5));
  const QString got = at.filePath(QStringLiteral("viewer.got"));

  QCOMPARE(word.start_word(text, folder_->path()), WordStart::only_this_one);
  QCOMPARE(word.start_word(data, folder_->path()), WordStart::no_program);
  QVERIFY(!QFile::exists(got));  // nothing started
  QCOMPARE(word.start_word(table, folder_->path()), WordStart::started);
  for (int waited = 0; !QFile::exists(got) && waited < 10000; waited += 20) QTest::qWait(20);
  QCOMPARE(read_file(got), QFile::encodeName(table) + '\n');

  const QString writer = at.filePath(QStringLiteral("bin/libreoffice"));
  write_script(writer, "#!/nonexistent/sh\n");
  QCOMPARE(word.start_word(text, folder_->path()), WordStart::failed);
  QVERIFY(QFile::remove(writer));
}

QTEST_MAIN(WordStartTest)
#include "word_start_test.moc"
