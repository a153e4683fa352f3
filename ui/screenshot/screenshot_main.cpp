// Shows the main window as a user leaves it after converting a program:
// "Очистить", a program pasted into the source pane, "Перевод в мм". Then
// writes the window's place on the screen to the file named by the first
// argument, for make_screenshot.sh to take the picture, and stays open until
// it is killed. Runs in the working folder, which must hold setting.ini.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include "Unit1.h"
#include "shot.h"
#include "platform.h"
#include "program.h"
#include "settings/startup.h"

int main(int argc, char* argv[]) {
  if (argc < 2) return 2;
  shot::use_comma();
  QApplication app(argc, argv);
  shot::use_working_folder();
  const QString ready = QString::fromLocal8Bit(argv[1]);

  TForm1 form(ui::desktop_platform());
  Form1 = &form;
  form.move(0, 0);
  form.show();

  QTimer::singleShot(300, &form, [&form, ready] {
    form.SpeedButton1->click();
    QApplication::clipboard()->setText(QStringLiteral(
        "N10 G90 G54\n"
        "N20 G00 X0 Y0 Z50000 S1200 M3\n"
        "N30 G01 Z-2000 F300\n"
        "N40 X125500 Y-40250 F1200\n"
        "N50 G02 X150000 Y-15750 I24500 J0\n"
        "N60 G01 X150000 Y20000\n"
        "N70 G00 Z50000\n"
        "N80 M30\n"));
    form.Memo1->paste();
    form.SpeedButton2->click();
    form.Memo1->setFocus();
    QTimer::singleShot(700, &form, [&form, ready] {
      shot::say_ready(form, ready);
    });
  });
  return QApplication::exec();
}
