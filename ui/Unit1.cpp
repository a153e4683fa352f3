#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPalette>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <new>
#include <utility>

#include "busy.h"
#include "findings_panel.h"
#include "engine/number_text.h"
#include "pane_text.h"
#include "program.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "settings/window_place.h"
#include "toolpath_window.h"
#include "Unit2.h"
#include "window_pane.h"

TForm1* Form1 = nullptr;

namespace {

namespace names = settings::names;

// Sizes in pixels at 96 dots per inch.
constexpr int kClientWidth = 548;   // outer 556 less a 4-pixel frame on each side
constexpr int kClientHeight = 418;  // outer 452 less the caption bar and the frame
constexpr int kToolBarHeight = 29;
constexpr int kButtonWidth = 110;
constexpr int kButtonHeight = 22;
constexpr int kSeparatorWidth = 8;
constexpr int kStatusBarHeight = 19;
constexpr int kSourcePaneWidth = 185;
constexpr int kSplitterWidth = 3;
constexpr int kFindingsHeight = 120;  // the findings panel's at start: a few rows

QFont pane_design_font() {
  QFont font(QStringLiteral("Courier New"), 8);
  font.setStyleHint(QFont::TypeWriter);
  return font;
}

QFont window_design_font() {
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  return font;
}

ui::PlatformPane* make_pane(QWidget* parent, const QString& hint) {
  auto* pane = new ui::PlatformPane(parent);
  pane->setLineWrapMode(QPlainTextEdit::NoWrap);
  pane->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  pane->setFont(pane_design_font());
  pane->setToolTip(hint);
  pane->setTabChangesFocus(true);
  pane->setFocusPolicy(Qt::StrongFocus);
  // One empty line, caret at the start.
  pane->setPlainText(QStringLiteral("\n"));
  pane->moveCursor(QTextCursor::Start);
  auto* layout = new QVBoxLayout(parent);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(pane);
  return pane;
}

QPushButton* make_button(QToolBar* bar, const QString& caption) {
  auto* button = new QPushButton(caption, bar);
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setFocusPolicy(Qt::NoFocus);  // Tab moves between the panes only
  bar->addWidget(button);
  return button;
}

// A button of the toolbar that triggers a menu's item: where the toolbar
// has no room for it, its extension button offers the item in a menu.
QToolButton* make_action_button(QToolBar* bar, QAction* item) {
  bar->addAction(item);
  auto* button = static_cast<QToolButton*>(bar->widgetForAction(item));
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setFocusPolicy(Qt::NoFocus);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setAutoRaise(false);  // raised as the push buttons beside it
  return button;
}

void add_separator(QToolBar* bar) {
  auto* gap = new QWidget(bar);
  gap->setFixedSize(kSeparatorWidth, kButtonHeight);
  bar->addWidget(gap);
}

// The size the window first opens at: about two thirds of the screen, so
// that each pane shows a program line whole; never below the design size,
// nor above the screen.
QSize first_size(const QScreen* screen) {
  const QSize design(kClientWidth, kClientHeight);
  if (screen == nullptr) return design;
  const QSize free = screen->availableGeometry().size();
  return design.expandedTo(free * 2 / 3).boundedTo(free);
}

// Caption, icon, font, the first size, and the middle of the screen.
void set_up_frame(TForm1& form) {
  form.setWindowTitle(QStringLiteral("Для Ортвил. "));
  form.setWindowIcon(QIcon(QStringLiteral(":/icons/project1.png")));
  form.setFont(window_design_font());
  form.resize(first_size(form.screen()));
  if (QScreen* s = form.screen()) form.move(s->availableGeometry().center() - form.rect().center());
}

// The screen that shows enough of a window at place to take hold of its
// top edge, or none.
QScreen* screen_showing(const QRect& place) {
  const QRect top_edge(place.left(), place.top(), place.width(), 30);
  for (QScreen* s : QGuiApplication::screens()) {
    const QRect seen = s->availableGeometry().intersected(top_edge);
    if (seen.width() >= 100 && seen.height() >= 10) return s;
  }
  return nullptr;
}

void build_main_menu(TForm1& form) {
  form.MainMenu1 = form.menuBar();
  form.N1 = form.MainMenu1->addMenu(QStringLiteral("Файл"));
  form.N2 = form.N1->addAction(QStringLiteral("Открыть.."));
  form.save = form.N1->addAction(QStringLiteral("Сохранить как.. (резултат)"));
  form.N9 = form.N1->addSeparator();
  form.NinWord = form.N1->addAction(QStringLiteral("Результат в Word"));
  form.N4 = form.MainMenu1->addMenu(QStringLiteral("Конверт"));
  form.N8 = form.N4->addAction(QStringLiteral("Перевод в мм"));
  form.Nincpu = form.N4->addAction(QStringLiteral("Перевод в мкм"));
  form.N6 = form.MainMenu1->addAction(QStringLiteral("Очистить"));
  form.N3 = form.MainMenu1->addMenu(QStringLiteral("Настройки"));
  form.N5 = form.N3->addAction(QStringLiteral("Шрифт"));
  form.N7 = form.N3->addSeparator();
  form.Setting = form.N3->addAction(QStringLiteral("настройки"));
  form.N10 = form.MainMenu1->addMenu(QStringLiteral("Вид"));
  form.NPath = form.N10->addAction(QStringLiteral("Траектория"));
}

// Empty until a run tells what it found (build_findings_panel).
void build_status_bar(TForm1& form) {
  form.StatusBar1 = form.statusBar();
  form.StatusBar1->setFixedHeight(kStatusBarHeight);
}

// Panel1 fills the window between menu and status bar; the column it
// returns holds the toolbar above the panes.
QVBoxLayout& build_client_area(TForm1& form) {
  form.Panel1 = new QWidget(&form);
  form.setCentralWidget(form.Panel1);
  auto* column = new QVBoxLayout(form.Panel1);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return *column;
}

// Five buttons with gaps between them; "Поверх всех" stays down when
// clicked. The fifth, the view's, is past the window's design width: the
// toolbar's extension button offers it there.
void build_toolbar(TForm1& form, QVBoxLayout& column) {
  form.ToolBar1 = new QToolBar(form.Panel1);
  form.ToolBar1->setMovable(false);
  form.ToolBar1->setFloatable(false);
  form.ToolBar1->setFixedHeight(kToolBarHeight);
  add_separator(form.ToolBar1);
  form.SpeedButton2 = make_button(form.ToolBar1, QStringLiteral("Перевод в мм"));
  add_separator(form.ToolBar1);
  form.SpeedButton3 = make_button(form.ToolBar1, QStringLiteral("Перевод в мкм"));
  add_separator(form.ToolBar1);
  form.SpeedButton1 = make_button(form.ToolBar1, QStringLiteral("Очистить"));
  add_separator(form.ToolBar1);
  form.SpeedButton4 = make_button(form.ToolBar1, QStringLiteral("Поверх всех"));
  form.SpeedButton4->setCheckable(true);
  add_separator(form.ToolBar1);
  form.SpeedButton5 = make_action_button(form.ToolBar1, form.NPath);
  column.addWidget(form.ToolBar1);
}

// The source pane at its design width and the result pane, which takes
// what the window gains; then the seams the commands see them through.
void build_panes(TForm1& form, QVBoxLayout& column) {
  form.Splitter1 = new QSplitter(Qt::Horizontal, form.Panel1);
  form.Splitter1->setHandleWidth(kSplitterWidth);
  form.Splitter1->setChildrenCollapsible(false);
  form.Panel2 = new QWidget(form.Splitter1);
  ui::PlatformPane* source = make_pane(form.Panel2, QStringLiteral("двойной клик вставка из буфера"));
  form.Memo1 = source;
  form.Panel3 = new QWidget(form.Splitter1);
  ui::PlatformPane* result = make_pane(form.Panel3, QStringLiteral("двойной клик копирует содержимое в буфер "));
  form.Memo2 = result;
  form.Splitter1->addWidget(form.Panel2);
  form.Splitter1->addWidget(form.Panel3);
  form.Splitter1->setStretchFactor(0, 0);
  form.Splitter1->setStretchFactor(1, 1);
  column.addWidget(form.Splitter1, 1);
  form.SourcePane = new ui::WindowPane(source);
  form.ResultPane = new ui::WindowPane(result);
}

// The findings panel under the panes, the two sharing the height in a
// splitter of their own.
void build_findings_panel(TForm1& form, QVBoxLayout& column) {
  auto* split = new QSplitter(Qt::Vertical, form.Panel1);
  split->setChildrenCollapsible(false);
  delete column.replaceWidget(form.Splitter1, split);
  column.setStretchFactor(split, 1);
  form.Findings = new ui::FindingsPanel(split);
  split->addWidget(form.Splitter1);
  split->addWidget(form.Findings);
  split->setStretchFactor(0, 1);
  split->setStretchFactor(1, 0);
  split->setSizes({kClientHeight, kFindingsHeight});
  form.StatusBar1->addWidget(form.Findings->status());
}

// What the font, Open and Save dialogs start from.
void set_up_dialogs(TForm1& form) {
  form.FontDialog1.Font = window_design_font();
  form.FontDialog1.Color = form.Memo1->palette().color(QPalette::Text);
  form.SaveDialog1.DefaultExt = QStringLiteral("txt");
}

// An empty face name leaves the face as it was.
void set_pane_face(ui::WindowPane& pane, const QString& face) {
  if (face.isEmpty()) return;
  QFont font = pane.font();
  font.setFamily(face);
  pane.set_font(font);
}

// Qt takes no size of 0 or less; such a size leaves the size as it was.
void set_pane_size(ui::WindowPane& pane, int points) {
  if (points <= 0) return;
  QFont font = pane.font();
  font.setPointSize(points);
  pane.set_font(font);
}

void set_pane_font(ui::WindowPane& pane, const QFont& font, const QColor& colour) {
  pane.set_font(font);
  pane.set_text_colour(colour);
}

}  // namespace

TForm1::TForm1(const ui::Platform& platform, QWidget* parent)
    : QMainWindow(parent), platform_(platform) {
  build_components();
  // Files dropped onto the source pane are opened.
  Memo1->viewport()->setAcceptDrops(true);
  // Key preview: the window sees every key before the focused control.
  qApp->installEventFilter(this);
  guarded([this] { FormCreate(this); });
  // After start-up, which may have restored the stored place.
  opened_place_ = place();
}

TForm1::~TForm1() { qApp->removeEventFilter(this); }

// The window as the form designer laid it out: frame, main menu, status
// bar, toolbar and the two panes in their splitter, then the state the
// commands start from and the control each command is connected to.
void TForm1::build_components() {
  set_up_frame(*this);
  build_main_menu(*this);
  build_status_bar(*this);
  QVBoxLayout& column = build_client_area(*this);
  build_toolbar(*this, column);
  build_panes(*this, column);
  // The two panes share the first width alike.
  set_source_width(std::max(kSourcePaneWidth, (width() - kSplitterWidth) / 2));
  build_findings_panel(*this, column);
  connect(SourcePane, &ui::WindowPane::moved, this, &TForm1::order_panes);
  connect(ResultPane, &ui::WindowPane::moved, this, &TForm1::order_panes);
  connect(Findings, &ui::FindingsPanel::line_chosen, this,
          [this](std::size_t source, std::optional<std::size_t> result) {
            guarded([&] { show_finding_lines(source, result); });
          });
  Toolpath = new ui::ToolpathWindow(this, *SourcePane, *ResultPane);
  connect(Toolpath, &ui::ToolpathWindow::lines_chosen, this,
          [this](std::optional<std::size_t> source, std::optional<std::size_t> result) {
            guarded([&] {
              if (source) show_finding_lines(*source, result);
              else if (result) ResultPane->select_line(*result);
            });
          });
  order_panes();
  Memo1->setFocus();
  set_up_dialogs(*this);

  for (const auto& [item, handler] : {std::pair{N2, &TForm1::N2Click},
                                      {save, &TForm1::saveClick},
                                      {NinWord, &TForm1::NinWordClick},
                                      {N8, &TForm1::BitBtn1Click},
                                      {Nincpu, &TForm1::NincpuClick},
                                      {N6, &TForm1::N6Click},
                                      {N5, &TForm1::SpeedButton1Click},
                                      {Setting, &TForm1::SettingClick},
                                      {NPath, &TForm1::NPathClick}})
    bind(item, &QAction::triggered, handler);
  for (const auto& [button, handler] : {std::pair{SpeedButton2, &TForm1::BitBtn1Click},
                                        {SpeedButton3, &TForm1::NincpuClick},
                                        {SpeedButton1, &TForm1::N6Click},
                                        {SpeedButton4, &TForm1::SpeedButton4Click}})
    bind(button, &QPushButton::clicked, handler);
}

void TForm1::order_panes() { setTabOrder(SourcePane->widget(), ResultPane->widget()); }

void TForm1::set_large_text(std::size_t characters) {
  SourcePane->set_large_text(characters);
  ResultPane->set_large_text(characters);
}

void TForm1::show_error(std::string_view message) noexcept {
  try {
    platform_.boxes->error_box(this, ui::Title, ui::error_text(message));
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

template <class Sender, class Signal>
void TForm1::bind(Sender* sender, Signal signal, void (TForm1::*handler)(QObject*)) {
  connect(sender, signal, this, [this, sender, handler] {
    guarded([&] { (this->*handler)(sender); });
  });
}

// Start-up: the settings store, the directive set, the stored font and the
// stored folder of the Open dialog. An error ends it where it happens.
void TForm1::FormCreate(QObject* /*Sender*/) {
  if (!settings::open_settings_store()) return;
  settings::SettingsStore& store = *settings::opened_settings_store();
  settings::load_directives(store, ui::ProgramDirectives);

  if (store.HasSection(names::kFont)) {
    auto face = [&store](const QFont& def) {
      return ui::from_cp1251(store.ReadText(names::kFont, names::kFontName, ui::to_cp1251(def.family())));
    };
    auto size = [&store](const QFont& def) {
      return store.ReadNumber(names::kFont, names::kFontSize, def.pointSize());
    };
    set_pane_face(*SourcePane, face(SourcePane->font()));
    set_pane_size(*SourcePane, size(SourcePane->font()));
    set_pane_face(*ResultPane, face(SourcePane->font()));
    set_pane_size(*ResultPane, size(SourcePane->font()));
  }

  if (store.HasSection(names::kFile))
    OpenDialog1.FileName =
        ui::from_cp1251(store.ReadText(names::kFile, names::kPath, "")) + QStringLiteral("programm");

  restore_place(store);
}

// The frame's top left corner, as move() takes it, so that the place reads
// the same before the window shows and after the platform put a frame round
// it; the inside's size. A maximised window keeps those it goes back to.
settings::WindowPlace TForm1::place() const {
  // Until the splitter is laid out it holds the width it was given.
  settings::WindowPlace p{pos().x(), pos().y(), width(), height(), isMaximized(),
                          Splitter1->isVisible() ? Splitter1->sizes().value(0) : source_width_};
  if (isMaximized() || isFullScreen()) {
    // The place it goes back to; one it opened maximised at and never left
    // is the place it was given.
    const QRect normal = normalGeometry();
    const QPoint corner = normal.topLeft() - (geometry().topLeft() - frameGeometry().topLeft());
    const bool kept = opened_place_.maximized && !been_normal_;
    p.left = kept ? opened_place_.left : corner.x();
    p.top = kept ? opened_place_.top : corner.y();
    p.width = kept ? opened_place_.width : normal.width();
    p.height = kept ? opened_place_.height : normal.height();
  }
  return p;
}

void TForm1::set_source_width(int source_width) {
  source_width_ = source_width;
  Splitter1->setSizes({source_width, width() - source_width - kSplitterWidth});
}

// The stored place where a screen shows it, else in the middle of the
// screen; the size never above the screen's.
void TForm1::restore_place(const settings::SettingsStore& store) {
  const std::optional<settings::WindowPlace> stored = settings::read_window_place(store);
  if (!stored) return;
  QRect g(stored->left, stored->top, stored->width, stored->height);
  QScreen* on = screen_showing(g);
  if (QScreen* s = on != nullptr ? on : screen()) {
    g.setSize(g.size().boundedTo(s->availableGeometry().size()));
    if (on == nullptr) g.moveCenter(s->availableGeometry().center());
  }
  resize(g.size());
  move(g.topLeft());
  set_source_width(std::clamp(stored->splitter, 1, std::max(1, g.width() - kSplitterWidth - 1)));
  if (stored->maximized) setWindowState(windowState() | Qt::WindowMaximized);
}

void TForm1::closeEvent(QCloseEvent* event) {
  guarded([this] {
    const settings::WindowPlace now = place();
    if (now != opened_place_) settings::write_window_place(settings::settings_store(), now);
  });
  QMainWindow::closeEvent(event);
}

// "Очистить": both panes end without any line.
void TForm1::N6Click(QObject* /*Sender*/) {
  SourcePane->clear();
  ResultPane->clear();
  Findings->clear();
  Toolpath->follow_open();
}

// "Шрифт": the chosen font to both panes; face and size to the settings.
void TForm1::SpeedButton1Click(QObject* /*Sender*/) {
  // The face goes with the hint that picks a face for its name where the
  // machine has none of that name (a fixed-pitch one for "Courier New").
  FontDialog1.Font.setFamily(SourcePane->font().family());
  FontDialog1.Font.setStyleHint(SourcePane->font().styleHint(), SourcePane->font().styleStrategy());
  FontDialog1.Font.setPointSize(SourcePane->font().pointSize());
  if (!platform_.fonts->choose_font(this, FontDialog1.Font, FontDialog1.Color)) return;
  set_pane_font(*SourcePane, FontDialog1.Font, FontDialog1.Color);
  set_pane_font(*ResultPane, FontDialog1.Font, FontDialog1.Color);
  settings::SettingsStore& store = settings::settings_store();
  store.WriteText(names::kFont, names::kFontName, ui::to_cp1251(SourcePane->font().family()));
  store.WriteNumber(names::kFont, names::kFontSize, SourcePane->font().pointSize());
}

// "Поверх всех", after the click has flipped the button.
void TForm1::SpeedButton4Click(QObject* /*Sender*/) {
  const bool shown = isVisible();
  // Changing the hint recreates the native window, which hides it.
  setWindowFlag(Qt::WindowStaysOnTopHint, SpeedButton4->isChecked());
  if (shown) show();
}

// A typed full stop becomes a comma in the source pane.
void TForm1::Memo1KeyPress(QObject* /*Sender*/, QChar& Key) {
  if (Key == u'.') Key = u',';
}

// The version is the program's one number, the package's too.
QString TForm1::author_line() {
  return QStringLiteral("Автор программы.   **author@example.com**    v" UMCONV_VERSION);
}

// F1, with any modifiers: the author line.
void TForm1::FormKeyDown(QObject* /*Sender*/, int Key, Qt::KeyboardModifiers /*Shift*/) {
  if (Key == Qt::Key_F1) platform_.boxes->message_box(this, ui::Title, author_line());
}

// "настройки": the settings dialog, then the directive set from the file.
void TForm1::SettingClick(QObject* /*Sender*/) {
  settings::run_settings_dialog(this, ui::ProgramDirectives,
                                [this](const std::exception& error) { show_error(error.what()); });
}

// "Траектория": the toolpath window, read as the panes stand.
void TForm1::NPathClick(QObject* /*Sender*/) { Toolpath->open(); }

// Passes the characters typed into the source pane through Memo1KeyPress.
// Returns true when the event was replaced by one with the changed text.
bool TForm1::retype_in_memo1(QObject* pane, QEvent* event) {
  auto retype = [this](QString text) {
    for (QChar& c : text) guarded([&] { Memo1KeyPress(Memo1, c); });
    return text;
  };
  if (event->type() == QEvent::InputMethod) {
    auto* im = static_cast<QInputMethodEvent*>(event);
    const QString text = retype(im->commitString());
    if (text != im->commitString())
      im->setCommitString(text, im->replacementStart(), im->replacementLength());
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(event);
  const QString text = retype(key->text());
  if (text == key->text()) return false;
  QKeyEvent replacement(QEvent::KeyPress, key->key(), key->modifiers(), key->nativeScanCode(),
                        key->nativeVirtualKey(), key->nativeModifiers(), text, key->isAutoRepeat(),
                        key->count());
  QCoreApplication::sendEvent(pane, &replacement);
  key->setAccepted(replacement.isAccepted());
  return true;
}

// A drag of local files onto the source pane is taken; the drop opens the
// first of them once the drop has ended, so that an error box does not hold
// up the program the file came from. Other drags, such as text, go to the
// pane as before.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      if (SourcePane->is_viewport(watched)) return drop_on_memo1(event);
      break;
    case QEvent::KeyPress:
      // The window's native window gets each key once, before any control.
      if (watched == windowHandle() && watched != nullptr) {
        const auto* key = static_cast<QKeyEvent*>(event);
        guarded([&] { FormKeyDown(this, key->key(), key->modifiers()); });
      } else if (SourcePane->is_widget(watched)) {
        return retype_in_memo1(watched, event);
      }
      break;
    case QEvent::InputMethod:
      if (SourcePane->is_widget(watched)) return retype_in_memo1(watched, event);
      break;
    case QEvent::MouseButtonDblClick:
      // The command takes the double click: the pane does not also select
      // the word under the mouse.
      if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
      if (SourcePane->is_viewport(watched)) {
        guarded([this] { Memo1DblClick(Memo1); });
        return true;
      }
      if (ResultPane->is_viewport(watched)) {
        guarded([this] { Memo2DblClick(Memo2); });
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}

void TForm1::changeEvent(QEvent* event) {
  if (event->type() == QEvent::WindowStateChange && !isMaximized() && !isFullScreen()) been_normal_ = true;
  if (event->type() == QEvent::LocaleChange)
    ui::Busy::when_idle(this, [this] { guarded([] { ui::read_decimal_mark(); }); });
  QMainWindow::changeEvent(event);
}
