// The settings dialog: the two directive lists, the three post-conversion
// options and the conversion options of the settings file, edited through
// SettingsStore.
//
// The main window's "настройки" command calls settings::run_settings_dialog,
// which creates Form2, shows it modally, destroys it and then rebuilds the
// directive set from the settings file, whichever way the dialog was closed.
#pragma once

#include <QCheckBox>
#include <QChar>
#include <QDialog>
#include <QRect>
#include <QString>

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "engine/directives.h"

class QComboBox;
class QEvent;
class QFrame;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPaintEvent;
class QPushButton;
class QResizeEvent;

namespace settings {

// Shows an error that a dialog handler raised (the error box). The exception's
// what() is the message as Windows-1251 bytes. Called while the dialog is
// still open; it must not throw.
using ErrorPresenter = std::function<void(const std::exception& error)>;

}  // namespace settings

// A check box whose caption wraps over as many lines as its width needs; a
// click anywhere on it toggles it.
class WordWrapCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  using QCheckBox::QCheckBox;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool hitButton(const QPoint& pos) const override;
};

class TForm2 : public QDialog {
  Q_OBJECT
 public:
  // Builds the dialog and fills it from the settings file (FormCreate).
  // Errors of Button1Click go to present_error; the dialog then stays open.
  TForm2(QWidget* parent, settings::ErrorPresenter present_error);
  ~TForm2() override;

  QFrame* Panel1;
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label2;
  QLineEdit* Edit2;
  QGroupBox* RadioGroup1;  // only a captioned frame; the check boxes are not its children
  QCheckBox* CheckBox1;
  WordWrapCheckBox* CheckBox2;
  WordWrapCheckBox* CheckBox3;
  QPushButton* Button1;
  QLabel* Label3;
  // Beside the Part of the dialog above: a note beside each letter field, the
  // conversion options in a group of their own, and "Отмена".
  QLabel* Note1;  // beside Edit1: what a letter is, or the Cyrillic letters that pass for Latin ones
  QLabel* Note2;  // the same beside Edit2
  QGroupBox* GroupBox2;    // "Перевод"
  QCheckBox* CheckBox4;    // "Сохранять остальное"
  QCheckBox* CheckBox5;    // "Точка у целых"
  QLabel* Label4;          // "Множитель"
  QComboBox* ComboBox1;    // 10, 100, 1000, 10000
  QLabel* Label5;          // "Десятичный знак"
  QComboBox* ComboBox2;    // системный, точка, запятая
  QPushButton* Button2;    // "Отмена"

  // Fills the edits and the check boxes from the settings file.
  void FormCreate(QObject* Sender);
  // Key rule of both edits, for every character typed or pasted: one that
  // cannot be a directive letter (engine::scan::refused_in_lists: blanks, commas,
  // semicolons, digits, signs, points, comment marks) or that the settings
  // file's code page cannot hold becomes QChar() and is dropped; every other
  // character is left as it is.
  void Edit1KeyPress(QObject* Sender, QChar& Key);
  // Writes both lists, the three options and the conversion options, in
  // that order, then closes. A failed write throws and leaves the dialog open.
  void Button1Click(QObject* Sender);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // How a control takes a change of the dialog's width: its place and size
  // stay, its width changes with the dialog's, or its size is its text's.
  // Follows: keeps its size and moves with the dialog's right edge.
  enum class Sizing { Fixed, Widens, FitsText, Follows };
  struct Placed {
    QWidget* widget;
    QRect place;  // FitsText: only the top left counts
    Sizing sizing;
  };
  std::vector<Placed> layout() const;

  void build_components();
  void set_up_frame();
  void create_directive_edits();
  void create_options();
  void create_button();
  void create_greeting();
  void create_letter_notes();
  void create_conversion_options();
  void place_controls();
  void set_tab_order();
  // The note beside edit: the Cyrillic letters in it that pass for Latin
  // ones, or else what the field takes.
  void show_note(const QLineEdit* edit, QLabel* note);

  settings::ErrorPresenter present_error_;
};

// The dialog while settings::run_settings_dialog runs, otherwise nullptr.
extern TForm2* Form2;

namespace settings {

// The "настройки" command: creates Form2 (filled from the settings file),
// shows it modally over parent, destroys it, then rebuilds set from the
// settings file with load_directives. The store is settings_store(), opened
// on IniPath now when start-up left it unopened.
void run_settings_dialog(QWidget* parent, engine::DirectiveSet& set, ErrorPresenter present_error);

// Test seam: when set, run_settings_dialog shows the dialog without a modal
// loop and calls driver instead; when driver returns the dialog is destroyed
// and the set rebuilt as usual. nullptr restores the modal loop.
using DialogDriver = std::function<void(TForm2& dialog)>;
void set_settings_dialog_driver(DialogDriver driver);

}  // namespace settings
