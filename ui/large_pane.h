// A pane for programs too large for Qt's text document: it shows and edits
// a LineStore, painting only the lines in view, one character per cell of a
// fixed-pitch font, so that nothing it does grows with the text's size but
// taking and giving the whole text.
//
// Offsets are character offsets into the store's text ("\n" breaks). The
// caret and the anchor bound the selection.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QPointer>

class QDrag;
class QMenu;
class QMimeData;
class QTextLayout;

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/line_store.h"

namespace ui {

class LargePane : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit LargePane(QWidget* parent = nullptr);
  ~LargePane() override;

  const store::LineStore& store() const { return store_; }

  // Replaces the text with a line text, or with a store's text; caret at
  // the start, nothing to undo.
  void set_line_text(std::string_view line_text);
  void set_store(store::LineStore store);
  // Appends lines (CR LF breaks) by the panes' append rule, in one undo step;
  // with joined, in the step of the append just before, so that a large
  // result can come in pieces.
  void append_lines(std::string_view lines, bool joined = false);
  // The same for lines already in a store of their own (built off the
  // window's thread), while the text is empty or ends in a line break, where
  // the rule adds lines as they are.
  void append_store(store::LineStore lines, bool joined = false);
  // The selection replaced by a line text, as typing or pasting does.
  void insert_text(std::string_view line_text);

  std::size_t caret() const { return caret_; }
  std::size_t anchor() const { return anchor_; }
  // Characters [from, to) replaced by a line text, as one undo step.
  void replace_text(std::size_t from, std::size_t to, std::string_view line_text);

  // The caret to offset (clamped to the text); the anchor with it unless kept.
  void set_caret(std::size_t offset, bool keep_anchor = false);
  // The anchor and the caret (clamped to the text), as one move, as
  // assistive technology sets them.
  void set_selection(std::size_t anchor, std::size_t caret);
  void select_all();
  std::string selected_text() const;  // "\n" breaks

  void undo();
  void redo();
  void copy() const;
  void cut();
  // The clipboard's text, or the primary selection's, at the caret.
  void paste(QClipboard::Mode mode = QClipboard::Clipboard);

  // The first line in view.
  std::size_t first_line() const;
  // The cell of the character at offset, and the offset nearest a point, in
  // the viewport's coordinates.
  QRect character_rect(std::size_t offset) const;
  std::size_t offset_at(QPoint point) const;
  // Scrolls so that offset is in view.
  void scroll_to(std::size_t offset);

  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

  // Edits up to this many characters are told to assistive technology with
  // their text, as the platform pane tells every edit (it holds no more); a
  // larger one is told as a change at its offset without its text, which a
  // reader then reads as it needs.
  static constexpr std::size_t kToldText = std::size_t(1) << 20;

  // The platform pane's own context menu (its items, texts in the user's
  // language, shortcut hints and icons), acting on this pane; the caller
  // owns it.
  QMenu* createStandardContextMenu();

 protected:
  // Runs a drag of the selected text, whose data it holds, and returns the
  // action of its drop: Qt's drag, which tests stand in for.
  virtual Qt::DropAction exec_drag(QDrag& drag);

  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  // One undone or redone step: at offset, removed text gave way to inserted
  // characters. An insert keeps only its length; its text is read back when
  // it is undone.
  enum class KeyEdit { None, Typed, Backspace, Delete };
  struct Edit {
    std::size_t offset;
    std::string removed;
    std::size_t inserted;
    KeyEdit key;  // a key's edit of one character: the next such joins it
    bool with_below = false;  // undone and redone with the step below it
    std::size_t undo_caret = std::size_t(-1);  // where undoing it leaves the caret, if not after its text
  };

  // After the text is replaced: caret at the start, nothing to undo, in view
  // from the top; old_size characters gone, old their text if told.
  void text_replaced(std::size_t old_size, std::string_view old);
  void replace(std::size_t from, std::size_t to, std::string_view line_text, KeyEdit key = KeyEdit::None);
  // Whether an edit joins the last undo step, as the platform pane joins
  // typing, and runs of Backspace or of Delete, each without a caret move.
  bool joins_last(KeyEdit key, std::size_t from, std::size_t to, std::size_t inserted) const;
  // Tells assistive technology, when one listens, of an edit at offset:
  // removed_size characters gave way to inserted ones. removed is their text
  // when the edit is at most kToldText long.
  void tell_edit(std::size_t offset, std::size_t removed_size, std::string_view removed, std::size_t inserted);
  // Tells assistive technology of the caret and the selection, as the
  // platform pane does: the caret when it moved, then the selection when it
  // changed (or when forced, as each step of a mouse selection is). Held back
  // while a Telling lives, so that one action is told once, in its end state.
  void tell_moves();
  struct Telling {
    explicit Telling(LargePane* pane) : pane(pane) { ++pane->telling_; }
    ~Telling() {
      if (--pane->telling_ == 0) pane->tell_moves();
    }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;
    LargePane* pane;
  };
  // Undoes or redoes the last step of from, pushing its reverse on to.
  void step_back(std::vector<Edit>& from, std::vector<Edit>& to);
  // The caret to offset, scrolled into view or not.
  void place_caret(std::size_t offset, bool keep_anchor, bool scroll);
  // A selection made by words (after a double click) or by lines (after a
  // triple click), grown towards offset as the platform pane grows it.
  void extend_by_words(std::size_t offset, int x);
  void extend_by_lines(std::size_t offset);
  // The selected text dragged; moved where the drag drops it in this pane.
  void start_drag();
  void move_selection(std::size_t to);
  // One step of scrolling while a selection or a drag is held outside the view.
  void autoscroll();
  // The selected text as the primary selection, where the platform has one.
  void to_primary_selection();
  // Before the text changes: text handed out keeps what it was.
  void keep_lent_text();
  void appended(std::size_t end, bool joined);
  // After every caret move: the caret shown again, assistive technology told.
  void caret_moved();
  // Shows the caret and starts its blinking over, as after every move.
  void restart_blink();
  void handle_key(QKeyEvent* event);
  bool move_caret(QKeyEvent* event);
  // The start of the next or the previous word from offset.
  std::size_t word_move(std::size_t offset, bool forward) const;
  int visible_lines() const;
  // One line laid out by Qt's text layout in the pane's font, unwrapped.
  std::unique_ptr<QTextLayout> laid_out(std::size_t line) const;
  qreal char_width() const;  // a fixed-pitch font's cell, else the widest character
  qreal line_height() const;
  // Between the view's edges and the text: the platform pane's document margin.
  static int margin();
  void update_scroll_bars();
  void ensure_caret_visible();
  void note_line_length(std::size_t line);

  store::LineStore store_;
  QBasicTimer blink_;
  bool caret_shown_ = true;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  static constexpr std::size_t kNoGoal = std::size_t(-1);
  std::size_t goal_column_ = kNoGoal;  // the column up and down keep to
  std::size_t longest_line_ = 0;  // characters; never shrinks before the text is replaced
  std::vector<Edit> undo_;
  std::vector<Edit> redo_;

  // The mouse: a selection being made, or a press in the selection that may
  // start a drag of it.
  bool mouse_selecting_ = false;
  bool might_drag_ = false;
  QPoint press_point_;
  // The word a double click selected, the line a triple click did: what a
  // drag from them grows by. A press near triple_point_ while triple_ runs
  // is a triple click.
  struct Range {
    std::size_t from = 0, to = 0;
    bool empty() const { return from == to; }
  };
  Range word_, line_;
  QBasicTimer triple_;
  QPoint triple_point_;
  // A drag of this pane's text under way, and whether it dropped here.
  bool own_drag_ = false;
  bool dropped_here_ = false;
  // A drag over the pane: where it is, and where its text would go.
  bool in_drag_ = false;
  QPoint drag_point_;
  static constexpr std::size_t kNoOffset = std::size_t(-1);
  std::size_t drop_caret_ = kNoOffset;
  QBasicTimer autoscroll_;
  std::vector<QPointer<QMimeData>> lent_;  // text handed out, read when asked for

  // What assistive technology was last told, and what it is told next.
  int telling_ = 0;
  std::size_t told_caret_ = 0, told_anchor_ = 0;
  bool force_caret_ = false;  // the caret told even if where it was
  bool force_selection_ = false;  // the selection told even if unchanged
  bool selection_first_ = false;  // the selection told before the caret
};

}  // namespace ui
