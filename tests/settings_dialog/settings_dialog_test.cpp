// The settings dialog on the offscreen platform: filling from the settings
// file, the key rule of the letter fields and their notes, confirming,
// closing without confirming, "Отмена" and Esc, a refused write, the
// keyboard, and the layout when the dialog is resized.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Unit2.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "support/files.h"

using support::cp;
using support::read_bytes;
using support::set_immutable;
using support::TempDir;
using support::write_bytes;
namespace names = settings::names;

Q_DECLARE_METATYPE(std::string)

namespace {

// Types text into an edit key by key, as the keyboard would.
void type_text(QWidget* w, const QString& text) {
  // Characters below 0x80 go through keyClick, which derives a key code from them. Others, such as
  // Ж, have no Latin-1 form, so they are sent as an unknown key that carries its text, which is
  // what a line edit inserts.
  for (QChar c : text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(w, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

// Pixels of the dialog drawn in the green of Label3.
std::set<std::pair<int, int>> green_pixels(QWidget& w) {
  const QImage img = w.grab().toImage();
  std::set<std::pair<int, int>> found;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Green must exceed both red and blue by more than 40, which leaves out greys and faint edge
      // pixels: (200, 200, 200) fails, while (0, 128, 0) passes.
      if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) found.insert({x, y});
    }
  return found;
}

}  // namespace

// Each test works on a setting.ini in a temporary folder that init() presents as the program's
// own. Tests either build a TForm2 directly, to look at its controls, or go through
// run_settings_dialog with a driver, a callback that gets the open dialog and plays the user.
// Afterwards they check the file, the rebuilt DirectiveSet and the collected errors. A slot ending
// in _data supplies the rows for the slot of the same name without that ending.
class SettingsDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> dir_;
  // Messages the dialog reported through presenter(), in order. init() empties it, so a test sees
  // only its own.
  std::vector<std::string> errors_;

  // Usable only between init() and cleanup(), since dir_ is null outside them.
  std::string ini() const { return dir_->file("setting.ini"); }
  // Value of key as the file holds it, or "<absent>".
  std::string stored(const std::string& section, const std::string& key) const {
    // A new store is made for each call, so the answer comes from the file and not from the store
    // the dialog worked with.
    return settings::SettingsStore(ini()).ReadText(section, key, "<absent>");
  }
  settings::ErrorPresenter presenter() {
    // The lambda holds this test object, so a reported error ends up in errors_ instead of a
    // message box that would wait for a user.
    return [this](const std::exception& e) { errors_.push_back(e.what()); };
  }
  // The tests spell their files in UTF-8; cp turns them into the code page of the settings file,
  // without which the Cyrillic section names would not be found.
  void write_ini(const char* utf8) { write_bytes(ini(), cp(utf8)); }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    errors_.clear();
    const std::string folder = dir_->path();
    // Any store left open is forgotten first, so that the next one opened belongs to this test's
    // folder.
    settings::reset_settings_store();
    // The folder is captured by value because the source is called long after init() has returned.
    settings::set_exe_dir_source([folder] { return folder; });
  }

  void cleanup() {
    // The drivers capture locals of the test function by reference, and those are gone by now, so
    // none may stay installed.
    settings::set_settings_dialog_driver(nullptr);
    settings::reset_settings_store();
    settings::set_exe_dir_source(nullptr);
    // A failed check returns early from a test and can leave the file immutable. The flag is
    // cleared here, while dir_ still exists, or the folder could not be removed.
    set_immutable(ini(), false);
    dir_.reset();
  }

  void fill_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("edit1");
    QTest::addColumn<QString>("edit2");
    QTest::addColumn<bool>("word");
    QTest::addColumn<bool>("avto");
    QTest::addColumn<bool>("konv");
    // A file that has sections but none of the keys gives empty fields and unticked boxes.
    QTest::newRow("none of the five keys") << QString("[Hemly]\r\nchek=1\r\n[after conw]\r\nother=1\r\n") << ""
                                           << "" << false << false << false;
    // The list holds a comma and a digit that could not be typed; loading shows them as they are,
    // because the key rule does not apply to what the file holds. "$1" is a hexadecimal 1 and
    // ticks the box.
    QTest::newRow("values") << QString(
                                   "[делимые директивы]\r\ndel_direct=XЖ,1\r\n[не делимые директивы]\r\n"
                                   "buk_direct=F S\r\n[after conw]\r\nword=1\r\navto=0\r\nkonv=$1\r\n")
                            << "XЖ,1" << "F S" << true << false << true;
    // A flag is read as a number: -1 is not zero and counts as set, while "yes" is no number and
    // gives the default, unticked.
    QTest::newRow("flags the other way") << QString("[after conw]\r\nword=0\r\navto=-1\r\nkonv=yes\r\n") << ""
                                         << "" << false << true << false;
  }
  void fill() {
    QFETCH(QString, file);
    QFETCH(QString, edit1);
    QFETCH(QString, edit2);
    QFETCH(bool, word);
    QFETCH(bool, avto);
    QFETCH(bool, konv);
    write_ini(file.toUtf8().constData());
    // The constructor fills the controls, so the form need not be shown.
    TForm2 form(nullptr, presenter());
    QCOMPARE(form.Edit1->text(), edit1);
    QCOMPARE(form.Edit2->text(), edit2);
    QCOMPARE(form.CheckBox1->isChecked(), word);
    QCOMPARE(form.CheckBox2->isChecked(), avto);
    QCOMPARE(form.CheckBox3->isChecked(), konv);
  }

  // The conversion options as the file holds them (a value the group does
  // not offer shows the default), then as "УГУ" stores them: the rest of the
  // file keeps its bytes and the section gets all four keys.
  void conversion_options_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<bool>("keep_other");
    QTest::addColumn<bool>("point");
    QTest::addColumn<QString>("factor");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<QString>("written");
    // With no section in the file, confirming adds one with all four keys in this order, and the
    // system mark is stored as the word "system".
    QTest::newRow("absent") << "" << false << false << "1000" << "системный"
                            << "keep_other=0\r\npoint=0\r\nfactor=1000\r\ndecimal_mark=system\r\n";
    QTest::newRow("all set") << "[conversion]\r\nkeep_other=1\r\npoint=1\r\nfactor=10000\r\ndecimal_mark=,\r\n"
                             << true << true << "10000" << "запятая"
                             << "keep_other=1\r\npoint=1\r\nfactor=10000\r\ndecimal_mark=,\r\n";
    // The numbers are read in hexadecimal, 0x64 being 100, and written back in decimal. Keys
    // already there keep their places, so the missing point comes last, and the header keeps its
    // capital letter.
    QTest::newRow("read as numbers") << "[Conversion]\r\nkeep_other=$1\r\nfactor=0x64\r\ndecimal_mark=.\r\n"
                                     << true << false << "100" << "точка"
                                     << "keep_other=1\r\nfactor=100\r\ndecimal_mark=.\r\npoint=0\r\n";
    // "yes" is no number, 7 is not one of the factors in the list, and a semicolon is not an
    // offered mark. Each shows its default, and confirming then replaces the odd value in the
    // file.
    QTest::newRow("values not offered") << "[conversion]\r\nkeep_other=yes\r\nfactor=7\r\ndecimal_mark=;\r\n"
                                        << false << false << "1000" << "системный"
                                        << "keep_other=0\r\nfactor=1000\r\ndecimal_mark=system\r\npoint=0\r\n";
  }
  void conversion_options() {
    QFETCH(QString, section);
    QFETCH(bool, keep_other);
    QFETCH(bool, point);
    QFETCH(QString, factor);
    QFETCH(QString, mark);
    QFETCH(QString, written);
    const std::string head = cp("[делимые директивы]\r\ndel_direct=X\r\n");
    write_bytes(ini(), head + section.toStdString());
    engine::DirectiveSet set;
    // A failed QCOMPARE in here returns only from the lambda. The failure is still recorded, but
    // the click is skipped and the test goes on after the dialog.
    settings::set_settings_dialog_driver([&](TForm2& form) {
      QCOMPARE(form.CheckBox4->isChecked(), keep_other);
      QCOMPARE(form.CheckBox5->isChecked(), point);
      QCOMPARE(form.ComboBox1->currentText(), factor);
      QCOMPARE(form.ComboBox2->currentText(), mark);
      QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    const std::string text = read_bytes(ini());
    // The expected header is taken from the row, so "[Conversion]" must come back with its own
    // spelling; an empty row expects the lower-case one.
    const std::string header = section.isEmpty() ? "[conversion]\r\n" : section.left(section.indexOf(']') + 1).toStdString() + "\r\n";
    const std::size_t at = text.find(header);
    QVERIFY(at != std::string::npos);
    // The list is written back too, with the same value, so the start of the file must come out
    // byte for byte the same.
    QCOMPARE(text.substr(0, head.size()), head);
    const std::size_t body = at + header.size();
    // The body runs to the next header. If there is none, find gives npos, the count is larger
    // than what is left, and substr stops at the end of the text.
    QCOMPARE(QString::fromStdString(text.substr(body, text.find('[', body) - body)), written);
  }

  // Start-up left the store unopened and there is no settings file: the
  // dialog opens empty, and confirming creates the file at IniPath.
  void unopened_store_opens_on_ini_path() {
    QVERIFY(!support::exists(ini()));
    // Checked beforehand, so that the test really covers the dialog opening the store itself.
    QVERIFY(settings::opened_settings_store() == nullptr);
    engine::DirectiveSet set;
    settings::set_settings_dialog_driver([](TForm2& form) {
      QCOMPARE(form.Edit1->text(), QString());
      type_text(form.Edit1, "AB");
      QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QCOMPARE(settings::IniPath, ini());
    QCOMPARE(stored(names::kDivisible, names::kDelDirect), std::string("AB"));
    // The set holds the letters of both lists followed by an underscore; the second list is empty
    // here, which leaves "AB_".
    QCOMPARE(set.Directives, std::string("AB_"));
  }

  void key_rule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // Refused characters vanish one by one without stopping the rest: from "G1X,Y 2" the letters
    // G, X and Y remain in order.
    QTest::newRow("digits, comma and blank refused") << "G1X,Y 2" << "GXY";
    QTest::newRow("all ten digits") << "a0123456789b" << "ab";
    QTest::newRow("signs, points, comment marks") << "X+Y-Z.I;J(KR" << "XYZIJKR";
    QTest::newRow("a closing parenthesis is a letter to umconv too") << "X)" << "X)";
    QTest::newRow("Cyrillic kept") << "ЖЯё" << "ЖЯё";
    // The euro sign has a place in the code page and stays; the Japanese character has none and
    // could not be stored in the file.
    QTest::newRow("outside the code page refused") << "A日€B" << "A€B";
  }
  void key_rule() {
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    TForm2 form(nullptr, presenter());
    form.show();
    for (QLineEdit* edit : {form.Edit1, form.Edit2}) {
      type_text(edit, typed);
      QCOMPARE(edit->text(), expected);
    }
    // Editing keys still work, and so does a digit from the keypad: refused.
    QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    // The keypad sends the digit with a modifier of its own. It must be refused as well, so only
    // the Backspace before it changes the text: "GXY" becomes "GX".
    QTest::keyClick(form.Edit1, Qt::Key_5, Qt::KeypadModifier);
    QCOMPARE(form.Edit1->text(), expected.chopped(1));
    // Text committed by an input method is typed text too.
    QInputMethodEvent commit;
    // An input method delivers the whole string in one event without key presses, so a rule that
    // looked only at keys would let it through.
    commit.setCommitString(typed);
    // The field still holds what was typed in the loop above, and the committed text would be
    // added to it.
    form.Edit2->clear();
    QApplication::sendEvent(form.Edit2, &commit);
    QCOMPARE(form.Edit2->text(), expected);
  }

  // Pasted text goes through the key rule too; only what the paste put in
  // is looked at, so a list written by hand keeps what it holds.
  void paste_filtered_data() {
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letters with separators") << "" << "X, Y, Z" << "XYZ";
    QTest::newRow("digits and commas") << "" << "X1,Y2" << "XY";
    QTest::newRow("character outside the code page") << "" << "Ж日Z" << "ЖZ";
    // The comma and the blank in "X, Y" were there before and stay, while those in the pasted "
    // Z;I" are dropped, giving "X, YZI".
    QTest::newRow("after a list written by hand") << "X, Y" << " Z;I" << "X, YZI";
  }
  void paste_filtered() {
    QFETCH(QString, kept);
    QFETCH(QString, pasted);
    QFETCH(QString, shown);
    // The kept text comes from the file and not from typing, since the key rule would refuse its
    // separators.
    write_ini(("[делимые директивы]\r\ndel_direct=" + kept.toStdString() + "\r\n").c_str());
    engine::DirectiveSet set;
    settings::set_settings_dialog_driver([&](TForm2& form) {
      QCOMPARE(form.Edit1->text(), kept);
      QApplication::clipboard()->setText(pasted);
      form.Edit1->setFocus();
      // Moves the cursor to the end without selecting; with a selection the paste would replace
      // the kept text instead of following it.
      form.Edit1->end(false);
      QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(form.Edit1->text(), shown);
      // The cursor must end up behind the filtered text, although fewer characters went in than
      // were pasted.
      QCOMPARE(form.Edit1->cursorPosition(), shown.size());
      QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    // The kept separators reach the file as well: confirming stores the field as shown.
    QCOMPARE(stored(names::kDivisible, names::kDelDirect), cp(shown.toUtf8().constData()));
  }

  // A Cyrillic letter that looks like a Latin one is kept, with a warning
  // beside its field naming it; without one the note says what a letter is.
  void look_alike_letters_warned() {
    TForm2 form(nullptr, presenter());
    form.show();
    // The plain note is remembered here, so that the checks below can tell that a warning has gone
    // again.
    const QString plain = form.Note1->text();
    QVERIFY(plain.startsWith(QStringLiteral("Только буквы: пробелы, запятые")));
    QCOMPARE(form.Note2->text(), plain);
    // The second letter is a Cyrillic Х and the last a Cyrillic у; ж resembles no Latin letter.
    // The warning therefore names Х and у in the order typed, in the plural, and says nothing of
    // ж.
    type_text(form.Edit1, "XХYжу");
    QCOMPARE(form.Edit1->text(), QString("XХYжу"));
    QCOMPARE(form.Note1->text(), QStringLiteral("Внимание: Х, у — русские буквы, а не латинские X, Y."));
    // Each note follows its own field only.
    QCOMPARE(form.Note2->text(), plain);
    // Text set by the program updates the note just as typing does, and a single letter gets the
    // singular wording.
    form.Edit1->setText("ZЕ");
    QCOMPARE(form.Note1->text(), QStringLiteral("Внимание: Е — русская буква, а не латинская E."));
    // setText left the cursor at the end, so this removes the Cyrillic Е and leaves a Latin Z.
    QTest::keyClick(form.Edit1, Qt::Key_Backspace);
    QCOMPARE(form.Note1->text(), plain);
    // A file written by hand shows its warning at once.
    write_ini("[не делимые директивы]\r\nbuk_direct=NС\r\n");
    TForm2 again(nullptr, presenter());
    QCOMPARE(again.Note2->text(), QStringLiteral("Внимание: С — русская буква, а не латинская C."));
  }

  void confirm_writes_five_values() {
    write_ini("[делимые директивы]\r\ndel_direct=OLD\r\n[не делимые директивы]\r\nbuk_direct=Q\r\n"
              "[after conw]\r\nword=0\r\navto=1\r\nkonv=0\r\n");
    engine::DirectiveSet set;
    // A QPointer turns null when its object is destroyed, which shows after the run that the
    // dialog was deleted and not just hidden.
    QPointer<TForm2> seen;
    settings::set_settings_dialog_driver([&](TForm2& form) {
      seen = &form;
      // Form2 points to the dialog while it is open and is null again once run_settings_dialog has
      // returned.
      QCOMPARE(Form2, &form);
      form.Edit1->clear();
      type_text(form.Edit1, "XYZ");
      form.Edit2->clear();
      type_text(form.Edit2, "FS");
      // The file gave 0, 1 and 0 for the three boxes, and one click on each turns them into 1, 0
      // and 1, so every flag has to change in the file.
      QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
      QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
      // A click on the second line of a wrapped caption toggles the box too.
      QTest::mouseClick(form.CheckBox3, Qt::LeftButton, {}, QPoint(60, form.CheckBox3->height() - 2));
      QVERIFY(form.CheckBox1->isChecked() && !form.CheckBox2->isChecked() && form.CheckBox3->isChecked());
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      // A successful confirmation closes the dialog by itself, still within the click.
      QVERIFY(!form.isVisible());
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QVERIFY(errors_.empty());
    QVERIFY(seen.isNull());
    QVERIFY(Form2 == nullptr);
    QCOMPARE(stored(names::kDivisible, names::kDelDirect), std::string("XYZ"));
    QCOMPARE(stored(names::kNonDivisible, names::kBukDirect), std::string("FS"));
    QCOMPARE(stored(names::kAfterConw, names::kWord), std::string("1"));
    QCOMPARE(stored(names::kAfterConw, names::kAvto), std::string("0"));
    QCOMPARE(stored(names::kAfterConw, names::kKonv), std::string("1"));
    // The divisible letters come first, then the others, then the underscore. The counts 3 and 2
    // say where one list ends and the next begins.
    QCOMPARE(set.Directives, std::string("XYZFS_"));
    QCOMPARE(set.DelCount, 3);
    QCOMPARE(set.BukCount, 2);
  }

  // The modal loop the main window uses: the dialog runs modally, "УГУ" ends
  // the loop, and the set is rebuilt from what was written.
  void modal_run() {
    write_ini("[делимые директивы]\r\ndel_direct=AB\r\n[не делимые директивы]\r\nbuk_direct=C\r\n");
    engine::DirectiveSet set;
    bool was_modal = false;
    // No early return here: the loop must end whatever is found.
    QTimer::singleShot(0, [&] {
      // The timer was started before the dialog exists and fires once an event loop runs. Were
      // that not the dialog's loop, Form2 would be null and was_modal would stay false.
      if (Form2 == nullptr) return;
      was_modal = Form2->isModal() && Form2->isVisible();
      Form2->Edit1->setText("ZZ");
      Form2->Button1->click();
    });
    // No driver is installed here, so this call blocks in the dialog's own loop until the timer's
    // click ends it.
    settings::run_settings_dialog(nullptr, set, presenter());
    QVERIFY(was_modal);
    QVERIFY(Form2 == nullptr);
    // Only the first list was edited; C comes from the file.
    QCOMPARE(set.Directives, std::string("ZZC_"));
  }

  void close_without_confirming_writes_nothing() {
    write_ini("[делимые директивы]\r\ndel_direct=AB\r\n[не делимые директивы]\r\nbuk_direct=C\r\n");
    const std::string before = read_bytes(ini());
    engine::DirectiveSet set;
    // The set starts with letters found neither in the file nor in the fields, so the result below
    // shows where its content came from.
    set.build_directives("QQ", "W");
    settings::set_settings_dialog_driver([](TForm2& form) {
      type_text(form.Edit1, "XY");
      type_text(form.Edit2, "Z");
      QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
      // close() gives false when a window refuses to close, so this also holds that unsaved edits
      // do not keep the dialog open.
      QVERIFY(form.close());
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QCOMPARE(read_bytes(ini()), before);
    // The set is rebuilt even without confirming, and from the file: neither the old "QQ" and "W"
    // nor the typed letters remain.
    QCOMPARE(set.Directives, std::string("ABC_"));
    QCOMPARE(set.DelCount, 2);
    QCOMPARE(set.BukCount, 1);
  }

  void refused_write_keeps_dialog_open() {
    write_ini("[делимые директивы]\r\ndel_direct=OLD\r\n[after conw]\r\nword=0\r\n");
    const std::string before = read_bytes(ini());
    if (!set_immutable(ini(), true)) QSKIP("the file system cannot make a file immutable here");
    engine::DirectiveSet set;
    settings::set_settings_dialog_driver([&](TForm2& form) {
      form.Edit1->setText("NEW");
      form.CheckBox1->setChecked(true);
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      // The refused write is reported through the presenter, and the dialog stays open with the
      // edits still in its controls.
      QVERIFY(form.isVisible());
      QCOMPARE(errors_.size(), std::size_t(1));
      QCOMPARE(errors_.front(), "Unable to write to " + ini());
      QCOMPARE(read_bytes(ini()), before);
      // The user may try again once the file can be written.
      QVERIFY(set_immutable(ini(), false));
      // The second click uses the values left in the controls; nothing is entered again.
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      QVERIFY(!form.isVisible());
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    // Still the one error from the first attempt: the second reported nothing.
    QCOMPARE(errors_.size(), std::size_t(1));
    QCOMPARE(stored(names::kDivisible, names::kDelDirect), std::string("NEW"));
    QCOMPARE(stored(names::kAfterConw, names::kWord), std::string("1"));
    QCOMPARE(set.Directives, std::string("NEW_"));
  }

  void enter_does_nothing() {
    write_ini("[делимые директивы]\r\ndel_direct=AB\r\n");
    const std::string before = read_bytes(ini());
    TForm2 form(nullptr, presenter());
    form.show();
    // The spies catch a click that has no visible effect; checking only that the dialog is still
    // open would miss it.
    QSignalSpy clicks(form.Button1, &QPushButton::clicked);
    QSignalSpy cancels(form.Button2, &QPushButton::clicked);
    // A mix of fields, a box from each group, a list and the "УГУ" button itself, which must not
    // react to Enter even when it has the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{form.Edit1, form.Edit2, form.CheckBox1, form.Button1,
                                                      form.CheckBox4, form.ComboBox1}) {
      w->setFocus();
      QTest::keyClick(w, Qt::Key_Return);
      // The keypad's Enter has a key code of its own, so both have to be tried.
      QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
      QVERIFY2(form.isVisible(), w->metaObject()->className());
    }
    QCOMPARE(clicks.count() + cancels.count(), 0);
    // Accepting would have set the result to 1.
    QCOMPARE(form.result(), 0);
    QCOMPARE(read_bytes(ini()), before);
  }

  // "Отмена" and Esc (from any control) close the dialog after edits of
  // every kind: the file keeps its bytes, the set is rebuilt as it was.
  void cancel_and_escape_write_nothing_data() {
    QTest::addColumn<int>("way");  // 0: "Отмена", 1: Esc in the first edit, 2: Esc on a box of the new group
    QTest::newRow("Отмена") << 0;
    QTest::newRow("Esc in a letter field") << 1;
    QTest::newRow("Esc on the factor") << 2;
  }
  void cancel_and_escape_write_nothing() {
    QFETCH(int, way);
    write_ini("[делимые директивы]\r\ndel_direct=AB\r\n[не делимые директивы]\r\nbuk_direct=C\r\n"
              "[conversion]\r\nfactor=100\r\n");
    const std::string before = read_bytes(ini());
    engine::DirectiveSet set;
    bool closed = false;
    settings::set_settings_dialog_driver([&](TForm2& form) {
      type_text(form.Edit1, "XY");
      type_text(form.Edit2, "Z");
      QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
      form.CheckBox4->setChecked(true);
      // Index 3 is 10000 where the file has 100, and index 1 of the other list is the point where
      // the file has no mark, so both lists hold a real edit.
      form.ComboBox1->setCurrentIndex(3);
      form.ComboBox2->setCurrentIndex(1);
      if (way == 0) QTest::mouseClick(form.Button2, Qt::LeftButton);
      if (way == 1) QTest::keyClick(form.Edit1, Qt::Key_Escape);
      // The list is not dropped down, so Esc has nothing to close there and must reach the dialog.
      if (way == 2) QTest::keyClick(form.ComboBox1, Qt::Key_Escape);
      // Confirming hides the dialog as well, so the result is needed to tell the two apart.
      closed = !form.isVisible() && form.result() == QDialog::Rejected;
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QVERIFY(closed);
    QVERIFY(errors_.empty());
    QCOMPARE(read_bytes(ini()), before);
    QCOMPARE(set.Directives, std::string("ABC_"));
  }

  void focus_and_tab_order() {
    TForm2 form(nullptr, presenter());
    form.show();
    form.activateWindow();
    // focusWidget() gives null as long as the window is not active, so the test has to wait before
    // looking at the focus.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    // "УГУ" comes between the first and the second box, not at the end. The last entry is the
    // first field again, which closes the circle.
    const std::vector<QWidget*> order{form.Edit2,     form.CheckBox1, form.Button1,   form.CheckBox2,
                                      form.CheckBox3, form.CheckBox4, form.CheckBox5, form.ComboBox1,
                                      form.ComboBox2, form.Button2,   form.Edit1};
    for (QWidget* next : order) {
      // The key goes to whatever has the focus now, so one wrong step makes the comparison right
      // after it fail.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  void layout_and_resizing_data() {
    QTest::addColumn<QSize>("client");
    QTest::newRow("initial") << QSize(529, 280);
    QTest::newRow("wider and taller") << QSize(729, 420);
    QTest::newRow("narrower") << QSize(479, 250);
  }
  void layout_and_resizing() {
    QFETCH(QSize, client);
    TForm2 form(nullptr, presenter());
    QCOMPARE(form.size(), QSize(529, 280));
    form.show();
    form.resize(client);
    QCOMPARE(form.size(), client);
    QCOMPARE(form.Panel1->geometry(), QRect(QPoint(0, 0), client));

    // The change in width alone: 200 for the wider row and -50 for the narrower one. The height
    // plays no part below, as no control is expected to move or stretch vertically.
    const int grow = client.width() - 529;
    // How each control takes the change: it widens, follows the right edge,
    // or stays.
    enum Takes { Stays, Widens, Follows };
    struct Expect {
      QWidget* widget;
      QRect initial;
      Takes takes;
    };
    // Places and sizes at 529 x 280. With 200 more in width, GroupBox1 goes from 289 to 489 wide,
    // and Note1 moves from x 305 to 505 with its 216 unchanged, so its right edge keeps a distance
    // of 8 from the border.
    const Expect expects[] = {
        {form.GroupBox1, {8, 8, 289, 121}, Widens},     {form.Label1, {8, 16, 0, 0}, Stays},
        {form.Edit1, {8, 32, 273, 21}, Widens},         {form.Label2, {8, 64, 0, 0}, Stays},
        {form.Edit2, {8, 80, 273, 21}, Widens},         {form.RadioGroup1, {8, 136, 289, 105}, Widens},
        {form.CheckBox1, {15, 152, 273, 17}, Widens},   {form.CheckBox2, {15, 174, 273, 29}, Stays},
        {form.CheckBox3, {15, 209, 273, 23}, Stays},    {form.Button1, {117, 248, 75, 25}, Widens},
        {form.Label3, {308, 346, 506, 41}, Stays},      {form.Note1, {305, 22, 216, 40}, Follows},
        {form.Note2, {305, 70, 216, 40}, Follows},      {form.GroupBox2, {305, 136, 216, 105}, Follows},
        {form.Button2, {446, 248, 75, 25}, Follows},
    };
    for (const Expect& e : expects) {
      const QRect got = e.widget->geometry();
      // Only the controls that follow the right edge move; those that widen keep their left edge.
      QCOMPARE(got.topLeft(), e.initial.topLeft() + QPoint(e.takes == Follows ? grow : 0, 0));
      if (e.initial.width() == 0) continue;  // labels fitted to their text: only their place is fixed
      QCOMPARE(got.size(), QSize(e.initial.width() + (e.takes == Widens ? grow : 0), e.initial.height()));
    }
    // The new group's controls lie inside it, apart from each other.
    const std::vector<QWidget*> inside{form.CheckBox4, form.CheckBox5, form.Label4, form.ComboBox1, form.Label5,
                                       form.ComboBox2};
    for (std::size_t i = 0; i < inside.size(); ++i) {
      QCOMPARE(inside[i]->parentWidget(), form.GroupBox2);
      // Child geometry is relative to the parent, so it is compared with rect(), which starts at
      // 0,0, and not with the group's own geometry().
      QVERIFY(form.GroupBox2->rect().contains(inside[i]->geometry()));
      // With j below i each pair is checked once, and no control is compared with itself.
      for (std::size_t j = 0; j < i; ++j)
        QVERIFY2(!inside[i]->geometry().intersects(inside[j]->geometry()),
                 qPrintable(QStringLiteral("%1 %2").arg(i).arg(j)));
    }
    // The small labels keep their size whatever the dialog does.
    QCOMPARE(form.Label1->size(), form.Label1->sizeHint());
    QCOMPARE(form.Label2->size(), form.Label2->sizeHint());
    QCOMPARE(form.Label1->parentWidget(), form.GroupBox1);
    QCOMPARE(form.CheckBox1->parentWidget(), form.Panel1);
  }

  void frame_captions_and_hints() {
    TForm2 form(nullptr, presenter());
    QCOMPARE(form.windowTitle(), QString("1 июня 2005 Хемли"));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    // In a QDialog a push button is autoDefault unless told otherwise, and Enter would then press
    // it; both properties must be off for Enter to do nothing.
    QVERIFY(!form.Button1->isDefault() && !form.Button1->autoDefault());
    QCOMPARE(form.Button1->text(), QString("УГУ"));
    QCOMPARE(form.GroupBox1->title(), QString("Директивы"));
    QCOMPARE(form.RadioGroup1->title(), QString("так сяк"));
    QCOMPARE(form.Label1->text(), QString("Которые делятся"));
    QCOMPARE(form.Label2->text(), QString("Которые не делятся"));
    QCOMPARE(form.CheckBox1->text(), QString("после конвертации послать в Word"));
    QCOMPARE(form.CheckBox2->text(),
             QString("Двойной клик по левому окну - вставить преобразовать и открыть в ворде"));
    QCOMPARE(form.CheckBox3->text(),
             QString("Двойной клик по левому окну - вставить из буфера обмена и преобразовать в мм."));
    QCOMPARE(form.Edit1->toolTip(), QString("в одну строчку без пробелов"));
    QCOMPARE(form.Edit2->toolTip(), QString("в одну строчку без пробелов"));
    // The tooltip repeats the whole caption of this box.
    QCOMPARE(form.CheckBox3->toolTip(), form.CheckBox3->text());
    QCOMPARE(form.Label3->text(), QString("Любопытный! Это Хорошо!"));
    QCOMPARE(form.GroupBox2->title(), QString("Перевод"));
    QCOMPARE(form.CheckBox4->text(), QString("Сохранять остальное"));
    QCOMPARE(form.CheckBox5->text(), QString("Точка у целых"));
    QCOMPARE(form.Label4->text(), QString("Множитель"));
    QCOMPARE(form.Label5->text(), QString("Десятичный знак"));
    QCOMPARE(form.Button2->text(), QString("Отмена"));
    QVERIFY(!form.Button2->isDefault() && !form.Button2->autoDefault());
    QStringList factors, marks;
    for (int i = 0; i < form.ComboBox1->count(); ++i) factors << form.ComboBox1->itemText(i);
    for (int i = 0; i < form.ComboBox2->count(); ++i) marks << form.ComboBox2->itemText(i);
    // The order matters as well as the content, because other tests choose the entries by index.
    QCOMPARE(factors, QStringList({"10", "100", "1000", "10000"}));
    QCOMPARE(marks, QStringList({"системный", "точка", "запятая"}));
    QVERIFY(form.Label3->font().bold());
    // pixelSize() gives -1 for a font set in points, so this also holds that the size is given in
    // pixels.
    QCOMPARE(form.Label3->font().pixelSize(), 37);
  }

  // The green label is out of sight at the initial size, whole at 814 x 387:
  // nothing more of it shows when the dialog grows further.
  void green_label() {
    TForm2 form(nullptr, presenter());
    form.show();
    // The label starts at y 346, below the initial height of 280, so no pixel of it can show yet.
    QVERIFY(green_pixels(form).empty());
    // The label lies at 308, 346 and measures 506 x 41, so its right and lower edges are at
    // exactly 814 and 387.
    form.resize(814, 387);
    const auto at_threshold = green_pixels(form);
    // Without a lower bound, a label that drew nothing would pass all the comparisons below as
    // equal empty sets.
    QVERIFY(at_threshold.size() > 500);
    const QRect label = form.Label3->geometry();
    for (const auto& [x, y] : at_threshold) QVERIFY(label.contains(x, y));
    form.resize(1000, 500);
    // Comparing the positions and not just their number also shows that the text does not move
    // when the dialog grows.
    QCOMPARE(green_pixels(form), at_threshold);
    // Nor does the label's own size cut the text.
    form.Label3->resize(700, 100);
    // The label is now larger than 506 x 41, and the same pixels mean that its usual size hid no
    // part of the text.
    QCOMPARE(green_pixels(form), at_threshold);
  }
};

// The class is declared in a .cpp file, so its moc output has to be included at the end, after the
// full declaration it refers to.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
