// Program-wide values of the window program and the text conversions at the
// window's edge (Windows-1251 bytes inside, Qt strings outside).
#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <string>
#include <string_view>

#include "engine/directives.h"
#include "qtext/cp1251.h"

namespace ui {

// The directive set built at start-up and after every settings change.
extern engine::DirectiveSet ProgramDirectives;

// The program's title, the caption of every message box: the program file's
// name without its directory and without everything from its first ".",
// every character after the first in lower case. Set by the program entry.
extern QString Title;
QString title_from_file_name(const QString& path);

// Where the decimal mark comes from: the user's locale; tests replace it.
using DecimalMarkSource = std::function<char()>;
void set_decimal_mark_source(DecimalMarkSource source);  // nullptr restores the locale
// Sets engine::DecimalMark from the source.
void read_decimal_mark();

// The code-page conversions of every Qt window, under the window's names.
using qtext::append_cp1251;
using qtext::from_cp1251;
using qtext::to_cp1251;

// The error box's text: the message (code-page bytes) with a full stop
// appended when it is not empty and its last byte is above ".".
QString error_text(std::string_view message);

}  // namespace ui
