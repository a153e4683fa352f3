#include "pane_text.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <array>

#include "engine/codepage.h"
#include "engine/line_text.h"
#include "program.h"

namespace ui {
namespace {

// A soft line break (Shift+Enter) shows as a new line, so it counts as one.
bool is_line_break(QChar c) {
  return c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

}  // namespace

void pane_text_pieces(const QPlainTextEdit& pane, const std::function<void(std::string_view)>& take) {
  // The raw text keeps every character as typed (toPlainText() would turn a
  // no-break space into a blank); blocks are separated by U+2029. It is
  // converted a megabyte at a time, so that only the pane's own copy of a
  // large text is ever held twice.
  const QString raw = pane.document()->toRawText();
  constexpr qsizetype kChunk = 1 << 20;
  std::string piece;
  piece.reserve(static_cast<std::size_t>(std::min(raw.size(), kChunk)) * 2);
  const qsizetype n = raw.size();
  qsizetype start = 0;
  for (qsizetype i = 0; i < n; ++i) {
    if (is_line_break(raw[i])) {
      append_cp1251(QStringView(raw).mid(start, i - start), piece);
      piece += "\r\n";
      start = i + 1;
      if (piece.size() >= static_cast<std::size_t>(kChunk)) {
        take(piece);
        piece.clear();
      }
    }
  }
  append_cp1251(QStringView(raw).mid(start), piece);
  if (!piece.empty()) take(piece);
}

std::string pane_text(const QPlainTextEdit& pane) {
  std::string out;
  out.reserve(static_cast<std::size_t>(pane.document()->characterCount()) +
              static_cast<std::size_t>(pane.document()->blockCount()) + 16);
  pane_text_pieces(pane, [&out](std::string_view piece) { out.append(piece); });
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

std::array<std::string_view, 3> appended_pieces(std::string_view lines, bool at_line_start) {
  if (at_line_start) return {lines, {}, {}};
  // Each line then goes after a line break, until an empty line leaves the
  // text ending in a line break; from there each line comes with its own.
  // So the text gets a leading break and loses one break: the one that ends
  // its first empty line, or else its last.
  const std::string_view lead_break = "\r\n";
  if (lines.substr(0, 2) == "\r\n") return {lines, {}, {}};  // the first line is empty: its break is the lead one
  const std::size_t empty_line = lines.find("\r\n\r\n");
  if (empty_line != std::string_view::npos) return {lead_break, lines.substr(0, empty_line), lines.substr(empty_line + 2)};
  return {lead_break, lines.substr(0, lines.size() - 2), {}};
}

bool ends_at_line_start(const QPlainTextEdit& pane) {
  const QString last = pane.document()->lastBlock().text();
  return last.isEmpty() || last.back() == QChar::LineSeparator;
}

void append_lines(QPlainTextEdit& pane, std::string_view lines) {
  if (lines.empty()) return;
  QTextDocument& doc = *pane.document();
  // Pieces of the lines, so that a large result is never copied whole.
  const std::array<std::string_view, 3> pieces = appended_pieces(lines, ends_at_line_start(pane));
  QTextCursor cursor(&doc);
  cursor.movePosition(QTextCursor::End);
  cursor.beginEditBlock();
  // Converted and inserted a megabyte at a time, each cut after a line break
  // so that no CR LF is split.
  constexpr std::size_t kChunk = 1 << 20;
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const std::size_t cut = engine::piece_end(piece, 0, kChunk);
      cursor.insertText(pane_string(piece.substr(0, cut)));
      piece.remove_prefix(cut);
    }
  }
  cursor.endEditBlock();
}

void append_lines(store::LineStore& store, std::string_view lines) {
  if (lines.empty()) return;
  for (std::string_view piece : appended_pieces(lines, store.ends_at_line_start())) store.insert(store.size(), piece);
}

}  // namespace ui
