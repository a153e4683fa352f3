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
#include "window_test_support.h"

namespace names = settings::names;
using namespace window_test;

class InstalledWindowTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void commands_use_the_per_user_files();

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

QTEST_MAIN(InstalledWindowTest)
#include "installed_window_test.moc"
