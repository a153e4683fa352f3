/*
 * Decodes Windows-1251 bytes through the engine's code page and encodes UTF-16 through a reverse
 * table derived from that same mapping, with every encoding path ending in append_cp1251.
 */
#include "qtext/cp1251.h"

#include <QByteArray>
#include <QChar>
#include <QFile>

#include <array>

#include "engine/codepage.h"

namespace qtext {
namespace {

// Byte for every UTF-16 unit of the basic plane; "?" where the code page has none.
const std::array<char, 65536>& unicode_to_byte() {
  // Built on the first call and kept, so later conversions cost one lookup per unit.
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

QString from_cp1251(std::string_view bytes) {
  // One byte gives exactly one UTF-16 unit, so the loop overwrites all of the uninitialized
  // storage.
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
    // The bound is tested before the next unit is read; a valid pair consumes two units but yields
    // one "?".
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
  // Enough for any input, as no unit yields more than one byte.
  out.reserve(static_cast<std::size_t>(text.size()));
  append_cp1251(text, out);
  return out;
}

std::string local_path_for_message(const std::string& path) {
  return to_cp1251(QFile::decodeName(QByteArray::fromStdString(path)));
}

}  // namespace qtext
