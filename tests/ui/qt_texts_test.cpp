// Qt's own texts follow the locale once its translation is installed: the
// dialogs' buttons, the file dialog and the panes' context menu.
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "qt_texts.h"

// Checks that install_qt_texts() turns Qt's built-in English texts into Russian ones. The context
// menu is built once before the call and once after it, and the buttons and the file dialog only
// after it, since each widget here takes its texts while it is being built.
class QtTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void russian_locale_gives_russian_qt_texts();
};

namespace {

// Separators have no text and would leave empty entries in the joined string.
QStringList menu_texts(QMenu& menu) {
  QStringList texts;
  for (const QAction* action : menu.actions())
    if (!action->isSeparator()) texts << action->text();
  return texts;
}

}  // namespace

void QtTextsTest::russian_locale_gives_russian_qt_texts() {
  QPlainTextEdit pane;
  pane.setPlainText(QStringLiteral("N10"));
  pane.selectAll();
  const std::unique_ptr<QMenu> english(pane.createStandardContextMenu());
  // Shows that the texts start out English, so the Russian ones below come from the call.
  QVERIFY(menu_texts(*english).join(u'|').contains(QStringLiteral("&Copy")));

  QVERIFY2(ui::install_qt_texts(QLocale(QLocale::Russian, QLocale::Russia)),
           "Qt's Russian translation is missing: install qt6-translations-l10n");

  QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                           QDialogButtonBox::No);
  QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Отмена"));
  QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("&Да"));
  QCOMPARE(buttons.button(QDialogButtonBox::No)->text(), QStringLiteral("&Нет"));

  const std::unique_ptr<QMenu> russian(pane.createStandardContextMenu());
  const QString items = menu_texts(*russian).join(u'|');
  QVERIFY2(items.contains(QStringLiteral("Копировать")), qPrintable(items));
  // Searched without the "&", so it also catches "&Copy" left over in a half-translated menu.
  QVERIFY2(!items.contains(QStringLiteral("Copy")), qPrintable(items));

  // Qt's own file dialog, as Open and Save show it.
  QFileDialog dialog;
  // A native dialog's labels belong to the desktop and would not be found among the QLabel
  // children.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  QStringList labels;
  for (const QLabel* label : dialog.findChildren<QLabel*>()) labels << label->text();
  QVERIFY2(labels.join(u'|').contains(QStringLiteral("Имя файла")), qPrintable(labels.join(u'|')));
}

QTEST_MAIN(QtTextsTest)
#include "qt_texts_test.moc"
