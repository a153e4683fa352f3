#include "window_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QLayout>
#include <QMimeData>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

#include "busy.h"
#include "engine/line_text.h"
#include "in_order.h"
#include "large_pane.h"
#include "pane_text.h"
#include "program.h"

namespace ui {

void PlatformPane::insertFromMimeData(const QMimeData* source) {
  // Qt's own insert crashes on an X11 clipboard that holds nothing (no
  // program owns it, as after a log-in); without text it has nothing to do.
  if (source == nullptr || !source->hasText()) return;
  if (take_insert && take_insert(source)) return;
  QPlainTextEdit::insertFromMimeData(source);
}

WindowPane::WindowPane(PlatformPane* platform) : QObject(platform), platform_(platform) {
  platform_->take_insert = [this](const QMimeData* data) { return insert_large(data); };
  connect(platform_->document(), &QTextDocument::contentsChange, this, [this] {
    if (!appending_) platform_text_.reset();
  });
}

QWidget* WindowPane::widget() const {
  if (shown_large_) return large_;
  return platform_;
}

QWidget* WindowPane::viewport() const {
  if (shown_large_) return large_->viewport();
  return platform_->viewport();
}

bool WindowPane::is_widget(const QObject* watched) const { return watched != nullptr && watched == widget(); }

bool WindowPane::is_viewport(const QObject* watched) const {
  return watched != nullptr && watched == viewport();
}

std::size_t WindowPane::size() const {
  if (shown_large_) return large_->store().size();
  // The document counts one paragraph end after its last block.
  return static_cast<std::size_t>(platform_->document()->characterCount() - 1);
}

std::string WindowPane::text() const {
  if (!shown_large_) {
    if (!platform_text_) platform_text_ = pane_text(*platform_);
    return *platform_text_;
  }
  std::string out;
  out.reserve(size() + line_count() + 16);
  large_->store().line_text_pieces([&out](std::string_view piece) { out.append(piece); });
  return out;
}

std::size_t WindowPane::text_piece(std::size_t offset, std::size_t least, std::string& out) const {
  if (shown_large_) return large_->store().line_text_piece(offset, least, out);
  out.clear();
  if (offset == 0) out = text();
  return size();
}

std::size_t WindowPane::piece(std::size_t offset, std::size_t least, std::string& out) const {
  if (shown_large_) return large_->store().piece(offset, least, out);
  return text_piece(offset, least, out);
}

std::size_t WindowPane::line_count() const {
  if (shown_large_) return large_->store().line_count();
  return static_cast<std::size_t>(platform_->blockCount());
}

namespace {

// A pane line's soft line breaks (Shift+Enter), each of which ends a line too.
std::size_t soft_breaks(QStringView text) { return static_cast<std::size_t>(text.count(QChar::LineSeparator)); }

}  // namespace

std::size_t WindowPane::line_of(std::size_t offset) const {
  if (shown_large_) return large_->store().line_of(std::min(offset, size()));
  const QTextDocument& doc = *platform_->document();
  const QTextBlock at = doc.findBlock(static_cast<int>(std::min(offset, size())));
  std::size_t line = 0;
  for (QTextBlock block = doc.begin(); block.isValid() && block != at; block = block.next())
    line += 1 + soft_breaks(block.text());
  return line + soft_breaks(QStringView(at.text()).left(static_cast<qsizetype>(offset) - at.position()));
}

void WindowPane::select_line(std::size_t line) {
  if (shown_large_) {
    const store::LineStore& store = large_->store();
    line = std::min(line, store.line_count() - 1);
    const std::size_t start = store.line_start(line);
    large_->set_caret(start + store.line_length(line));
    large_->set_caret(start, true);
    return;
  }
  const QTextDocument& doc = *platform_->document();
  QTextBlock block = doc.begin();
  std::size_t first = 0;  // the line the block starts with
  while (block.next().isValid() && first + 1 + soft_breaks(block.text()) <= line) {
    first += 1 + soft_breaks(block.text());
    block = block.next();
  }
  const QString text = block.text();
  qsizetype start = 0;
  for (; first < line; ++first) {
    const qsizetype soft = text.indexOf(QChar::LineSeparator, start);
    if (soft < 0) break;
    start = soft + 1;
  }
  qsizetype end = text.indexOf(QChar::LineSeparator, start);
  if (end < 0) end = text.size();
  QTextCursor cursor(platform_->document());
  cursor.setPosition(block.position() + static_cast<int>(end));
  cursor.setPosition(block.position() + static_cast<int>(start), QTextCursor::KeepAnchor);
  platform_->setTextCursor(cursor);
  platform_->ensureCursorVisible();
}

std::size_t WindowPane::append_offset() const {
  const bool at_line_start = shown_large_ ? large_->store().ends_at_line_start() : ends_at_line_start(*platform_);
  return size() + (at_line_start ? 0 : 1);
}

void WindowPane::scroll_line_to_top(std::size_t offset) {
  offset = std::min(offset, size());
  QAbstractScrollArea* view = platform_;
  int top = 0;
  if (shown_large_) {
    view = large_;
    top = static_cast<int>(large_->store().line_of(offset));
  } else {
    // Qt's pane scrolls by the lines it lays out, a block's soft breaks
    // starting lines of their own.
    const QTextBlock block = platform_->document()->findBlock(static_cast<int>(offset));
    const QTextLayout* layout = block.layout();
    const QTextLine line = layout != nullptr ? layout->lineForTextPosition(static_cast<int>(offset) - block.position())
                                             : QTextLine();
    top = block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0);
  }
  view->verticalScrollBar()->setValue(top);
  view->horizontalScrollBar()->setValue(0);
}

void WindowPane::set_line_text(std::string_view line_text) {
  if (line_text.size() > large_text_) {
    make_large();
    large_->set_line_text(line_text);
    platform_->clear();
    show_widget(true);
    return;
  }
  if (shown_large_) go_platform();
  platform_->setPlainText(pane_string(line_text));
}

PaneText WindowPane::prepare(std::string line_text) const {
  PaneText text;
  if (line_text.size() > large_text_) {
    text.store = std::make_unique<store::LineStore>();
    text.store->assign(line_text);
  } else {
    text.line_text = std::move(line_text);
  }
  return text;
}

PaneText WindowPane::prepare_utf8(std::string_view utf8) const {
  PaneText text;
  // Never more characters than bytes, nor more bytes than four a character.
  if (utf8.size() <= 4 * large_text_) {
    QString characters = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    if (static_cast<std::size_t>(characters.size()) <= large_text_) {
      text.characters = characters.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
      return text;
    }
  }
  // Decoded a piece at a time, each cut before a character's first byte.
  std::string line_text;
  line_text.reserve(utf8.size());
  constexpr std::size_t kPiece = std::size_t(1) << 20;
  while (!utf8.empty()) {
    std::size_t cut = std::min(utf8.size(), kPiece);
    while (cut < utf8.size() && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) ++cut;
    append_cp1251(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(cut)), line_text);
    utf8.remove_prefix(cut);
  }
  text.store = std::make_unique<store::LineStore>();
  text.store->assign(line_text);
  return text;
}

void WindowPane::set_prepared(PaneText text) {
  if (!text.characters.isNull()) {
    if (shown_large_) go_platform();
    platform_->setPlainText(text.characters);
    return;
  }
  if (!text.store) {
    set_line_text(text.line_text);
    return;
  }
  make_large();
  large_->set_store(std::move(*text.store));
  platform_->clear();
  show_widget(true);
}

void WindowPane::Appending::add(std::string_view lines) {
  if (!pane_.shown_large_) {
    if (pane_.size() + held_.size() + lines.size() <= pane_.large_text_) {
      held_.append(lines);
      return;
    }
    pane_.go_large();
    // What was held opens the large pane's undo step, without a second copy.
    const std::string held = std::move(held_);
    held_ = std::string();
    add(held);
  }
  // Each piece ends after a line break; the append rule then gives the
  // pieces, joined in one undo step, the text of the whole.
  pane_.large_->append_lines(lines, joined_);
  joined_ = joined_ || !lines.empty();
}

void WindowPane::Appending::add(store::LineStore lines) {
  const store::LineStore* store = pane_.shown_large_ ? &pane_.large_->store() : nullptr;
  if (store == nullptr || !store->ends_at_line_start()) {
    std::string line_text;
    lines.line_text_pieces([&line_text](std::string_view piece) { line_text.append(piece); });
    add(line_text);
    return;
  }
  const bool empty = lines.size() == 0;
  pane_.large_->append_store(std::move(lines), joined_);
  joined_ = joined_ || !empty;
}

void WindowPane::Appending::finish() {
  if (pane_.shown_large_ || held_.empty()) return;
  // The line text the pane will hold, where it is known: the append rule's
  // pieces behind what it holds now. (Lines broken by CR LF alone, as the
  // conversions write them, come back from the pane as they went in.)
  std::optional<std::string>& known = pane_.platform_text_;
  if (known && engine::breaks_are_cr_lf(held_)) {
    for (std::string_view piece : appended_pieces(held_, ends_at_line_start(*pane_.platform_))) known->append(piece);
  } else {
    known.reset();
  }
  pane_.appending_ = true;
  ui::append_lines(*pane_.platform_, held_);
  pane_.appending_ = false;
  held_ = std::string();
}

void WindowPane::append_lines(std::string_view lines, Busy* busy) {
  Appending appending(*this);
  while (!lines.empty()) {
    const std::size_t cut = engine::piece_end(lines, 0, kAppendPiece);
    appending.add(lines.substr(0, cut));
    lines.remove_prefix(cut);
    if (busy != nullptr && !lines.empty()) busy->tick();
  }
  appending.finish();
}

void WindowPane::clear() {
  if (shown_large_) go_platform();
  platform_->clear();
}

void WindowPane::paste_over_all() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  const QString text = data != nullptr && data->hasText() ? data->text() : QString();
  if (!shown_large_ && static_cast<std::size_t>(text.size()) > large_text_) go_large();
  if (shown_large_) {
    large_->select_all();
    large_->insert_text(to_cp1251(text));
    return;
  }
  QTextCursor all = platform_->textCursor();
  all.beginEditBlock();
  all.select(QTextCursor::Document);
  all.removeSelectedText();
  platform_->setTextCursor(all);
  platform_->paste();  // through insert_large, which finds it fits
  all.endEditBlock();
}

bool WindowPane::insert_large(const QMimeData* data) {
  if (data == nullptr || !data->hasText()) return false;
  const QString text = data->text();
  if (size() + static_cast<std::size_t>(text.size()) <= large_text_) return false;
  go_large();
  large_->insert_text(to_cp1251(text));
  return true;
}

void WindowPane::copy_all() {
  if (shown_large_) {
    large_->select_all();
    if (size() == 0) return;
    QApplication::clipboard()->setText(large_string());
    return;
  }
  platform_->selectAll();
  const QTextCursor all = platform_->textCursor();
  if (!all.hasSelection()) return;
  // The selection ends its lines in U+2029, or U+2028 after Shift+Enter.
  QString text = all.selectedText();
  text.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
  QApplication::clipboard()->setText(text);
}

QString WindowPane::large_string() const {
  // Pieces taken with the window painting between them and turned into Qt's
  // characters on the workers, so that the code-page text is never held whole.
  constexpr std::size_t kPiece = std::size_t(256) << 10;
  Busy busy(large_, QStringLiteral("Копирование..."));
  InOrder<QString> converting;
  QString text;
  text.reserve(static_cast<qsizetype>(size()));
  for (std::size_t offset = 0; offset < size() || !converting.empty();) {
    while (converting.room() && offset < size()) {
      std::string piece;
      offset = large_->store().piece(offset, kPiece, piece);
      converting.start([piece = std::move(piece)] { return from_cp1251(piece); });
    }
    text += converting.take(busy);
    busy.tick();
  }
  return text;
}

QFont WindowPane::font() const { return platform_->font(); }

void WindowPane::set_font(const QFont& font) {
  platform_->setFont(font);
  if (large_) large_->setFont(font);
}

void WindowPane::set_text_colour(const QColor& colour) {
  QPalette palette = platform_->palette();
  palette.setColor(QPalette::Text, colour);
  platform_->setPalette(palette);
  if (large_) large_->setPalette(palette);
}

void WindowPane::make_large() {
  if (large_) return;
  QWidget* panel = platform_->parentWidget();
  large_ = new LargePane(panel);
  large_->hide();
  large_->setFont(platform_->font());
  large_->setPalette(platform_->palette());
  large_->setToolTip(platform_->toolTip());
  // As in Qt's pane, drags go to the viewport, where the window looks for dropped files.
  large_->viewport()->setAcceptDrops(true);
  panel->layout()->addWidget(large_);
}

void WindowPane::go_large() {
  make_large();
  // The text and the selection as they are; the undo history stays behind.
  const QTextCursor cursor = platform_->textCursor();
  large_->set_line_text(text());
  large_->set_caret(static_cast<std::size_t>(cursor.anchor()));
  large_->set_caret(static_cast<std::size_t>(cursor.position()), true);
  platform_->clear();
  show_widget(true);
}

void WindowPane::go_platform() {
  large_->set_line_text({});
  show_widget(false);
}

void WindowPane::show_widget(bool large) {
  QWidget* from = widget();
  shown_large_ = large;
  QWidget* to = widget();
  if (from == to) return;
  const bool focused = from->hasFocus();
  to->show();
  from->hide();
  to->parentWidget()->layout()->activate();  // in the other's place now, not after the next event
  if (focused) to->setFocus();
  emit moved();
}

}  // namespace ui
