// What the window tests share: recorders that stand in for the desktop's
// message boxes, dialogs and Word start, so no test waits on a modal window,
// a temporary program folder that is also the working folder, and the
// fixture that starts the main window on them.
#pragma once

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "engine/file_io.h"
#include "window_files.h"
#include "platform.h"
#include "program.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "support/files.h"

namespace window_test {

// UTF-8 text of a test as code-page bytes.
using support::cp;

// A path as the file system takes it.
inline std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

inline QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

inline void write_file(const QString& path, const std::string& bytes) {
  QFile f(path);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(f.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

struct Box {
  QString caption;
  QString text;
};

class RecordingBoxes : public ui::MessageBoxes {
 public:
  void error_box(QWidget*, const QString& caption, const QString& text) override {
    errors.push_back({caption, text});
  }
  void warning_box(QWidget*, const QString& caption, const QString& text) override {
    warnings.push_back({caption, text});
  }
  void message_box(QWidget*, const QString& caption, const QString& text) override {
    messages.push_back({caption, text});
  }
  std::vector<Box> errors;
  std::vector<Box> warnings;
  std::vector<Box> messages;
};

class ScriptedFonts : public ui::FontChooser {
 public:
  bool choose_font(QWidget*, QFont& font, QColor& colour) override {
    offered.push_back(font);
    if (!answer) return false;
    font = answer->first;
    colour = answer->second;
    return true;
  }
  std::optional<std::pair<QFont, QColor>> answer;  // nothing: the user cancels
  std::vector<QFont> offered;
};

// Counts the Word starts and answers each with outcome.
class CountingWord : public ui::WordStarter {
 public:
  ui::WordStart start_word(const QString& file, const QString& dir) override {
    ++starts;
    last_file = file;
    last_dir = dir;
    return outcome;
  }
  ui::WordStart outcome = ui::WordStart::started;
  int starts = 0;
  QString last_file;
  QString last_dir;
};

// A file dialog as it was when it was shown.
struct ShownDialog {
  QFileDialog::AcceptMode mode;
  QString start;   // the file (or, without a name, the folder) it starts at
  QString folder;  // the folder it shows
  QString default_suffix;
  QFileDialog::Options options;
  bool places_shown;
};

// Records each Open or Save dialog and answers it as a user would: the next
// typed name goes into the dialog's file-name box and the dialog accepts it
// (adding the default suffix, refusing a folder). No typed name left: cancel.
class ScriptedFileDialogs : public ui::FileDialogs {
 public:
  bool run(QFileDialog& dialog) override {
    const auto* places = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
    shown.push_back({dialog.acceptMode(), dialog.selectedFiles().value(0), dialog.directory().absolutePath(),
                     dialog.defaultSuffix(), dialog.options(), places != nullptr && !places->isHidden()});
    if (typed.empty()) return false;
    auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name_box == nullptr) return false;
    name_box->setText(typed.front());
    typed.pop_front();
    static_cast<QDialog&>(dialog).accept();
    return dialog.result() == QDialog::Accepted;
  }
  std::deque<QString> typed;
  std::vector<ShownDialog> shown;
};

class ScriptedQuestions : public ui::QuestionBoxes {
 public:
  bool yes_no(QWidget*, const QString& caption, const QString& text) override {
    asked.push_back({caption, text});
    return answer;
  }
  bool answer = false;
  std::vector<Box> asked;
};

// A capacity of the panes a test sets, so that a file over it stays small.
inline constexpr std::size_t kTestCapacity = 4096;

// A temporary program folder, also the working folder, for one test: the
// settings store forgotten, the decimal comma, the title "Project1"; when it
// goes, the panes' capacity back to what memory allows.
class ProgramFolder {
 public:
  ProgramFolder() : old_cwd_(QDir::currentPath()) {
    if (!dir_.isValid() || !QDir::setCurrent(dir_.path())) return;
    const std::string exe_dir = QFile::encodeName(dir_.path()).toStdString() + "/";
    settings::reset_settings_store();
    settings::set_exe_dir_source([exe_dir] { return exe_dir; });
    ui::ProgramDirectives = engine::DirectiveSet();
    ui::set_decimal_mark_source([] { return ','; });
    ui::read_decimal_mark();
    ui::Title = ui::title_from_file_name(QStringLiteral("/opt/umconv/Project1"));
    valid_ = true;
  }
  ~ProgramFolder() {
    QDir::setCurrent(old_cwd_);
    settings::set_exe_dir_source(nullptr);
    settings::reset_settings_store();
    ui::set_decimal_mark_source(nullptr);
    ui::set_memo_capacity(0);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  bool valid() const { return valid_; }
  QString path() const { return dir_.path(); }
  QString file(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  settings::SettingsStore ini() const {
    return settings::SettingsStore(QFile::encodeName(file("setting.ini")).toStdString());
  }

 private:
  QString old_cwd_;
  QTemporaryDir dir_;
  bool valid_ = false;
};

// The error box's text for a failed open or create of path with errno code.
inline QString file_error(const char* what, const QString& path, int code) {
  return QStringLiteral("%1 \"%2\". %3.")
      .arg(QString::fromLatin1(what), path, QString::fromLocal8Bit(engine::system_reason(code)));
}

// The warning box's text when a NUL inside a file has cut its text at line.
inline QString cut_notice(int line) {
  return QStringLiteral("Текст обрезан на строке %1: на ней в файле стоит нулевой байт. Всё, что после него, не загружено.")
      .arg(line);
}

// The warning boxes shown, each as "caption|text".
inline QStringList warnings_of(const RecordingBoxes& boxes) {
  QStringList told;
  for (const Box& b : boxes.warnings) told << b.caption + u'|' + b.text;
  return told;
}

// The settings file most window tests start from: directive lists XYZIJK
// (divisible) and NGFS (copied), then extra (UTF-8 here, stored as
// code-page bytes).
inline std::string settings_text(const std::string& extra = "") {
  return cp(("[делимые директивы]\ndel_direct=XYZIJK\n"
             "[не делимые директивы]\nbuk_direct=NGFS\n" + extra).c_str());
}

// The fixture of the main window's tests: a program folder for each test,
// the desktop's boxes, dialogs and Word start replaced by the recorders
// above, and the window started on them. A test class derives from it; its
// init() calls begin(), its cleanup() resets folder_.
class WindowTest : public QObject {
 protected:
  // A fresh program folder and fresh recorders; false when the folder could
  // not be made.
  bool begin() {
    folder_.emplace();
    boxes_ = RecordingBoxes();
    fonts_ = ScriptedFonts();
    word_ = CountingWord();
    files_ = ScriptedFileDialogs();
    questions_ = ScriptedQuestions();
    return folder_->valid();
  }
  // A new main window on the program folder, with the recorders.
  std::unique_ptr<TForm1> start() {
    return std::make_unique<TForm1>(ui::Platform{&boxes_, &fonts_, &word_, &files_, &questions_});
  }
  // settings_text(extra) as the program folder's settings file.
  void store_settings(const std::string& extra = "") { write_file(folder_->file("setting.ini"), settings_text(extra)); }
  static void show_and_activate(TForm1& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
  }

  std::optional<ProgramFolder> folder_;
  RecordingBoxes boxes_;
  ScriptedFonts fonts_;
  CountingWord word_;
  ScriptedFileDialogs files_;
  ScriptedQuestions questions_;
};

}  // namespace window_test
