// Program entry: the decimal mark, the toolkit, the main window, a file named
// on the command line, the event loop.
#include <QApplication>

#include "Unit1.h"
#include "platform.h"
#include "program.h"
#include "qt_texts.h"

int main(int argc, char* argv[]) {
  // Read before any window exists, and again on every locale change.
  ui::read_decimal_mark();

  QApplication app(argc, argv);
  QCoreApplication::setApplicationVersion(QStringLiteral(UMCONV_VERSION));
  ui::Title = ui::title_from_file_name(QCoreApplication::applicationFilePath());

  // The desktop entry the window belongs to, for its icon in the task bar.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.example.umconv"));
  // Qt's own dialogs and buttons in the user's language, when installed.
  ui::install_qt_texts();

  TForm1 form(ui::desktop_platform());
  Form1 = &form;
  form.show();
  form.open_command_line(QCoreApplication::arguments());
  const int rc = QApplication::exec();
  Form1 = nullptr;
  return rc;
}
