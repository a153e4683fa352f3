// Shows the main window and its view «Траектория» as a user leaves them
// after opening a program and converting it to millimetres: argv[2] opened,
// "Перевод в мм", the view open beside the window. Then writes "ready" to
// the file named by argv[1] and stays open until it is killed. Runs in the
// working folder, which must hold setting.ini.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTimer>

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

  TForm1 form(ui::desktop_platform());
  Form1 = &form;
  form.move(0, 0);
  form.resize(560, 700);
  form.show();

  QTimer::singleShot(300, &form, [&form, ready, program] {
    form.open_named_file(program);
    form.SpeedButton2->click();
    form.SpeedButton5->click();
    form.Toolpath->move(575, 0);
    form.Toolpath->resize(700, 760);
    QTimer::singleShot(900, &form, [ready] {
      QFile f(ready);
      if (f.open(QIODevice::WriteOnly)) f.write("ready");
    });
  });
  return QApplication::exec();
}
