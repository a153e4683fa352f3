// A pane for programs too large for Qt's text document: it shows and edits
// a LineStore, painting only the lines in view, one character per cell of a
// fixed-pitch font, so that nothing it does grows with the text's size but
// taking and giving the whole text.
//
// The pane is the view: it takes keys (large_pane_keys.cpp) and the mouse,
// drags and drops (large_pane_mouse.cpp), and asks the others: the store
// for the text, PaneHistory for undo, PaneLayout for laid-out lines and
// their metrics, AccessibilityBridge for what assistive technology hears.
//
// Offsets are character offsets into the store's text ("\n" breaks). The
// caret and the anchor bound the selection.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>

class QDrag;
class QMenu;

#include <cstddef>
#include <string>
#include <string_view>

#include "large_pane_bridge.h"
#include "large_pane_history.h"
#include "large_pane_layout.h"
#include "lent_text.h"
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
  // their text; a larger one without it (see AccessibilityBridge).
  static constexpr std::size_t kToldText = AccessibilityBridge::kToldText;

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
  // Holds back what assistive technology hears while it lives, so that one
  // action is told once, in its end state: the caret and the selection as
  // they are when the last one goes.
  struct Telling {
    explicit Telling(LargePane* pane) : pane(pane) { pane->bridge_.hold(); }
    ~Telling() {
      if (pane->bridge_.let_go()) pane->bridge_.tell_moves(pane->caret_, pane->anchor_);
    }
    Telling(const Telling&) = delete;
    Telling& operator=(const Telling&) = delete;
    LargePane* pane;
  };

  // The store, to be changed: text handed out keeps what it was, and no
  // line stays laid out as it was.
  store::LineStore& store_to_edit();
  // After the text is replaced: caret at the start, nothing to undo, in view
  // from the top; old_size characters gone, old their text if told.
  void text_replaced(std::size_t old_size, std::string_view old);
  void appended(std::size_t end, bool joined);
  void replace(std::size_t from, std::size_t to, std::string_view line_text,
               PaneHistory::Key key = PaneHistory::Key::None);
  // Undoes (or redoes) the last step, the caret where the platform pane leaves it.
  void take_back(bool undoing);
  // After an edit at the caret: the caret shown, the view kept up.
  void after_edit();

  // The caret to offset, scrolled into view or not.
  void place_caret(std::size_t offset, bool keep_anchor, bool scroll);
  // After every caret move: the caret shown again, assistive technology told.
  void caret_moved();
  // Shows the caret and starts its blinking over, as after every move.
  void restart_blink();

  void handle_key(QKeyEvent* event);
  bool move_caret(QKeyEvent* event);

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

  void paint_line(QPainter& painter, std::size_t line, qreal y) const;
  int visible_lines() const;
  void update_scroll_bars();
  void ensure_caret_visible();
  void note_line_length(std::size_t line);

  store::LineStore store_;
  PaneHistory history_;
  PaneLayout layout_{*this, store_};
  AccessibilityBridge bridge_{this, store_};
  LentTexts lent_;  // text handed out, read when asked for
  QBasicTimer blink_;
  bool caret_shown_ = true;
  std::size_t caret_ = 0;
  std::size_t anchor_ = 0;
  static constexpr std::size_t kNoGoal = std::size_t(-1);
  std::size_t goal_column_ = kNoGoal;  // the column up and down keep to
  std::size_t longest_line_ = 0;  // characters; never shrinks before the text is replaced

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
  // The range selected, from its start to its end, not scrolled to.
  void select_range(const Range& range);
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
};

}  // namespace ui
