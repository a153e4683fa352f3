// What the window's picture programs share: the start before the window,
// and the word to the picture taker that the window is drawn.
#pragma once

#include <QDir>
#include <QFile>
#include <QRect>
#include <QString>
#include <QWidget>

#include "program.h"
#include "settings/startup.h"

namespace shot {

// Before the QApplication: the decimal comma of the Russian regional
// settings the tool is made for, whatever locale the picture is taken in.
inline void use_comma() {
  ui::set_decimal_mark_source([] { return ','; });
  ui::read_decimal_mark();
}

// After it: the program's title, and its files in the working folder,
// which must hold setting.ini.
inline void use_working_folder() {
  ui::Title = QStringLiteral("Project1");
  settings::set_exe_dir_source([] { return QFile::encodeName(QDir::currentPath()).toStdString(); });
}

// Writes a place on the screen ("WxH+X+Y", as ImageMagick's crop takes
// it) to the file ready.
inline void say_ready(const QRect& r, const QString& ready) {
  QFile f(ready);
  if (f.open(QIODevice::WriteOnly))
    f.write(QStringLiteral("%1x%2+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toUtf8());
}

// The window's place.
inline void say_ready(const QWidget& window, const QString& ready) { say_ready(window.frameGeometry(), ready); }

}  // namespace shot
