/*
 * Keeps the program-wide values and makes window text from paths and engine messages; a new
 * decimal mark source takes effect only at the next read_decimal_mark.
 */
#include "program.h"

#include <QFileInfo>

#include "engine/locale_mark.h"
#include "engine/number_text.h"

namespace ui {

engine::DirectiveSet ProgramDirectives;
QString Title;

QString title_from_file_name(const QString& path) {
  QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.indexOf(u'.');
  // Cuts at the first dot: "TOOL.v2.bin" becomes "TOOL", then "Tool".
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

namespace {

DecimalMarkSource& mark_source() {
  static DecimalMarkSource source;
  return source;
}

}  // namespace

void set_decimal_mark_source(DecimalMarkSource source) { mark_source() = std::move(source); }

void read_decimal_mark() {
  const DecimalMarkSource& source = mark_source();
  engine::DecimalMark = source ? source() : engine::locale_decimal_mark();
}

QString error_text(std::string_view message) {
  QString text = from_cp1251(message);
  // Unsigned, because Cyrillic bytes are negative in a signed char and would get no full stop.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += u'.';
  return text;
}

}  // namespace ui
