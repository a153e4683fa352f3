// Qt's own texts (dialog buttons, the file and font dialogs, the panes'
// context menus) in the user's language.
#pragma once

#include <QLocale>

namespace ui {

// Installs Qt's translation for locale from Qt's translations folder, where
// Debian's qt6-translations-l10n puts it. Returns whether one was found;
// without one Qt's texts stay English. Call once, after the application
// object exists.
bool install_qt_texts(const QLocale& locale = QLocale());

}  // namespace ui
