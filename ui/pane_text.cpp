#include "pane_text.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include "engine/codepage.h"
#include "program.h"

namespace ui {
namespace {

// A soft line break (Shift+Enter) shows as a new line, so it counts as one.
bool is_line_break(QChar c) {
  return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

}  // namespace

std::string pane_text(const QPlainTextEdit& pane) {
  // The raw text keeps every character as typed (toPlainText() would turn a
  // no-break space into a blank); blocks are separated by U+2029.
  const QString raw = pane.document()->toRawText();
  std::string out;
  out.reserve(static_cast<std::size_t>(raw.size()) + 16);
  qsizetype start = 0;
  const qsizetype n = raw.size();
  for (qsizetype i = 0; i <= n; ++i) {
    if (i == n || is_line_break(raw[i])) {
      out += to_cp1251(QStringView(raw).mid(start, i - start));
      if (i < n) out += "\r\n";
      start = i + 1;
    }
  }
  return out;
}

QString pane_string(std::string_view line_text) {
  QString s(static_cast<qsizetype>(line_text.size()), Qt::Uninitialized);
  QChar* out = s.data();
  const std::size_t n = line_text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char b = line_text[i];
    if (b == '\r') {
      if (i + 1 < n && line_text[i + 1] == '\n') ++i;
      *out++ = u'\n';
    } else {
      *out++ = QChar(static_cast<char16_t>(engine::cp1251_to_unicode(static_cast<unsigned char>(b))));
    }
  }
  s.truncate(out - s.data());
  return s;
}

void append_lines(QPlainTextEdit& pane, std::string_view lines) {
  if (lines.empty()) return;
  QString added = pane_string(lines);
  QTextDocument& doc = *pane.document();
  const QString last = doc.lastBlock().text();
  const bool at_line_start = last.isEmpty() || last.back() == QChar::LineSeparator;
  if (!at_line_start) {
    // Each line then goes after a line break, until an empty line leaves the
    // text ending in a line break; from there each line comes with its own.
    // So the block gets a leading break and loses one break: the one that
    // ends its first empty line, or else its last.
    added.prepend(u'\n');
    const qsizetype empty_line = added.indexOf(QStringLiteral("\n\n"));
    if (empty_line >= 0)
      added.remove(empty_line, 1);
    else
      added.chop(1);
  }
  QTextCursor cursor(&doc);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  cursor.insertText(added);
  cursor.endEditBlock();
}

}  // namespace ui
