// The main window: the source pane, the result pane, the main menu and the
// toolbar, start-up, both conversion runs and the window's own small commands.
#pragma once

#include <cstddef>
#include <exception>
#include <new>
#include <optional>

#include <QColor>
#include <QFont>
#include <QMainWindow>
#include <QString>
#include <QStringList>

#include "busy.h"
#include "engine/basics.h"
#include "platform.h"
#include "settings/window_place.h"

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QSplitter;
class QStatusBar;
class QToolBar;
class QPushButton;
class QToolButton;

namespace settings {
class SettingsStore;
}

namespace ui {

class FindingsPanel;
class ToolpathWindow;
class WindowPane;

// The Open and Save dialogs' state kept from one use to the next.
struct FileDialog {
  QString FileName;    // the name the next use starts with
  QString DefaultExt;  // added to a name typed without an extension
};

// The font dialog's font and colour, kept from one use to the next.
struct FontDialog {
  QFont Font;
  QColor Color;
};

}  // namespace ui

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window and runs FormCreate; the caller shows it.
  explicit TForm1(const ui::Platform& platform, QWidget* parent = nullptr);
  ~TForm1() override;

  // Components, named as in the form designer.
  QMenuBar* MainMenu1;
  QMenu* N1;            // "Файл"
  QAction* N2;          // "Открыть.."
  QAction* save;        // "Сохранить как.. (резултат)"
  QAction* N9;          // separator
  QAction* NinWord;     // "Результат в Word"
  QMenu* N4;            // "Конверт"
  QAction* N8;          // "Перевод в мм"
  QAction* Nincpu;      // "Перевод в мкм"
  QAction* N6;          // "Очистить"
  QMenu* N3;            // "Настройки"
  QAction* N5;          // "Шрифт"
  QAction* N7;          // separator
  QAction* Setting;     // "настройки"
  QMenu* N10;           // "Вид"
  QAction* NPath;       // "Траектория"
  QWidget* Panel1;
  QToolBar* ToolBar1;
  QPushButton* SpeedButton2;  // "Перевод в мм"
  QPushButton* SpeedButton3;  // "Перевод в мкм"
  QPushButton* SpeedButton1;  // "Очистить"
  QPushButton* SpeedButton4;  // "Поверх всех", a toggle
  QToolButton* SpeedButton5;  // "Траектория": the menu's item NPath
  QSplitter* Splitter1;
  QWidget* Panel2;
  QPlainTextEdit* Memo1;  // source pane
  QWidget* Panel3;
  QPlainTextEdit* Memo2;  // result pane
  QStatusBar* StatusBar1;
  // The two panes as the commands see them: Memo1 and Memo2 while their
  // programs fit Qt's own pane, the large-program pane in their place above.
  ui::WindowPane* SourcePane;
  ui::WindowPane* ResultPane;
  // Under the panes: what the last run found.
  ui::FindingsPanel* Findings;
  // The toolpath of both panes, in a window of its own.
  ui::ToolpathWindow* Toolpath;
  ui::FileDialog OpenDialog1;
  ui::FileDialog SaveDialog1;
  ui::FontDialog FontDialog1;

  // Event handlers, named after the control they were first written for, so a
  // name does not always say which command a handler serves: each line below
  // does. Each takes the control that raised the event and does not use it.
  void FormCreate(QObject* Sender);         // start-up: store, directive set, font, Open folder
  void BitBtn1Click(QObject* Sender);       // "Перевод в мм": menu N8 and button SpeedButton2
  void NincpuClick(QObject* Sender);        // "Перевод в мкм": menu Nincpu and button SpeedButton3
  void N6Click(QObject* Sender);            // "Очистить": menu N6 and button SpeedButton1
  void SpeedButton1Click(QObject* Sender);  // "Шрифт": menu N5 only (not the button SpeedButton1)
  void SpeedButton4Click(QObject* Sender);  // "Поверх всех": button SpeedButton4
  void Memo1KeyPress(QObject* Sender, QChar& Key);  // a character typed in the source pane
  void FormKeyDown(QObject* Sender, int Key, Qt::KeyboardModifiers Shift);  // F1: the author line
  // The file, clipboard, Word and settings-dialog commands.
  void N2Click(QObject* Sender);        // "Открыть..": menu N2
  void saveClick(QObject* Sender);      // "Сохранить как.. (резултат)": menu save
  void NinWordClick(QObject* Sender);   // "Результат в Word": menu NinWord
  void Memo1DblClick(QObject* Sender);  // double click on the source pane: paste, and convert as set
  void Memo2DblClick(QObject* Sender);  // double click on the result pane: all of it to the clipboard
  void SettingClick(QObject* Sender);   // "настройки": menu Setting
  void NPathClick(QObject* Sender);     // "Траектория": menu NPath and button SpeedButton5

  // The hand-off after a completed run: the result pane to the work file,
  // Word when the settings ask for it, and the usage counter.
  void send_in_word();

  // The text of the F1 message.
  static QString author_line();

  // A file given from outside the window, opened as Open opens the file
  // chosen in its dialog; an error goes to the error box. A relative name
  // is taken from the working folder.
  void open_named_file(const QString& file);
  // The program's arguments (the program first): the first file named, as
  // the desktop passes it for "Open with"; none, nothing happens.
  void open_command_line(const QStringList& arguments);

  // Characters from which a pane's text goes to the large-program pane
  // (ui::kLargeText); tests lower it to keep their programs small.
  void set_large_text(std::size_t characters);
  // Bytes of source text in each piece of a conversion run (ui::kRunPiece);
  // tests lower it to make a long run of a small program.
  void set_run_piece(std::size_t bytes) { run_piece_ = bytes; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // Keeps the window's place, size and splitter in the settings file when
  // they differ from those it opened with.
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a handler; an exception it raises ends it and is shown in the error
  // box. Every event reaches the handlers through here, so no exception ever
  // crosses Qt's event loop.
  template <class Handler>
  void guarded(Handler&& handler) noexcept;
  void show_error(std::string_view message) noexcept;
  // What a command left to tell, each in a warning box, once it has ended
  // (its busy box gone): a run the user stopped, a work file no program took.
  void show_notices() noexcept;
  // Connects signal of sender to handler, through guarded().
  template <class Sender, class Signal>
  void bind(Sender* sender, Signal signal, void (TForm1::*handler)(QObject*));

  void build_components();
  void run_conversion(engine::Direction direction);
  // A finding's line selected in the source pane, the line it gave in the result pane.
  void show_finding_lines(std::size_t source_line, std::optional<std::size_t> result_line);
  void write_work_file();
  void start_word();
  bool retype_in_memo1(QObject* pane, QEvent* event);
  void open_source_file(const QString& file);
  std::size_t read_source_file(const QString& file);
  bool drop_on_memo1(QEvent* event);
  // Tab goes from the source pane in view to the result pane in view.
  void order_panes();
  // The window's place as the settings file keeps it, and the stored one
  // applied (on a screen that is there).
  settings::WindowPlace place() const;
  void restore_place(const settings::SettingsStore& store);
  // Gives the source pane its width (the result pane the rest).
  void set_source_width(int source_width);

  ui::Platform platform_;
  settings::WindowPlace opened_place_;  // as the window opened: nothing to keep when it closes so
  int source_width_ = 0;                // the width the source pane was given
  bool been_normal_ = false;            // neither maximised nor full screen at some time since start-up
  std::size_t run_piece_ = 0;  // 0: ui::kRunPiece
  QStringList notices_;        // for show_notices(), each once
};

template <class Handler>
void TForm1::guarded(Handler&& handler) noexcept {
  try {
    handler();
  } catch (const ui::Stopped& stopped) {
    notices_.append(stopped.notice());
  } catch (const std::bad_alloc&) {
    show_error("Out of memory");
  } catch (const std::exception& e) {
    show_error(e.what());
  } catch (...) {
    show_error("Unknown error");
  }
  show_notices();
}

// The one main window, set by the program entry.
extern TForm1* Form1;
