// One of the window's two panes as its commands see it. Programs up to a
// size live in Qt's own text pane, which they have always lived in; a text
// that grows past that size (an Open, a run's results, a paste) moves, in
// the same place of the layout, to the pane for large programs, keeping the
// font, the colour, the hint and the focus. Emptied, the pane goes back to
// Qt's own. The commands talk to this class only, never to either widget.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPlainTextEdit>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "store/line_store.h"

class QMimeData;
class QWidget;

namespace ui {

class Busy;
class LargePane;

// A line text made ready for a pane: a text past the pane's size already in
// a store of the large pane; a text read as UTF-8 that Qt's pane takes, in
// Qt's characters.
struct PaneText {
  std::string line_text;
  std::unique_ptr<store::LineStore> store;
  QString characters;
};

// The most characters a pane keeps in Qt's own text pane. Qt's pane takes
// about a second to show a few megabytes and gigabytes for tens of them.
inline constexpr std::size_t kLargeText = std::size_t(1) << 20;

// Qt's own pane, which hands a paste or a drop of text to a taker first, and
// takes nothing from data without text.
class PlatformPane : public QPlainTextEdit {
 public:
  using QPlainTextEdit::QPlainTextEdit;
  // Returns whether it took the data; if not, the pane inserts it as usual.
  std::function<bool(const QMimeData*)> take_insert;

 protected:
  void insertFromMimeData(const QMimeData* source) override;
};

class WindowPane : public QObject {
  Q_OBJECT

 public:
  // The pane in Qt's own widget, which sits alone in its panel's layout.
  explicit WindowPane(PlatformPane* platform);

  PlatformPane* platform() const { return platform_; }
  LargePane* large() const { return large_; }  // nullptr until a text first needed it
  bool is_large() const { return shown_large_; }
  // The widget in view, which takes the keys, and its viewport, which takes the mouse.
  QWidget* widget() const;
  QWidget* viewport() const;
  // Whether watched is the widget in view, or its viewport.
  bool is_widget(const QObject* watched) const;
  bool is_viewport(const QObject* watched) const;

  // Characters from which a text goes to the large pane; tests lower it.
  void set_large_text(std::size_t characters) { large_text_ = characters; }

  // Characters, each line break one.
  std::size_t size() const;
  // The whole text as code-page bytes with CR LF line breaks.
  std::string text() const;
  // The same text from offset (in characters, as size() counts them), into
  // out: at least least bytes of it up to a line break, or the rest; Qt's
  // pane, which holds a few megabytes at most, gives all of it at once.
  // Returns the offset after it, size() at the end. A reader that lets the
  // window run between pieces takes them this way: an edit meanwhile changes
  // what it reads, never where it may read.
  std::size_t text_piece(std::size_t offset, std::size_t least, std::string& out) const;
  // The same piece with its line breaks as the pane keeps them ("\n" in the
  // large pane), for a reader that takes any line end, such as the converters.
  std::size_t piece(std::size_t offset, std::size_t least, std::string& out) const;
  // Lines as Qt counts them: line breaks + 1.
  std::size_t line_count() const;
  // Lines as the converters count them, from 0, each line break (a soft one
  // of Qt's pane too) ending one: the line that holds offset.
  std::size_t line_of(std::size_t offset) const;
  // That line selected, the caret at its start, and scrolled into view (the
  // last line for one past the end).
  void select_line(std::size_t line);
  // Where the next appended line starts: the end of the text when it is
  // empty or ends in a line break, otherwise after the break the append adds.
  std::size_t append_offset() const;
  // Scrolls so that the line holding offset is the top line in view (or as
  // near the top as the text's end lets it come), from its start; the caret
  // and the selection stay.
  void scroll_line_to_top(std::size_t offset);
  // Replaces the text with a line text; nothing to undo.
  void set_line_text(std::string_view line_text);
  // The same in two steps: prepare, which touches no widget and may run on
  // any thread, then set_prepared.
  PaneText prepare(std::string line_text) const;
  // A line text in UTF-8 made ready the same way: Qt's pane keeps its
  // characters; the large pane, which holds Windows-1251, "?" for each one
  // that Windows-1251 cannot hold, as a character typed into it.
  PaneText prepare_utf8(std::string_view utf8) const;
  void set_prepared(PaneText text);

  // Whether coming more characters appended would keep the text in the
  // large pane, whose store a run's workers may then build.
  bool keeps_store_for(std::size_t coming) const { return shown_large_ || size() + coming > large_text_; }

  // Lines (CR LF breaks) that come in pieces, each ending after a line
  // break, appended as one append of them all: by the panes' append rule,
  // in one undo step, in the large pane when the whole takes the pane past
  // its size. Until then Qt's pane gets nothing before finish().
  class Appending {
   public:
    explicit Appending(WindowPane& pane) : pane_(pane) {}
    void add(std::string_view lines);
    // The same lines in a store of their own, built off the window's thread:
    // the large pane takes its blocks as they are where the rule allows.
    void add(store::LineStore lines);
    void finish();

   private:
    WindowPane& pane_;
    std::string held_;     // lines for Qt's pane, while the whole may still fit it
    bool joined_ = false;  // the large pane has this append's undo step
  };
  // Appends lines in one go the same way; a large pane takes them in pieces
  // of kAppendPiece, busy ticking in between.
  static constexpr std::size_t kAppendPiece = std::size_t(1) << 20;
  void append_lines(std::string_view lines, Busy* busy = nullptr);
  // No line left, nothing to undo; back in Qt's own pane.
  void clear();
  // The clipboard's text put in place of the whole text, as the pane's own
  // paste puts it over a selection of everything, in one undo step; with no
  // text on the clipboard the pane is emptied, undoably too. A text too
  // large for Qt's pane moves the pane first, with the text it replaces.
  void paste_over_all();
  // Everything selected; its text to the clipboard as plain text, unless empty.
  void copy_all();

  QFont font() const;
  void set_font(const QFont& font);
  void set_text_colour(const QColor& colour);

 signals:
  // The widget in view changed.
  void moved();

 private:
  // The large pane's whole text as Qt's characters ("\n" breaks).
  QString large_string() const;
  // The large pane built, hidden, in the platform pane's place, its font and colours.
  void make_large();
  // A paste or drop into Qt's pane that would take it past the size: into
  // the large pane instead, at the caret.
  bool insert_large(const QMimeData* data);
  // Into the large pane, with the text it shows now, before a text passes the size.
  void go_large();
  // Back into Qt's own pane, the large pane emptied.
  void go_platform();
  void show_widget(bool large);

  PlatformPane* platform_;
  // The line text of Qt's pane, kept from the last time it was read or
  // appended to until its text changes otherwise: what a run's hand-off
  // writes to the work file, without reading the pane once more.
  mutable std::optional<std::string> platform_text_;
  bool appending_ = false;  // an append that keeps platform_text_ up to date is under way
  LargePane* large_ = nullptr;
  bool shown_large_ = false;
  std::size_t large_text_ = kLargeText;
};

}  // namespace ui
