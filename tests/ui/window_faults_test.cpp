// The window's own files under faults, and bad input through the window:
// the work file and a saved result on file systems that refuse them, a work
// file write killed midway, the settings file edited by hand while the window
// runs, binary, huge and many-line files, lines of thousands of digits, and
// file and folder names with spaces, quotes, line breaks and leading dashes,
// also in the Word start. Cases that need root (private mounts, the
// immutable attribute) skip without it.
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QStandardPaths>
#include <QTest>
#include <QTextDocument>

#include <cerrno>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "Unit1.h"
#include "window_pane.h"
#include "Unit2.h"
#include "engine/file_io.h"
#include "window_files.h"
#include "pane_text.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;

namespace {

QByteArray bytes_of(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }

// A file's previous content with every byte but NUL in it, so that any
// change shows.
QByteArray previous_content() {
  QByteArray bytes("previous result\r\nX0,001 \r\n");
  for (int c = 1; c < 256; ++c) bytes += static_cast<char>(c);
  return bytes + "\r\n";
}

// Everything in a folder, hidden files too, sorted.
QStringList listing(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A tmpfs of its own on dir, in the test's private mount namespace;
// unmounted when it goes.
class Tmpfs {
 public:
  Tmpfs(const QString& dir, const char* options) : dir_(native(dir)) {
    ok_ = ::mount("tmpfs", dir_.c_str(), "tmpfs", 0, options) == 0;
  }
  ~Tmpfs() {
    if (ok_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  Tmpfs(const Tmpfs&) = delete;
  Tmpfs& operator=(const Tmpfs&) = delete;
  bool ok() const { return ok_; }
  bool make_read_only() { return ::mount("tmpfs", dir_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  std::string dir_;
  bool ok_;
};

// Kilobytes of the process's resident memory: now (VmRSS) or its peak
// (VmHWM). -1 when unknown.
long memory_kb(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(field)) return line.mid(static_cast<qsizetype>(qstrlen(field))).trimmed().split(' ')[0].toLong();
  return -1;
}

// Restarts the peak that VmHWM shows; false when the kernel does not offer it.
bool reset_memory_peak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// What running a command cost: its time, and how far the resident memory
// rose above where it stood (-1 when the peak cannot be told).
struct Cost {
  qint64 ms;
  long grew_kb;
};
template <class Command>
Cost cost_of(Command&& command) {
  const bool peak_known = reset_memory_peak();
  const long before_kb = memory_kb("VmRSS:");
  QElapsedTimer timer;
  timer.start();
  command();
  const qint64 ms = timer.elapsed();
  const long peak_kb = memory_kb("VmHWM:");
  return {ms, peak_known && before_kb >= 0 && peak_kb >= 0 ? peak_kb - before_kb : -1};
}

}  // namespace

class WindowFaultsTest : public WindowTest {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void refused_write_keeps_the_previous_file_data();
  void refused_write_keeps_the_previous_file();
  void killed_work_file_write_leaves_old_or_new();
  void hand_edited_settings_are_read_by_the_next_run();

  void binary_file_survives_pane_and_work_file();
  void many_lines_in_bounded_time_data();
  void many_lines_in_bounded_time();
  void file_over_capacity_in_bounded_time_and_memory();
  void tape_ends_around_a_file_at_capacity_are_skipped();
  void hostile_source_lines_data();
  void hostile_source_lines();
  void odd_file_names_for_open_and_save_data();
  void odd_file_names_for_open_and_save();
  void word_start_from_a_folder_with_an_odd_name();

 private:
  // A folder of the temporary folder, made.
  QString make_folder(const QString& name) {
    const QString path = folder_->path() + u'/' + name;
    return QDir().mkpath(path) ? path : QString();
  }
  // The program lives in dir, which is also the working folder.
  void enter_program(const QString& dir) {
    program_ = dir;
    const std::string exe_dir = native(dir) + "/";
    settings::reset_settings_store();
    settings::set_exe_dir_source([exe_dir] { return exe_dir; });
    QVERIFY(QDir::setCurrent(dir));
  }
  QString in_program(const char* name) const { return program_ + u'/' + QString::fromUtf8(name); }
  // settings_text(extra) as the settings file of the program's folder.
  void store_settings(const std::string& extra = "") { write_file(in_program("setting.ini"), settings_text(extra)); }
  int run_count() const {
    return settings::SettingsStore(native(in_program("setting.ini"))).ReadNumber(names::kHemly, names::kRunCount, 0);
  }

  bool private_mounts_ = false;
  QString program_;
  std::optional<support::Immutable> locked_;
  std::optional<Tmpfs> tmpfs_;
};

void WindowFaultsTest::initTestCase() {
  QStandardPaths::setTestModeEnabled(true);
  // A mount namespace of this process's own (its main thread's, where the
  // window writes), so that its tmpfs mounts stay out of sight of the rest
  // of the machine. Needs root.
  private_mounts_ = ::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

void WindowFaultsTest::init() {
  QVERIFY(begin());
  program_ = folder_->path();
}

void WindowFaultsTest::cleanup() {
  settings::set_settings_dialog_driver(nullptr);
  locked_.reset();
  QDir::setCurrent(QStringLiteral("/"));  // off the tmpfs before it goes
  tmpfs_.reset();
  folder_.reset();
}

void WindowFaultsTest::refused_write_keeps_the_previous_file_data() {
  QTest::addColumn<QString>("command");  // run: a conversion; word: "Результат в Word"; save
  QTest::addColumn<QString>("fault");
  QTest::addColumn<int>("code");
  // A read-only file, a folder that has gone, a read-only and a full file
  // system. (Save into a missing folder and over an immutable file are
  // file_commands_test's.)
  for (const char* command : {"run", "word"}) {
    QTest::addRow("%s, immutable file", command) << command << "immutable" << EPERM;
    QTest::addRow("%s, missing folder", command) << command << "missing folder" << ENOENT;
  }
  for (const char* command : {"run", "word", "save"}) {
    QTest::addRow("%s, read-only file system", command) << command << "read-only" << EROFS;
    QTest::addRow("%s, full file system", command) << command << "full" << ENOSPC;
  }
  // A name that links to /dev/full: written in place, like any device.
  QTest::newRow("save, link to /dev/full") << "save" << "/dev/full" << ENOSPC;
}

void WindowFaultsTest::refused_write_keeps_the_previous_file() {
  QFETCH(QString, command);
  QFETCH(QString, fault);
  QFETCH(int, code);
  const QString dir = make_folder(QStringLiteral("prog"));
  QVERIFY(!dir.isEmpty());
  if (fault == u"read-only" || fault == u"full") {
    if (!private_mounts_) QSKIP("no private mount namespace (needs root)");
    tmpfs_.emplace(dir, fault == u"full" ? "size=64k" : "size=1m");
    if (!tmpfs_->ok()) QSKIP("cannot mount a tmpfs");
  }
  if (fault == u"/dev/full" && !QFileInfo::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full");
  enter_program(dir);
  store_settings("[after conw]\nword=1\n[Hemly]\nчисло запусков=5\n");
  const QString work_file = in_program("temp.txt");
  const QString target = command != u"save" ? work_file : in_program("result.txt");
  write_file(work_file, previous_content().toStdString());
  if (fault == u"/dev/full")
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), target));
  else if (command == u"save")
    write_file(target, previous_content().toStdString());

  auto form = start();
  QVERIFY(boxes_.errors.empty());
  // On the full file system the result is more than the space left.
  const QString result = QStringLiteral("\n") + (fault == u"full" ? QStringLiteral("X0,001 Y0,002 \n").repeated(20000)
                                                                  : QStringLiteral("X0,5 \n"));
  form->Memo2->setPlainText(result);
  form->Memo1->setPlainText(QStringLiteral("X1000\nY2000"));
  const QByteArray settings_before = read_file(in_program("setting.ini"));
  const QStringList files_before = listing(program_);

  if (fault == u"immutable") {
    locked_.emplace(native(target));
    if (!locked_->ok()) QSKIP("the immutable attribute cannot be set here (needs root)");
  } else if (fault == u"read-only") {
    QVERIFY(tmpfs_->make_read_only());
  } else if (fault == u"missing folder") {
    QVERIFY(QDir(program_).removeRecursively());
  }

  if (command == u"run") {
    form->N8->trigger();
  } else if (command == u"word") {
    form->NinWord->trigger();
  } else {
    files_.typed = {target};
    questions_.answer = true;
    form->save->trigger();
    QCOMPARE(questions_.asked.size(), std::size_t(1));
  }

  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].caption, QStringLiteral("Project1"));
  QCOMPARE(boxes_.errors[0].text, file_error("Cannot create file", target, code));
  QCOMPARE(word_.starts, 0);
  // The run's lines stay in the result pane.
  const QString result_after = command == u"run" ? result + QStringLiteral("X1 \nY2 \n") : result;
  QVERIFY(form->Memo2->toPlainText() == result_after);
  if (fault == u"missing folder") {
    QVERIFY(!QFileInfo::exists(program_));  // nothing made again, the counter not either
    return;
  }
  if (fault != u"/dev/full") QVERIFY(read_file(target) == previous_content());
  QVERIFY(read_file(work_file) == previous_content());
  QCOMPARE(read_file(in_program("setting.ini")), settings_before);  // the counter unchanged
  QCOMPARE(listing(program_), files_before);                         // no temporary file left
}

// The work file written by a child process that is killed at moments spread
// over its first write: each time the file is one of the two results whole. The pane goes to the file in pieces of a megabyte, so the
// kills land between pieces too.
void WindowFaultsTest::killed_work_file_write_leaves_old_or_new() {
  enter_program(folder_->path());
  store_settings();
  auto first = start();
  auto second = start();
  first->Memo2->setPlainText(QStringLiteral("X0,001 Y-0,5 \n").repeated(90000));   // 1.3 MB
  second->Memo2->setPlainText(QStringLiteral("X12 Y3,25 Z0 \n").repeated(80000));  // 1.1 MB
  const QString work_file = in_program("temp.txt");
  first->NinWord->trigger();
  const QByteArray first_text = read_file(work_file);
  QElapsedTimer timer;
  timer.start();
  second->NinWord->trigger();
  const qint64 write_us = timer.nsecsElapsed() / 1000;
  const QByteArray second_text = read_file(work_file);
  QVERIFY(boxes_.errors.empty());
  QVERIFY(first_text.size() > (1 << 20) && second_text.size() > (1 << 20) && first_text != second_text);

  constexpr int kKills = 10;
  for (int i = 0; i < kKills; ++i) {
    int started[2];
    QCOMPARE(::pipe(started), 0);
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
      ::close(started[0]);
      if (::write(started[1], "1", 1) != 1) ::_exit(1);
      for (;;) {
        first->NinWord->trigger();
        second->NinWord->trigger();
      }
    }
    ::close(started[1]);
    char mark;
    const bool began = ::read(started[0], &mark, 1) == 1;  // the first write begins
    std::this_thread::sleep_for(std::chrono::microseconds(write_us * i / (kKills - 1)));
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(started[0]);
    QVERIFY(began);
    const QByteArray seen = read_file(work_file);
    QVERIFY2(seen == first_text || seen == second_text,
             qPrintable(QStringLiteral("after kill %1: %2 bytes").arg(i).arg(seen.size())));
  }
}

// The settings file edited by hand while the window runs: every run reads
// "word" and the counter afresh; the directive lists are those of the file
// once the settings dialog has closed.
void WindowFaultsTest::hand_edited_settings_are_read_by_the_next_run() {
  enter_program(folder_->path());
  store_settings("[after conw]\nword=0\n");
  auto form = start();
  form->Memo1->setPlainText(QStringLiteral("X1000 Y2000"));
  form->N8->trigger();
  QCOMPARE(word_.starts, 0);
  QCOMPARE(run_count(), 1);

  // Rewritten in place, as an editor saves it, with LF line ends.
  const QString ini = in_program("setting.ini");
  write_file(ini, cp("[делимые директивы]\ndel_direct=Y\n[не делимые директивы]\nbuk_direct=X\n"
                     "[after conw]\nword=1\n[Hemly]\nчисло запусков=41\n"));
  form->N8->trigger();
  QCOMPARE(word_.starts, 1);
  QCOMPARE(run_count(), 42);

  // Replaced by another file renamed over it.
  const QString fresh = in_program("setting.new");
  write_file(fresh, cp("[делимые директивы]\r\ndel_direct=Y\r\n[не делимые директивы]\r\nbuk_direct=X\r\n"
                       "[after conw]\r\nword=0\r\n[Hemly]\r\nчисло запусков=7\r\n"));
  QVERIFY(::rename(native(fresh).c_str(), native(ini).c_str()) == 0);
  form->N8->trigger();
  QCOMPARE(word_.starts, 1);
  QCOMPARE(run_count(), 8);
  // Until then the lists of the start-up convert.
  QCOMPARE(ui::ProgramDirectives.Directives, std::string("XYZIJKNGFS_"));

  // The settings dialog closed without confirming: the lists from the file.
  settings::set_settings_dialog_driver([](TForm2& dialog) { dialog.reject(); });
  form->Setting->trigger();
  QCOMPARE(ui::ProgramDirectives.Directives, std::string("YX_"));
  form->N8->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\n") + QStringLiteral("X1 Y2 \n").repeated(3) +
                                           QStringLiteral("X1000  Y2 \n"));
  QCOMPARE(run_count(), 9);
}

// Every byte but NUL goes from a file through the source pane and the result
// pane to the work file and a saved file unchanged; the text ends at the
// first NUL, and a box names its line. Line ends become CR LF.
void WindowFaultsTest::binary_file_survives_pane_and_work_file() {
  enter_program(folder_->path());
  store_settings();
  QByteArray low, high, text;
  for (int c = 1; c < 0x80; ++c) {
    low += static_cast<char>(c);
    text += c == '\n' || c == '\r' ? QByteArray("\r\n") : QByteArray(1, static_cast<char>(c));  // LF, CR alone
  }
  for (int c = 0x80; c < 0x100; ++c) high += static_cast<char>(c);
  const QByteArray file = low + "\r\n" + high + "\r\n" + QByteArray("\0X1\r\n\xff", 6);
  text += "\r\n" + high + "\r\n";
  const QString path = in_program("binary.nc");
  write_file(path, file.toStdString());

  auto form = start();
  files_.typed = {path};
  form->N2->trigger();
  QVERIFY(boxes_.errors.empty());
  // Lines end at the LF and the lone CR of the low bytes, then at two CR LFs.
  QCOMPARE(warnings_of(boxes_), QStringList{QStringLiteral("Project1|") + cut_notice(5)});
  QVERIFY(bytes_of(ui::pane_text(*form->Memo1)) == text);
  QVERIFY(bytes_of(ui::pane_text(*form->Memo1)).contains('\x98'));

  // The source pane's characters as they stand into the result pane.
  form->Memo2->setPlainText(form->Memo1->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'));
  form->NinWord->trigger();
  files_.typed = {in_program("saved.nc")};
  form->save->trigger();
  QVERIFY(boxes_.errors.empty());
  QVERIFY(read_file(in_program("temp.txt")) == text);
  QVERIFY(read_file(in_program("saved.nc")) == text);
}

void WindowFaultsTest::many_lines_in_bounded_time_data() {
  QTest::addColumn<QByteArray>("line");
  QTest::addColumn<QByteArray>("end");
  QTest::addColumn<int>("count");
  QTest::newRow("10^6 empty lines, CR LF") << QByteArray() << QByteArray("\r\n") << 1000000;
  QTest::newRow("10^6 empty lines, CR") << QByteArray() << QByteArray("\r") << 1000000;
  QTest::newRow("10^5 lines, CR") << QByteArray("X1000") << QByteArray("\r") << 100000;
}

// Opened, converted and written to the work file within seconds.
void WindowFaultsTest::many_lines_in_bounded_time() {
  QFETCH(QByteArray, line);
  QFETCH(QByteArray, end);
  QFETCH(int, count);
  enter_program(folder_->path());
  store_settings();
  const QString path = in_program("lines.nc");
  write_file(path, (line + end).repeated(count).toStdString());
  auto form = start();
  QElapsedTimer timer;
  timer.start();
  files_.typed = {path};
  form->N2->trigger();
  QCOMPARE(form->SourcePane->line_count(), std::size_t(count) + 1);
  form->N8->trigger();
  const qint64 ms = timer.elapsed();
  QVERIFY(boxes_.errors.empty());
  const QByteArray result = QByteArray("\r\n") + (line.isEmpty() ? QByteArray() : QByteArray("X1 \r\n").repeated(count));
  QVERIFY(read_file(in_program("temp.txt")) == result);
  QCOMPARE(form->ResultPane->line_count(), std::size_t(line.isEmpty() ? 0 : count) + 2);
  QCOMPARE(run_count(), 1);
  QVERIFY2(ms < 10000, qPrintable(QStringLiteral("%1 ms").arg(ms)));
}

// A file of more text than a pane takes, its apparent size far beyond that
// (the rest a hole): refused after reading no more than the capacity.
void WindowFaultsTest::file_over_capacity_in_bounded_time_and_memory() {
  enter_program(folder_->path());
  store_settings();
  const QString path = in_program("huge.nc");
  ui::set_memo_capacity(std::size_t(32) << 20);
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    const QByteArray block = QByteArray("N10 X1000 Y2000\r\n").repeated(1 << 12);
    while (f.size() <= static_cast<qint64>(ui::memo_capacity()) + (1 << 10)) QVERIFY(f.write(block) == block.size());
    QVERIFY(f.resize(qint64(4) << 30));  // 4 GiB, sparse
  }
  auto form = start();
  form->Memo2->setPlainText(QStringLiteral("\nX1 \n"));
  files_.typed = {path};
  const Cost cost = cost_of([&] { form->N2->trigger(); });
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, QStringLiteral("Text exceeds memo capacity."));
  QCOMPARE(form->Memo1->toPlainText(), QString());
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\nX1 \n"));
  QVERIFY(!folder_->ini().HasSection(names::kFile));
  QVERIFY2(cost.ms < 5000, qPrintable(QStringLiteral("%1 ms").arg(cost.ms)));
  if (cost.grew_kb < 0) QSKIP("the process's peak memory cannot be measured here");
  // The capacity once, and the sanitizer's bookkeeping of it.
  QVERIFY2(cost.grew_kb < 96 * 1024, qPrintable(QStringLiteral("%1 kB more").arg(cost.grew_kb)));
}

// A program of just the panes' capacity between a tape leader and a trailer
// far longer than it (holes, which read as NUL bytes): opens whole, without
// a box, in bounded time, and neither the leader nor the trailer is held.
void WindowFaultsTest::tape_ends_around_a_file_at_capacity_are_skipped() {
  enter_program(folder_->path());
  store_settings();
  const QString path = in_program("tape.nc");
  ui::set_memo_capacity(std::size_t(32) << 20);
  constexpr qint64 kTape = qint64(256) << 20;
  std::string program;
  while (program.size() < ui::memo_capacity()) program += "N10 X1000 Y2000\r\n";
  program.resize(ui::memo_capacity());
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.seek(kTape));
    QVERIFY(f.write(program.data(), qint64(program.size())) == qint64(program.size()));
    QVERIFY(f.resize(kTape + qint64(program.size()) + kTape));
  }
  auto form = start();
  files_.typed = {path};
  const Cost cost = cost_of([&] { form->N2->trigger(); });
  QVERIFY(boxes_.errors.empty());
  QVERIFY(boxes_.warnings.empty());
  QVERIFY(form->SourcePane->text() == program);
  QVERIFY2(cost.ms < 20000, qPrintable(QStringLiteral("%1 ms").arg(cost.ms)));
  if (cost.grew_kb < 0) QSKIP("the process's peak memory cannot be measured here");
  QVERIFY2(cost.grew_kb < kTape / 1024, qPrintable(QStringLiteral("%1 kB more").arg(cost.grew_kb)));
}

void WindowFaultsTest::hostile_source_lines_data() {
  QTest::addColumn<bool>("to_mm");
  QTest::addColumn<QString>("line");
  QTest::addColumn<QString>("error");     // empty: none
  QTest::addColumn<QString>("appended");  // to the result pane's one empty line
  const QString digits(5000, u'9');
  QTest::newRow("4000 digits to mm") << true << "X" + digits.left(4000) << QStringLiteral("Floating point overflow.")
                                     << QStringLiteral("X1 \n");
  QTest::newRow("5000 digits, cut at 4096") << true << "X" + digits << QStringLiteral("Floating point overflow.")
                                            << QStringLiteral("X1 \n");
  QTest::newRow("306 digits to um") << false << "X" + digits.left(306) << QStringLiteral("Floating point overflow.")
                                    << QStringLiteral("X1000000\n");
  QTest::newRow("3000 digits rejected") << false << "X--" + QString(3000, u'1')
                                        << u'\'' + QStringLiteral("--") + QString(3000, u'1') +
                                               QStringLiteral("' is not a valid floating point value.")
                                        << QStringLiteral("X1000000\n");
  QTest::newRow("5000 digits copied, cut at 4096") << true << "N" + QString(5000, u'7') << QString()
                                                   << QStringLiteral("X1 \nN") + QString(4095, u'7') +
                                                          QStringLiteral(" \nY3 \n");
  // Each becomes "?", which is no directive and ends a number.
  QTest::newRow("letters the code page cannot hold") << true << QStringLiteral("X1000中Y2😀000") << QString()
                                                     << QStringLiteral("X1 \nX1 Y0,002 \nY3 \n");
}

// Lines of thousands of digits and characters the code page cannot hold. An
// error ends the run at its line in bounded time; the lines before it stay
// and the work file, Word and the counter are as they were.
void WindowFaultsTest::hostile_source_lines() {
  QFETCH(bool, to_mm);
  QFETCH(QString, line);
  QFETCH(QString, error);
  QFETCH(QString, appended);
  enter_program(folder_->path());
  store_settings("[after conw]\nword=1\n");
  write_file(in_program("temp.txt"), "old");
  auto form = start();
  form->Memo1->setPlainText(QStringLiteral("X1000\n") + line + QStringLiteral("\nY3000"));
  QElapsedTimer timer;
  timer.start();
  (to_mm ? form->N8 : form->Nincpu)->trigger();
  QVERIFY(timer.elapsed() < 2000);
  QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("\n") + appended);
  if (error.isEmpty()) {
    QVERIFY(boxes_.errors.empty());
    QCOMPARE(word_.starts, 1);
    QCOMPARE(run_count(), 1);
    return;
  }
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].text, error);
  QCOMPARE(read_file(in_program("temp.txt")), QByteArray("old"));
  QCOMPARE(word_.starts, 0);
  QCOMPARE(run_count(), 0);
}

void WindowFaultsTest::odd_file_names_for_open_and_save_data() {
  QTest::addColumn<QString>("name");   // as typed in the dialog, in the program folder
  QTest::addColumn<QString>("saved");  // the file Save writes
  QTest::newRow("spaces") << QStringLiteral("my program 1.nc") << QStringLiteral("my program 1.nc");
  QTest::newRow("quotes inside") << QStringLiteral("say \"hi\".nc") << QStringLiteral("say \"hi\".nc");
  QTest::newRow("quotes around") << QStringLiteral("\"prog\"") << QStringLiteral("\"prog\".txt");
  QTest::newRow("two quoted names") << QStringLiteral("\"a\" \"b\"") << QStringLiteral("\"a\" \"b\".txt");
  QTest::newRow("line break") << QStringLiteral("line\nbreak.nc") << QStringLiteral("line\nbreak.nc");
  QTest::newRow("leading dash") << QStringLiteral("-rf.nc") << QStringLiteral("-rf.nc");
  QTest::newRow("option-like") << QStringLiteral("--help") << QStringLiteral("--help.txt");
  QTest::newRow("Cyrillic and apostrophe") << QStringLiteral("деталь 'А'.nc") << QStringLiteral("деталь 'А'.nc");
}

// Open reads the file of exactly the name typed, Save writes it (with the
// default extension where the name has none), and the overwrite question
// names it.
void WindowFaultsTest::odd_file_names_for_open_and_save() {
  QFETCH(QString, name);
  QFETCH(QString, saved);
  enter_program(folder_->path());
  store_settings();
  // Files Qt's reading of quotes would choose instead.
  for (const char* decoy : {"hi", "prog", "a", "b"}) write_file(in_program(decoy), "Y7\r\n");
  write_file(program_ + u'/' + name, "X1000\r\n");
  auto form = start();
  files_.typed = {name};
  form->N2->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(form->Memo1->toPlainText(), QStringLiteral("X1000\n"));
  QCOMPARE(form->OpenDialog1.FileName, program_ + u'/' + name);
  QCOMPARE(folder_->ini().ReadText(names::kFile, names::kPath, ""), ui::to_cp1251(program_ + u'/'));

  form->N8->trigger();
  QVERIFY(QFile::remove(program_ + u'/' + name));
  const QStringList before = listing(program_);
  files_.typed = {name, name};
  form->save->trigger();
  QVERIFY(boxes_.errors.empty());
  const QString saved_path = program_ + u'/' + saved;
  QCOMPARE(read_file(saved_path), QByteArray("\r\nX1 \r\n"));
  QStringList expected = before;
  if (!expected.contains(saved)) expected.append(saved);
  expected.sort();
  QCOMPARE(listing(program_), expected);
  QCOMPARE(read_file(in_program("hi")), QByteArray("Y7\r\n"));
  // Again: the question names the file, and No keeps it.
  write_file(saved_path, "kept");
  form->save->trigger();
  QCOMPARE(questions_.asked.size(), std::size_t(1));
  QCOMPARE(questions_.asked[0].text,
           QStringLiteral("Файл с таким именем уже есть. Всё равно перезаписать?  -  ") + saved_path);
  QCOMPARE(read_file(saved_path), QByteArray("kept"));
}

// A program folder whose name has a leading dash, quotes, blanks and a line
// break: the window hands the work file's full path to the Word start, and
// the desktop's starter passes it to the word processor as one argument that
// no option parser can take for an option, also when the folder is given as
// a relative name. The word processor is a script that records what it got.
void WindowFaultsTest::word_start_from_a_folder_with_an_odd_name() {
  const QString dir = make_folder(QStringLiteral("-prog \"q\" 'x'\nline"));
  QVERIFY(!dir.isEmpty());
  enter_program(dir);
  store_settings("[after conw]\nword=1\n");
  auto form = start();
  QVERIFY(boxes_.errors.empty());
  form->Memo1->setPlainText(QStringLiteral("X1000"));
  form->N8->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(word_.starts, 1);
  QCOMPARE(word_.last_file, dir + QStringLiteral("/temp.txt"));
  QCOMPARE(word_.last_dir, dir + u'/');
  QCOMPARE(read_file(dir + QStringLiteral("/temp.txt")), QByteArray("\r\nX1 \r\n"));
  QCOMPARE(run_count(), 1);

  // The desktop's starter, with "libreoffice" a recording script.
  const QString bin = make_folder(QStringLiteral("bin"));
  const QString record = folder_->path() + QStringLiteral("/record");
  {
    QFile script(bin + QStringLiteral("/libreoffice"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\n"
                 "{ printf '%s\\0' \"$(pwd)\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$UI_RECORD.part\"\n"
                 "mv \"$UI_RECORD.part\" \"$UI_RECORD\"\n");
    script.close();
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }
  const QByteArray old_path = qgetenv("PATH");
  qputenv("PATH", QFile::encodeName(bin) + ":/usr/bin:/bin");
  qputenv("UI_RECORD", QFile::encodeName(record));
  auto started_with = [&](const QString& file, const QString& in) -> QStringList {
    QFile::remove(record);
    ui::desktop_platform().word->start_word(file, in);
    for (int waited = 0; !QFile::exists(record) && waited < 10000; waited += 20) QTest::qWait(20);
    QStringList got;
    for (const QByteArray& arg : read_file(record).split('\0')) got.append(QFile::decodeName(arg));
    got.removeLast();  // after the last NUL
    return got;
  };
  const QStringList absolute = started_with(word_.last_file, word_.last_dir);
  // The program folder as a relative name beginning with a dash.
  QVERIFY(QDir::setCurrent(folder_->path()));
  settings::reset_settings_store();
  settings::set_exe_dir_source([] { return std::string("-rel/"); });
  QVERIFY(QDir().mkdir(QStringLiteral("-rel")));
  form = start();
  QVERIFY(boxes_.errors.empty());
  form->NinWord->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(word_.last_file, QStringLiteral("-rel/temp.txt"));
  const QStringList relative = started_with(word_.last_file, word_.last_dir);
  qputenv("PATH", old_path);
  qunsetenv("UI_RECORD");

  QCOMPARE(absolute, (QStringList{dir, QStringLiteral("--writer"), dir + QStringLiteral("/temp.txt")}));
  const QString rel = folder_->path() + QStringLiteral("/-rel");
  QCOMPARE(relative, (QStringList{rel, QStringLiteral("--writer"), rel + QStringLiteral("/temp.txt")}));
}

QTEST_MAIN(WindowFaultsTest)
#include "window_faults_test.moc"
