#include "Unit1.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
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
#include <QTreeView>
#include <QUrl>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <new>
#include <optional>
#include <utility>

#include "busy.h"
#include "conversion_run.h"
#include "engine/number_text.h"
#include "window_files.h"
#include "pane_text.h"
#include "program.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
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

void add_separator(QToolBar* bar) {
  auto* gap = new QWidget(bar);
  gap->setFixedSize(kSeparatorWidth, kButtonHeight);
  bar->addWidget(gap);
}

// Caption, icon, font, size, and the middle of the screen.
void set_up_frame(TForm1& form) {
  form.setWindowTitle(QStringLiteral("Для Ортвил. "));
  form.setWindowIcon(QIcon(QStringLiteral(":/icons/project1.png")));
  form.setFont(window_design_font());
  form.resize(kClientWidth, kClientHeight);
  if (QScreen* s = form.screen()) form.move(s->availableGeometry().center() - form.rect().center());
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
}

// Empty, as it stays.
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

// Four buttons with gaps between them; "Поверх всех" stays down when clicked.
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
  form.Splitter1->setSizes({kSourcePaneWidth, kClientWidth - kSourcePaneWidth - kSplitterWidth});
  column.addWidget(form.Splitter1, 1);
  form.SourcePane = new ui::WindowPane(source);
  form.ResultPane = new ui::WindowPane(result);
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

// Shows the Open or Save dialog starting at the name it kept; the chosen
// file's full name, or nothing when the user cancels. Qt's own dialog, not
// the desktop's, which may add the file to the desktop's recent documents;
// it gets no filter, no title of its own and no places bar. Of the folders
// visited it keeps only the last (Qt stores that much for its dialogs).
std::optional<QString> choose_file(ui::FileDialogs& dialogs, QWidget* owner, const ui::FileDialog& state,
                                   QFileDialog::AcceptMode mode) {
  QFileDialog dialog(owner);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(mode);
  dialog.setFileMode(QFileDialog::AnyFile);  // any name may be typed, also one that does not exist
  dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the Save command asks itself
  dialog.setSizeGripEnabled(true);
  dialog.setHistory({});
  if (auto* places = dialog.findChild<QWidget*>(QStringLiteral("sidebar"))) places->hide();
  // Qt sizes the detail columns for English texts; translated sizes, types
  // and dates would be cut short.
  if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
    QHeaderView* header = details->header();
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
      header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
  if (!state.DefaultExt.isEmpty()) dialog.setDefaultSuffix(state.DefaultExt);
  // No name, a name without a folder, or a folder that has gone: the
  // dialog starts in the working folder.
  if (state.FileName.isEmpty()) {
    dialog.setDirectory(QDir::currentPath());
  } else {
    const QFileInfo start(QDir::current(), state.FileName);
    dialog.setDirectory(start.absoluteDir().exists() ? start.absolutePath() : QDir::currentPath());
    dialog.selectFile(start.fileName());
  }
  const bool chosen = dialogs.run(dialog);
  dialog.setHistory({});  // Qt stores the history, and the folder shown, when the dialog goes
  if (!chosen) return std::nullopt;
  // Qt reads quotes in the typed name as marks around several names, so
  // 'say "hi".nc' would choose "hi". These dialogs choose one file, whose
  // name may hold quotes: such a name is taken as typed.
  if (const auto* name_box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      name_box != nullptr && name_box->text().contains(u'"')) {
    QString path = dialog.directory().absoluteFilePath(name_box->text());
    const QFileInfo typed(path);
    if (!state.DefaultExt.isEmpty() && !typed.isDir() && !typed.fileName().contains(u'.'))
      path += u'.' + state.DefaultExt;
    return path;
  }
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return std::nullopt;
  return files.front();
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
  connect(SourcePane, &ui::WindowPane::moved, this, &TForm1::order_panes);
  connect(ResultPane, &ui::WindowPane::moved, this, &TForm1::order_panes);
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
                                      {Setting, &TForm1::SettingClick}})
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

template <class Handler>
void TForm1::guarded(Handler&& handler) noexcept {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    show_error("Out of memory");
  } catch (const std::exception& e) {
    show_error(e.what());
  } catch (...) {
    show_error("Unknown error");
  }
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
}

// Conversion to millimetres.
void TForm1::BitBtn1Click(QObject* /*Sender*/) { run_conversion(engine::Direction::ToMillimetres); }

// Conversion to micrometres.
void TForm1::NincpuClick(QObject* /*Sender*/) { run_conversion(engine::Direction::ToMicrometres); }

// Converts the source pane's text a piece at a time and appends the results
// to the result pane as they come, as one append. On an error the results of
// the lines before the failing one are appended all the same, the failing
// line is selected in the source pane, and the hand-off does not happen.
// Either way the result pane shows the run's first result line on top.
void TForm1::run_conversion(engine::Direction direction) {
  ui::Busy busy(this, QStringLiteral("Перевод..."));
  // The set the workers read, whatever happens to the program's meanwhile.
  const engine::DirectiveSet directives = ui::ProgramDirectives;
  const std::size_t results_from = ResultPane->append_offset();
  const std::size_t size_before = ResultPane->size();
  auto show_results = [&] {
    if (ResultPane->size() != size_before) ResultPane->scroll_line_to_top(results_from);
  };
  constexpr std::size_t kNoLine = std::size_t(-1);
  std::size_t failed_line = kNoLine;  // set when a line fails
  try {
    ui::convert_pane(direction, directives, engine::DecimalMark, *SourcePane, *ResultPane, busy, ui::kRunPiece,
                     &failed_line);
  } catch (...) {
    show_results();
    if (failed_line != kNoLine) SourcePane->select_line(failed_line);
    throw;
  }
  show_results();
  send_in_word();
}

void TForm1::send_in_word() {
  write_work_file();
  settings::SettingsStore& store = settings::settings_store();
  if (store.ReadFlag(names::kAfterConw, names::kWord, false)) start_word();
  settings::count_run(store);
}

// The whole result pane to the work file, replacing its content.
void TForm1::write_work_file() {
  ui::Busy busy(this, QStringLiteral("Запись файла..."));
  ui::write_pane_text_file(settings::WorkFile(), *ResultPane, &busy);
}

void TForm1::start_word() {
  platform_.word->start_word(QFile::decodeName(QByteArray::fromStdString(settings::WorkFile())),
                             QFile::decodeName(QByteArray::fromStdString(settings::ExeDir)));
}

// "Очистить": both panes end without any line.
void TForm1::N6Click(QObject* /*Sender*/) {
  SourcePane->clear();
  ResultPane->clear();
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

// "Открыть..": the chosen file's text replaces the source pane's; its folder
// goes to the settings for the next start.
void TForm1::N2Click(QObject* /*Sender*/) {
  const std::optional<QString> chosen =
      choose_file(*platform_.files, this, OpenDialog1, QFileDialog::AcceptOpen);
  if (!chosen) return;
  open_source_file(*chosen);
}

// The file's text replaces the source pane's, read as UTF-8 when it is
// UTF-8 and as Windows-1251 otherwise; its folder goes to the settings for
// the next start. Open, the command line and a drop come here with a full
// name.
void TForm1::open_source_file(const QString& file) {
  OpenDialog1.FileName = file;
  SourcePane->clear();
  ui::PaneText text;
  ui::Busy busy(this, QStringLiteral("Чтение файла..."));
  busy.run([&] {
    std::string bytes = ui::read_line_text_file(QFile::encodeName(file).toStdString(), ui::memo_capacity());
    text = ui::is_utf8_text(bytes) ? SourcePane->prepare_utf8(bytes) : SourcePane->prepare(std::move(bytes));
  });
  SourcePane->set_prepared(std::move(text));
  const QString folder = file.left(file.lastIndexOf(u'/') + 1);
  settings::settings_store().WriteText(names::kFile, names::kPath, ui::to_cp1251(folder));
}

void TForm1::open_named_file(const QString& file) {
  ui::Busy::when_idle(this, [this, file] { guarded([&] { open_source_file(QFileInfo(file).absoluteFilePath()); }); });
}

void TForm1::open_command_line(const QStringList& arguments) {
  if (arguments.size() > 1) open_named_file(arguments[1]);
}

// "Сохранить как.. (резултат)": the result pane's whole text to a file of the
// user's choice, after asking before an existing file is replaced.
void TForm1::saveClick(QObject* /*Sender*/) {
  const std::optional<QString> chosen =
      choose_file(*platform_.files, this, SaveDialog1, QFileDialog::AcceptSave);
  if (!chosen) return;
  SaveDialog1.FileName = *chosen;
  if (QFileInfo::exists(*chosen) &&
      !platform_.questions->yes_no(
          this, QStringLiteral("Сохранение файла"),
          QStringLiteral("Файл с таким именем уже есть. Всё равно перезаписать?  -  ") + *chosen))
    return;
  ui::Busy busy(this, QStringLiteral("Запись файла..."));
  ui::write_pane_text_file(QFile::encodeName(*chosen).toStdString(), *ResultPane, &busy);
}

// "Результат в Word": the work file and Word, whatever "word" says; not counted.
void TForm1::NinWordClick(QObject* /*Sender*/) {
  write_work_file();
  start_word();
}

// Double click on the source pane: the clipboard's text replaces the pane's
// (one step for undo to take back), then the conversions the settings ask
// for. Each option is read when its step comes; an error ends the command
// there.
void TForm1::Memo1DblClick(QObject* /*Sender*/) {
  SourcePane->paste_over_all();
  if (settings::settings_store().ReadFlag(names::kAfterConw, names::kKonv, false)) BitBtn1Click(Memo1);
  if (settings::settings_store().ReadFlag(names::kAfterConw, names::kAvto, false)) {
    BitBtn1Click(Memo1);
    // With "word" set the run's hand-off has started Word already.
    if (!settings::settings_store().ReadFlag(names::kAfterConw, names::kWord, false)) start_word();
  }
}

// Double click on the result pane: its whole text, selected, to the clipboard
// as plain text. Like the pane's own copy, an empty selection copies nothing.
void TForm1::Memo2DblClick(QObject* /*Sender*/) { ResultPane->copy_all(); }

// "настройки": the settings dialog, then the directive set from the file.
void TForm1::SettingClick(QObject* /*Sender*/) {
  settings::run_settings_dialog(this, ui::ProgramDirectives,
                                [this](const std::exception& error) { show_error(error.what()); });
}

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
bool TForm1::drop_on_memo1(QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  const QMimeData* data = drop->mimeData();
  if (data == nullptr || !data->hasUrls()) return false;
  QString file;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) {
      file = url.toLocalFile();
      break;
    }
  }
  if (file.isEmpty()) return false;
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  if (event->type() == QEvent::Drop)
    QMetaObject::invokeMethod(this, [this, file] { open_named_file(file); }, Qt::QueuedConnection);
  return true;
}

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
  if (event->type() == QEvent::LocaleChange)
    ui::Busy::when_idle(this, [this] { guarded([] { ui::read_decimal_mark(); }); });
  QMainWindow::changeEvent(event);
}
