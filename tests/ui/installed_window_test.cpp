// The window of an installed copy (the marker beside the program): start-up,
// a conversion with its hand-off, Word on demand, the font and Open all use
// the per-user settings file and work file, and nothing lands in the program's
// folder or the working folder.
#include <QDir>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <optional>

#include "Unit1.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "support/env.h"
#include "support/files.h"
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;

class InstalledWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void commands_use_the_per_user_files();
  void startup_error_names_the_folder_and_its_variable_data();
  void startup_error_names_the_folder_and_its_variable();

 private:
  // folder_ is the program's folder, also the working folder.
  QTemporaryDir home_;
  std::optional<support::ScopedEnv> home_env_, config_env_, state_env_;
};

void InstalledWindowTest::init() {
  home_env_.emplace("HOME", native(home_.path()));
  config_env_.emplace("XDG_CONFIG_HOME", std::nullopt);
  state_env_.emplace("XDG_STATE_HOME", std::nullopt);
  QVERIFY(begin());
  write_file(folder_->file(settings::kInstalledMarker), "");
}

void InstalledWindowTest::cleanup() {
  folder_.reset();
  state_env_.reset();
  config_env_.reset();
  home_env_.reset();
}

void InstalledWindowTest::commands_use_the_per_user_files() {
  const QString ini = home_.path() + QStringLiteral("/.config/umconv/setting.ini");
  const QString work = home_.path() + QStringLiteral("/.local/state/umconv/temp.txt");
  QVERIFY(QDir().mkpath(QFileInfo(ini).path()));
  write_file(ini, cp("[делимые директивы]\ndel_direct=X\n[не делимые директивы]\nbuk_direct=N\n"
                     "[after conw]\nword=1\n"));
  auto form = start();
  QVERIFY(boxes_.errors.empty());

  form->Memo1->setPlainText(QStringLiteral("N10X1000"));
  form->N8->trigger();
  QVERIFY(boxes_.errors.empty());
  QVERIFY2(form->Memo2->toPlainText().contains(QStringLiteral("N10 X1")), qPrintable(form->Memo2->toPlainText()));
  QCOMPARE(read_file(work), form->Memo2->toPlainText().replace(u'\n', QStringLiteral("\r\n")).toLatin1());
  QCOMPARE(word_.starts, 1);
  QCOMPARE(word_.last_file, work);
  const settings::SettingsStore store(QFile::encodeName(ini).toStdString());
  QCOMPARE(store.ReadNumber(names::kHemly, names::kRunCount, 0), 1);

  fonts_.answer = std::make_pair(QFont(QStringLiteral("Liberation Mono"), 11), QColor(Qt::black));
  form->N5->trigger();
  QCOMPARE(store.ReadNumber(names::kFont, names::kFontSize, 0), 11);

  write_file(home_.path() + QStringLiteral("/prog.nc"), "X2000\r\n");
  files_.typed = {home_.path() + QStringLiteral("/prog.nc")};
  form->N2->trigger();
  QVERIFY(boxes_.errors.empty());
  QCOMPARE(store.ReadText(names::kFile, names::kPath, ""), QFile::encodeName(home_.path() + u'/').toStdString());

  // Only the marker in the program's folder, which is also the working folder.
  QCOMPARE(QDir(folder_->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
           QStringList{QString::fromLatin1(settings::kInstalledMarker)});
}

void InstalledWindowTest::startup_error_names_the_folder_and_its_variable_data() {
  // Paths below the home folder, with %1 for it; a null variable is unset.
  QTest::addColumn<QString>("config");  // XDG_CONFIG_HOME
  QTest::addColumn<QString>("state");   // XDG_STATE_HOME
  QTest::addColumn<QString>("file");    // made a file, before the start
  QTest::addColumn<QString>("locked");  // a folder made immutable, before the start
  QTest::addColumn<QString>("text");    // the error box's text
  const QString none;
  QTest::newRow("XDG_CONFIG_HOME is a file")
      << QStringLiteral("%1/cfg") << none << QStringLiteral("%1/cfg") << none
      << QStringLiteral("Invalid filename. Не удалось создать папку \"%1/cfg\": путь к ней задан переменной "
                        "XDG_CONFIG_HOME.");
  QTest::newRow("XDG_CONFIG_HOME may not be written")
      << QStringLiteral("%1/cfg") << none << none << QStringLiteral("%1/cfg")
      << QStringLiteral("File access denied. Не удалось создать папку \"%1/cfg/umconv\": путь к ней задан "
                        "переменной XDG_CONFIG_HOME.");
  QTest::newRow("the settings file is a folder")
      << QStringLiteral("%1/cfg") << none << none << none
      << QStringLiteral("File access denied. Не удалось создать файл \"%1/cfg/umconv/setting.ini\": путь к нему "
                        "задан переменной XDG_CONFIG_HOME.");
  QTest::newRow("XDG_CONFIG_HOME unset, HOME's .config is a file")
      << none << none << QStringLiteral("%1/.config") << none
      << QStringLiteral("Invalid filename. Не удалось создать папку \"%1/.config\": путь к ней взят из переменной "
                        "HOME, так как XDG_CONFIG_HOME не задана.");
  QTest::newRow("XDG_CONFIG_HOME relative, HOME's .config is a file")
      << QStringLiteral("cfg") << none << QStringLiteral("%1/.config") << none
      << QStringLiteral("Invalid filename. Не удалось создать папку \"%1/.config\": путь к ней взят из переменной "
                        "HOME, так как XDG_CONFIG_HOME задаёт относительный путь.");
  QTest::newRow("XDG_STATE_HOME is a file")
      << none << QStringLiteral("%1/state") << QStringLiteral("%1/state") << none
      << QStringLiteral("Invalid filename. Не удалось создать папку \"%1/state\": путь к ней задан переменной "
                        "XDG_STATE_HOME.");
}

// An installed copy's start-up error box says which folder or file it could
// not make and where its path came from; the window opens all the same.
void InstalledWindowTest::startup_error_names_the_folder_and_its_variable() {
  QFETCH(QString, config);
  QFETCH(QString, state);
  QFETCH(QString, file);
  QFETCH(QString, locked);
  QFETCH(QString, text);
  const QTemporaryDir fresh;  // a home folder of this case's own
  const QString home = fresh.path();
  home_env_.emplace("HOME", native(home));
  if (!config.isNull()) config_env_.emplace("XDG_CONFIG_HOME", native(config.arg(home)));
  if (!state.isNull()) state_env_.emplace("XDG_STATE_HOME", native(state.arg(home)));
  if (!file.isNull()) write_file(file.arg(home), "not a folder");
  std::optional<support::Immutable> immutable;
  if (!locked.isNull()) {
    QVERIFY(QDir().mkpath(locked.arg(home)));
    immutable.emplace(native(locked.arg(home)));
    if (!immutable->ok()) QSKIP("chattr +i is not available (needs root and a file system that supports it)");
  }
  if (QTest::currentDataTag() == QByteArray("the settings file is a folder"))
    QVERIFY(QDir().mkpath(home + QStringLiteral("/cfg/umconv/setting.ini")));

  auto form = start();
  immutable.reset();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(boxes_.errors[0].caption, QStringLiteral("Project1"));
  QCOMPARE(boxes_.errors[0].text, text.arg(home));
  show_and_activate(*form);
}

QTEST_MAIN(InstalledWindowTest)
#include "installed_window_test.moc"
