// What the main window needs of the desktop, behind small interfaces that
// tests replace: message boxes, the font dialog, the Open and Save dialogs,
// the overwrite question and starting the word processor on the work file.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QFileDialog;
class QWidget;

namespace ui {

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // The error box: error icon, one OK button. Modal.
  virtual void error_box(QWidget* owner, const QString& caption, const QString& text) = 0;
  // A warning: warning icon, one OK button. Modal.
  virtual void warning_box(QWidget* owner, const QString& caption, const QString& text) = 0;
  // A message box without icon, one OK button, centred on the screen. Modal.
  virtual void message_box(QWidget* owner, const QString& caption, const QString& text) = 0;
};

class FontChooser {
 public:
  virtual ~FontChooser() = default;
  // Shows the font dialog starting at font and colour; on confirm stores the
  // choice in them and returns true. Modal.
  virtual bool choose_font(QWidget* owner, QFont& font, QColor& colour) = 0;
};

// What became of a start of the word processor.
enum class WordStart {
  started,       // a program was started on the file; what it does then is its own
  no_program,    // no program here opens the file
  only_this_one, // the desktop's program for the file is this program itself
  failed,        // the program was found but could not be started
};

class WordStarter {
 public:
  virtual ~WordStarter() = default;
  // Starts the word processor on file as a separate process, in the folder
  // dir, and says whether one started. Never waits for it.
  virtual WordStart start_word(const QString& file, const QString& dir) = 0;
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // Runs an Open or Save dialog that the command has set up, modally.
  // Returns true when the user chose a file (dialog.selectedFiles()).
  virtual bool run(QFileDialog& dialog) = 0;
};

class QuestionBoxes {
 public:
  virtual ~QuestionBoxes() = default;
  // A question: question icon, buttons Yes and No. Modal. True for Yes.
  virtual bool yes_no(QWidget* owner, const QString& caption, const QString& text) = 0;
};

FileDialogs* desktop_file_dialogs();
QuestionBoxes* desktop_questions();

struct Platform {
  MessageBoxes* boxes;
  FontChooser* fonts;
  WordStarter* word;
  FileDialogs* files = desktop_file_dialogs();
  QuestionBoxes* questions = desktop_questions();
};

// The real desktop: Qt's message boxes and font dialog, LibreOffice Writer or
// the desktop's application for text files.
Platform desktop_platform();

}  // namespace ui
