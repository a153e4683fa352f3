// Shows the main window after a program file has been converted, with the
// findings panel under the panes, for pictures of the panel:
//   Project1_findings_screenshot READY PROGRAM mm|um [WIDTHxHEIGHT [ROW]]
// opens PROGRAM as Файл -> Открыть.. does, runs the conversion, optionally
// resizes the window and chooses a row of the panel as a click does, then
// writes the window's place on the screen to READY and stays open until it
// is killed. Runs in the working folder, which must hold setting.ini.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "Unit1.h"
#include "shot.h"
#include "findings_panel.h"
#include "platform.h"
#include "program.h"
#include "settings/startup.h"

int main(int argc, char* argv[]) {
  if (argc < 4) return 2;
  shot::use_comma();
  QApplication app(argc, argv);
  shot::use_working_folder();
  const QString ready = QString::fromLocal8Bit(argv[1]);
  const QString program = QString::fromLocal8Bit(argv[2]);
  const bool to_mm = QString::fromLocal8Bit(argv[3]) == QLatin1String("mm");
  const QStringList size = argc > 4 ? QString::fromLocal8Bit(argv[4]).split(u'x') : QStringList();
  const int row = argc > 5 ? QString::fromLocal8Bit(argv[5]).toInt() : -1;

  TForm1 form(ui::desktop_platform());
  Form1 = &form;
  form.move(0, 0);
  if (size.size() == 2) form.resize(size[0].toInt(), size[1].toInt());
  form.show();

  QTimer::singleShot(300, &form, [&] {
    form.open_named_file(program);
    (to_mm ? form.SpeedButton2 : form.SpeedButton3)->click();
    QTableView& table = *form.Findings->table();
    if (row >= 0 && row < table.model()->rowCount()) {
      const QModelIndex index = table.model()->index(row, 0);
      table.setFocus();
      table.setCurrentIndex(index);
      emit table.clicked(index);
    }
    QTimer::singleShot(700, &form, [&form, ready] {
      shot::say_ready(form, ready);
    });
  });
  return QApplication::exec();
}
