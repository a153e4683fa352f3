// Shows the main window and its view «Траектория» as a user leaves them
// after opening a program and converting it: argv[2] opened, "Перевод в мм"
// ("Перевод в мкм" after the word um), the view open beside the window
// (whole numbers without a point read as millimetres after the word
// calculator). After the word menu: the main window alone at its design
// width, the toolbar's extension menu open. Then writes the place to take
// the picture of to the file named by argv[1] and stays open until it is
// killed. Runs in the working folder, which must hold setting.ini.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "Unit1.h"
#include "shot.h"
#include "platform.h"
#include "program.h"
#include "settings/startup.h"
#include "toolpath_window.h"

int main(int argc, char* argv[]) {
  if (argc < 3) return 2;
  shot::use_comma();
  QApplication app(argc, argv);
  shot::use_working_folder();
  const QString ready = QString::fromLocal8Bit(argv[1]);
  const QString program = QString::fromLocal8Bit(argv[2]);
  QStringList words;
  for (int i = 3; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);

  TForm1 form(ui::desktop_platform());
  Form1 = &form;
  form.move(0, 0);
  form.resize(words.contains(QStringLiteral("menu")) ? QSize(548, 452) : QSize(560, 760));
  form.show();

  QTimer::singleShot(300, &form, [&form, ready, program, words] {
    form.open_named_file(program);
    if (words.contains(QStringLiteral("menu"))) {
      auto* extension = form.ToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
      QTimer::singleShot(600, &form, [&form, ready] {
        shot::say_ready(form.frameGeometry().adjusted(0, 0, 160, 0), ready);  // the menu beside it
      });
      if (extension != nullptr) extension->showMenu();  // runs the menu until the picture is taken
      return;
    }
    (words.contains(QStringLiteral("um")) ? form.SpeedButton3 : form.SpeedButton2)->click();
    form.SpeedButton5->click();
    if (words.contains(QStringLiteral("calculator"))) form.Toolpath->whole_choice()->setCurrentIndex(1);
    form.Toolpath->move(575, 0);
    form.Toolpath->resize(700, 760);
    QTimer::singleShot(900, &form, [&form, ready] {
      shot::say_ready(form.frameGeometry() | form.Toolpath->frameGeometry(), ready);
    });
  });
  return QApplication::exec();
}
