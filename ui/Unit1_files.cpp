// The main window's file, clipboard and Word commands: Open, Save, the
// work file handed to the word processor, the double clicks on the panes,
// a file dropped onto the source pane.
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QTreeView>
#include <QUrl>

#include <optional>

#include "Unit1.h"
#include "busy.h"
#include "program.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "toolpath_window.h"
#include "window_files.h"
#include "window_pane.h"

namespace {

namespace names = settings::names;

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

// "Открыть..": the chosen file's text replaces the source pane's; its folder
// goes to the settings for the next start.
void TForm1::N2Click(QObject* /*Sender*/) {
  const std::optional<QString> chosen =
      choose_file(*platform_.files, this, OpenDialog1, QFileDialog::AcceptOpen);
  if (!chosen) return;
  open_source_file(*chosen);
}

// The file's text replaces the source pane's, and when a NUL inside the
// file has cut it, a box names the line; the file's folder goes to the
// settings for the next start. Open, the command line and a drop come here
// with a full name.
void TForm1::open_source_file(const QString& file) {
  OpenDialog1.FileName = file;
  SourcePane->clear();
  if (const std::size_t cut_line = read_source_file(file); cut_line != 0)
    platform_.boxes->warning_box(this, ui::Title, ui::text_cut_notice(cut_line));
  const QString folder = file.left(file.lastIndexOf(u'/') + 1);
  settings::settings_store().WriteText(names::kFile, names::kPath, ui::to_cp1251(folder));
}

// The file's text into the source pane, read as UTF-8 when it is UTF-8 and
// as Windows-1251 otherwise; the line at which a NUL inside cut it, or 0.
std::size_t TForm1::read_source_file(const QString& file) {
  ui::PaneText text;
  std::size_t cut_line = 0;
  ui::Busy busy(this, QStringLiteral("Чтение файла..."));
  busy.run([&] {
    std::string bytes = ui::read_line_text_file(QFile::encodeName(file).toStdString(), ui::memo_capacity(), &cut_line);
    text = ui::is_utf8_text(bytes) ? SourcePane->prepare_utf8(bytes) : SourcePane->prepare(std::move(bytes));
  });
  SourcePane->set_prepared(std::move(text));
  Toolpath->follow_open();
  return cut_line;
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
