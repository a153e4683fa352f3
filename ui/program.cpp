#include "program.h"

#include <QFile>
#include <QFileInfo>

#include <array>

#include "engine/codepage.h"
#include "engine/locale_mark.h"
#include "engine/number_text.h"

namespace ui {

engine::DirectiveSet ProgramDirectives;
QString Title;

QString title_from_file_name(const QString& path) {
  QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.size() > 1) name = name.left(1) + name.mid(1).toLower();
  return name;
}

namespace {

DecimalMarkSource& mark_source() {
  static DecimalMarkSource source;
  return source;
}

// Byte for every UTF-16 unit of the basic plane; "?" where the code page has none.
const std::array<char, 65536>& unicode_to_byte() {
  static const std::array<char, 65536> table = [] {
    std::array<char, 65536> t;
    t.fill('?');
    for (int b = 0; b < 256; ++b)
      t[engine::cp1251_to_unicode(static_cast<unsigned char>(b))] = static_cast<char>(b);
    return t;
  }();
  return table;
}

}  // namespace

void set_decimal_mark_source(DecimalMarkSource source) { mark_source() = std::move(source); }

void read_decimal_mark() {
  const DecimalMarkSource& source = mark_source();
  engine::DecimalMark = source ? source() : engine::locale_decimal_mark();
}

QString from_cp1251(std::string_view bytes) {
  QString s(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = s.data();
  for (char b : bytes)
    *out++ = QChar(static_cast<char16_t>(engine::cp1251_to_unicode(static_cast<unsigned char>(b))));
  return s;
}

void append_cp1251(QStringView text, std::string& out) {
  const auto& table = unicode_to_byte();
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = text[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode())) {
      out += '?';
      ++i;
    } else {
      out += table[u];
    }
  }
}

std::string to_cp1251(QStringView text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  append_cp1251(text, out);
  return out;
}

std::string path_for_message(const std::string& path) {
  return to_cp1251(QFile::decodeName(QByteArray::fromStdString(path)));
}

QString error_text(std::string_view message) {
  QString text = from_cp1251(message);
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += u'.';
  return text;
}

}  // namespace ui
