// The font command with Qt's own font dialog, the one the desktop gets, in
// English and in Russian: OK without a change in the dialog leaves both
// panes' font exactly as it was, on Qt's pane and on the large pane.
#include <QApplication>
#include <QFontDialog>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QTranslator>

#include <functional>
#include <memory>

#include "Unit1.h"
#include "large_pane.h"
#include "platform.h"
#include "window_pane.h"
#include "window_test_support.h"

using namespace window_test;

class FontDialogTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void ok_without_a_change_keeps_the_font_data();
  void ok_without_a_change_keeps_the_font();

 private:
  // The main window with the desktop's font dialog, the rest recorded.
  std::unique_ptr<TForm1> start_with_font_dialog() {
    return std::make_unique<TForm1>(ui::Platform{&boxes_, ui::desktop_platform().fonts, &word_, &files_, &questions_});
  }
  // Runs the font command; once its dialog shows, answer changes it and OK closes it.
  static void choose(TForm1& form, const std::function<void(QFontDialog&)>& answer) {
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFontDialog*>(QApplication::activeModalWidget());
      if (dialog == nullptr || answered) return;
      answered = true;
      answer(*dialog);
      dialog->accept();
    });
    poll.start(10);
    form.N5->trigger();
    QVERIFY(answered);
  }

  QTranslator russian_;
};

void FontDialogTest::init() { QVERIFY(begin()); }

void FontDialogTest::cleanup() {
  QCoreApplication::removeTranslator(&russian_);
  folder_.reset();
}

void FontDialogTest::ok_without_a_change_keeps_the_font_data() {
  QTest::addColumn<bool>("russian");
  QTest::addColumn<bool>("large");
  QTest::addColumn<bool>("chosen_before");  // a bold italic face chosen in the dialog first
  for (bool russian : {false, true})
    for (bool large : {false, true})
      for (bool chosen_before : {false, true})
        QTest::addRow("%s, %s pane%s", russian ? "Russian" : "English", large ? "large" : "Qt's",
                      chosen_before ? ", after a bold italic choice" : "")
            << russian << large << chosen_before;
}

void FontDialogTest::ok_without_a_change_keeps_the_font() {
  QFETCH(bool, russian);
  QFETCH(bool, large);
  QFETCH(bool, chosen_before);
  if (russian) {
    QVERIFY(russian_.load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCoreApplication::installTranslator(&russian_);
  }
  store_settings();
  auto form = start_with_font_dialog();
  if (large) {
    form->set_large_text(8);
    form->SourcePane->set_line_text("N10X1000\r\nN20Y2000\r\n");
    form->ResultPane->set_line_text("N10 X1 \r\nN20 Y2 \r\n");
    QVERIFY(form->SourcePane->is_large() && form->ResultPane->is_large());
  }
  if (chosen_before) {
    choose(*form, [](QFontDialog& dialog) {
      QFont bold_italic(QStringLiteral("Liberation Mono"), 11);
      bold_italic.setStyleName(QStringLiteral("Bold Italic"));
      dialog.setCurrentFont(bold_italic);
    });
    QVERIFY(form->SourcePane->font().bold());
  }
  const QFont before = form->SourcePane->font();
  const QColor colour = form->Memo1->palette().color(QPalette::Text);

  // The dialog shows the panes' face in their style, and OK closes it.
  QFont shown;
  choose(*form, [&shown](QFontDialog& dialog) { shown = dialog.currentFont(); });
  QCOMPARE(shown.family(), QFontInfo(before).family());
  QCOMPARE(shown.weight(), before.weight());
  QCOMPARE(shown.style(), before.style());

  QVERIFY(boxes_.errors.empty());
  for (ui::WindowPane* pane : {form->SourcePane, form->ResultPane}) {
    const QFont font = pane->widget()->font();
    QCOMPARE(font.toString(), before.toString());
    QCOMPARE(font, before);
    QCOMPARE(font.resolveMask(), before.resolveMask());
    QCOMPARE(QFontInfo(font).styleName(), QFontInfo(before).styleName());
    QCOMPARE(pane->widget()->palette().color(QPalette::Text), colour);
  }
}

QTEST_MAIN(FontDialogTest)
#include "font_dialog_test.moc"
