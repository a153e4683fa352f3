/*
 * Loads the qtbase catalogue and registers it with the application.
 */
#include "qt_texts.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ui {

bool install_qt_texts(const QLocale& locale) {
  // Static, since the application keeps only a pointer to it.
  static QTranslator qt_texts;
  if (!qt_texts.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return false;
  QCoreApplication::installTranslator(&qt_texts);
  return true;
}

}  // namespace ui
