// The settings dialog on the offscreen platform: filling from the settings
// file, the key rule of the edits, confirming, closing without confirming, a
// refused write, the keyboard, and the layout when the dialog is resized.
#include <QApplication>
#include <QClipboard>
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

// The dialog is tested in two ways: built directly, to look at its filling, keys and layout, or
// opened through run_settings_dialog, to follow a whole run up to the rebuilt directive set. In
// most such runs a driver function receives the form and plays the user; one test leaves the
// driver out and enters the real modal loop. Qt Test calls init before and cleanup after each test
// function and data row, so every case has its own program folder and an unopened store. What was
// saved is read back from the file, not from the widgets. Declaring std::string as a metatype lets
// it serve as a data column.
Q_DECLARE_METATYPE(std::string)

namespace {

// Types text into an edit key by key, as the keyboard would.
void type_text(QWidget* w, const QString& text) {
  for (QChar c : text) {
    // The char overload of keyClick works out key codes for ASCII only. Any other character
    // travels as the text of an event with no known key, which is what the edit inserts.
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
      // Green must lead both other channels by more than 40, which leaves out greys and nearly
      // grey edge pixels: (0, 128, 0) counts, while (180, 220, 180) does not, as 220 is not above
      // 180 + 40.
      if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) found.insert({x, y});
    }
  return found;
}

}  // namespace

class SettingsDialogTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TempDir> dir_;
  // Messages of the errors handed to presenter(), in order; init empties it, so counts are per
  // test.
  std::vector<std::string> errors_;

  std::string ini() const { return dir_->file("setting.ini"); }
  // Value of key as the file holds it, or "<absent>".
  std::string stored(const std::string& section, const std::string& key) const {
    // A new store for each call, so the answer comes from the file and not from the store the
    // dialog used.
    return settings::SettingsStore(ini()).ReadText(section, key, "<absent>");
  }
  settings::ErrorPresenter presenter() {
    // The callback holds this, so it may only be used while the test object lives; the forms built
    // here do not outlast their test.
    return [this](const std::exception& e) { errors_.push_back(e.what()); };
  }
  void write_ini(const char* utf8) { write_bytes(ini(), cp(utf8)); }

 private slots:
  void init() {
    dir_ = std::make_unique<TempDir>();
    errors_.clear();
    // The lambda keeps its own copy of the path, so it does not depend on dir_, which cleanup
    // destroys.
    const std::string folder = dir_->path();
    settings::reset_settings_store();
    settings::set_exe_dir_source([folder] { return folder; });
  }

  // This runs even when a check has ended the test early. The driver goes first because some
  // drivers refer to locals of the finished test. The immutable flag must come off while dir_
  // still exists: ini() needs it, and the folder cannot be deleted while it holds an immutable
  // file.
  void cleanup() {
    settings::set_settings_dialog_driver(nullptr);
    settings::reset_settings_store();
    settings::set_exe_dir_source(nullptr);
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
    // The section exists but holds only an unrelated key, so the edits stay empty and the boxes
    // unchecked.
    QTest::newRow("none of the five keys") << QString("[Hemly]\r\nchek=1\r\n[after conw]\r\nother=1\r\n") << ""
                                           << "" << false << false << false;
    // The blank inside "F S" survives, and "$1" counts as a set flag.
    QTest::newRow("values") << QString(
                                   "[делимые директивы]\r\ndel_direct=XЖ,1\r\n[не делимые директивы]\r\n"
                                   "buk_direct=F S\r\n[after conw]\r\nword=1\r\navto=0\r\nkonv=$1\r\n")
                            << "XЖ,1" << "F S" << true << false << true;
    // A flag need not be 1 to be set: -1 checks the box. "yes" is no number and leaves it
    // unchecked.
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
    // The file has to be there before the form is built, because the constructor fills the
    // widgets; the form is not even shown here.
    write_ini(file.toUtf8().constData());
    TForm2 form(nullptr, presenter());
    QCOMPARE(form.Edit1->text(), edit1);
    QCOMPARE(form.Edit2->text(), edit2);
    QCOMPARE(form.CheckBox1->isChecked(), word);
    QCOMPARE(form.CheckBox2->isChecked(), avto);
    QCOMPARE(form.CheckBox3->isChecked(), konv);
  }

  // Start-up left the store unopened and there is no settings file: the
  // dialog opens empty, and confirming creates the file at IniPath.
  void unopened_store_opens_on_ini_path() {
    QVERIFY(!support::exists(ini()));
    QVERIFY(settings::opened_settings_store() == nullptr);
    engine::DirectiveSet set;
    // A failing QCOMPARE inside a driver returns from the lambda only, so run_settings_dialog
    // still finishes and the checks after it still run.
    settings::set_settings_dialog_driver([](TForm2& form) {
      QCOMPARE(form.Edit1->text(), QString());
      type_text(form.Edit1, "AB");
      QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QCOMPARE(settings::IniPath, ini());
    QCOMPARE(stored(names::kDivisible, names::kDelDirect), std::string("AB"));
    // The set joins both edits and adds "_": "AB", then the empty second edit, then "_".
    QCOMPARE(set.Directives, std::string("AB_"));
  }

  void key_rule_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    // Of "G1X,Y 2" the characters 1, the comma and 2 are dropped one by one, which leaves "GXY "
    // with its blank.
    QTest::newRow("digits and comma refused, blank kept") << "G1X,Y 2" << "GXY ";
    QTest::newRow("all ten digits") << "a0123456789b" << "ab";
    QTest::newRow("Cyrillic kept") << "ЖЯё" << "ЖЯё";
    // The rule follows the code page, not ASCII: the euro sign has a place in it and stays.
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
    QTest::keyClick(form.Edit1, Qt::Key_5, Qt::KeypadModifier);
    // Backspace took one character and the keypad digit added none, so "GXY " has become "GXY".
    QCOMPARE(form.Edit1->text(), expected.chopped(1));
    // Text committed by an input method is typed text too.
    QInputMethodEvent commit;
    // A commit brings the whole string in one event, so the refused characters must be picked out
    // of it; refusing or accepting it as a whole would fail here.
    commit.setCommitString(typed);
    form.Edit2->clear();
    QApplication::sendEvent(form.Edit2, &commit);
    QCOMPARE(form.Edit2->text(), expected);
  }

  void paste_kept_data() {
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<std::string>("bytes");
    QTest::newRow("digits and commas") << "X1,Y2" << std::string("X1,Y2");
    // The edit shows the pasted character unchanged; it becomes "?" only when the text is
    // converted for the file.
    QTest::newRow("character outside the code page") << "Ж日Z" << cp("Ж?Z");
  }
  void paste_kept() {
    QFETCH(QString, pasted);
    QFETCH(std::string, bytes);
    engine::DirectiveSet set;
    settings::set_settings_dialog_driver([&](TForm2& form) {
      QApplication::clipboard()->setText(pasted);
      form.Edit1->setFocus();
      // Pasting is exempt from the key rule, so digits and commas that typing would refuse arrive
      // in the edit and are saved.
      QTest::keyClick(form.Edit1, Qt::Key_V, Qt::ControlModifier);
      QCOMPARE(form.Edit1->text(), pasted);
      QTest::mouseClick(form.Button1, Qt::LeftButton);
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QCOMPARE(stored(names::kDivisible, names::kDelDirect), bytes);
  }

  void confirm_writes_five_values() {
    // Each starting value differs from the one expected at the end, so a value that was not
    // written cannot go unnoticed.
    write_ini("[делимые директивы]\r\ndel_direct=OLD\r\n[не делимые директивы]\r\nbuk_direct=Q\r\n"
              "[after conw]\r\nword=0\r\navto=1\r\nkonv=0\r\n");
    engine::DirectiveSet set;
    // A QPointer turns null when its object is destroyed, which later proves that the run deleted
    // the form instead of merely hiding it.
    QPointer<TForm2> seen;
    settings::set_settings_dialog_driver([&](TForm2& form) {
      seen = &form;
      QCOMPARE(Form2, &form);
      form.Edit1->clear();
      type_text(form.Edit1, "XYZ");
      form.Edit2->clear();
      type_text(form.Edit2, "FS");
      QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
      QTest::mouseClick(form.CheckBox2, Qt::LeftButton);
      // A click on the second line of a wrapped caption toggles the box too.
      QTest::mouseClick(form.CheckBox3, Qt::LeftButton, {}, QPoint(60, form.CheckBox3->height() - 2));
      QVERIFY(form.CheckBox1->isChecked() && !form.CheckBox2->isChecked() && form.CheckBox3->isChecked());
      QTest::mouseClick(form.Button1, Qt::LeftButton);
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
    // "XYZ" and "FS" are joined and closed with "_", which neither count includes: 3 and 2 for a
    // string of six characters.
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
      if (Form2 == nullptr) return;
      was_modal = Form2->isModal() && Form2->isVisible();
      Form2->Edit1->setText("ZZ");
      Form2->Button1->click();
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QVERIFY(was_modal);
    QVERIFY(Form2 == nullptr);
    // "C" comes from the second edit, which was filled from the file and saved again untouched.
    QCOMPARE(set.Directives, std::string("ZZC_"));
  }

  void close_without_confirming_writes_nothing() {
    write_ini("[делимые директивы]\r\ndel_direct=AB\r\n[не делимые директивы]\r\nbuk_direct=C\r\n");
    const std::string before = read_bytes(ini());
    engine::DirectiveSet set;
    // The set starts with other contents so that the end result tells where it came from: "ABC_"
    // is the file's content, neither this start nor the typed text. Closing therefore rebuilds the
    // set too.
    set.build_directives("QQ", "W");
    settings::set_settings_dialog_driver([](TForm2& form) {
      type_text(form.Edit1, "XY");
      type_text(form.Edit2, "Z");
      QTest::mouseClick(form.CheckBox1, Qt::LeftButton);
      QVERIFY(form.close());
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    QCOMPARE(read_bytes(ini()), before);
    QCOMPARE(set.Directives, std::string("ABC_"));
    QCOMPARE(set.DelCount, 2);
    QCOMPARE(set.BukCount, 1);
  }

  void refused_write_keeps_dialog_open() {
    write_ini("[делимые директивы]\r\ndel_direct=OLD\r\n[after conw]\r\nword=0\r\n");
    const std::string before = read_bytes(ini());
    // Immutability holds for root as well, so the refusal does not depend on who runs the tests.
    if (!set_immutable(ini(), true)) QSKIP("the file system cannot make a file immutable here");
    engine::DirectiveSet set;
    settings::set_settings_dialog_driver([&](TForm2& form) {
      form.Edit1->setText("NEW");
      form.CheckBox1->setChecked(true);
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      QVERIFY(form.isVisible());
      // The failed save is reported once through the presenter, and the file stays byte for byte
      // the same, with no part of the new values in it.
      QCOMPARE(errors_.size(), std::size_t(1));
      QCOMPARE(errors_.front(), "Unable to write to " + ini());
      QCOMPARE(read_bytes(ini()), before);
      // The user may try again once the file can be written.
      QVERIFY(set_immutable(ini(), false));
      QTest::mouseClick(form.Button1, Qt::LeftButton);
      QVERIFY(!form.isVisible());
    });
    settings::run_settings_dialog(nullptr, set, presenter());
    // Still one error: the second click saved without a report.
    QCOMPARE(errors_.size(), std::size_t(1));
    QCOMPARE(stored(names::kDivisible, names::kDelDirect), std::string("NEW"));
    QCOMPARE(stored(names::kAfterConw, names::kWord), std::string("1"));
    QCOMPARE(set.Directives, std::string("NEW_"));
  }

  void enter_and_escape_do_nothing() {
    write_ini("[делимые директивы]\r\ndel_direct=AB\r\n");
    const std::string before = read_bytes(ini());
    TForm2 form(nullptr, presenter());
    form.show();
    QSignalSpy clicks(form.Button1, &QPushButton::clicked);
    // A QDialog would normally close on Escape and let Enter press a button. Each kind of widget
    // is tried, including the button itself while it has the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{form.Edit1, form.Edit2, form.CheckBox1, form.Button1}) {
      w->setFocus();
      QTest::keyClick(w, Qt::Key_Return);
      QTest::keyClick(w, Qt::Key_Enter, Qt::KeypadModifier);
      QTest::keyClick(w, Qt::Key_Escape);
      QVERIFY2(form.isVisible(), qPrintable(w->objectName()));
    }
    QCOMPARE(clicks.count(), 0);
    // Zero is also QDialog::Rejected, so this rules out only an accepted dialog; the visibility
    // check in the loop rules out a rejected one.
    QCOMPARE(form.result(), 0);
    QCOMPARE(read_bytes(ini()), before);
  }

  void focus_and_tab_order() {
    TForm2 form(nullptr, presenter());
    form.show();
    form.activateWindow();
    // focusWidget() is null while no window of the application is active, so the checks must wait
    // for activation.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.Edit1);
    // The order is not the visual one: the button comes before the second and third boxes. The
    // final Edit1 shows that Tab wraps round.
    const std::vector<QWidget*> order{form.Edit2, form.CheckBox1, form.Button1, form.CheckBox2, form.CheckBox3,
                                      form.Edit1};
    for (QWidget* next : order) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), next);
    }
  }

  void layout_and_resizing_data() {
    QTest::addColumn<QSize>("client");
    QTest::newRow("initial") << QSize(309, 280);
    QTest::newRow("wider and taller") << QSize(509, 420);
    QTest::newRow("narrower") << QSize(259, 250);
  }
  void layout_and_resizing() {
    QFETCH(QSize, client);
    TForm2 form(nullptr, presenter());
    QCOMPARE(form.size(), QSize(309, 280));
    form.show();
    form.resize(client);
    QCOMPARE(form.size(), client);
    QCOMPARE(form.Panel1->geometry(), QRect(QPoint(0, 0), client));

    // Negative when the dialog shrinks: 259 - 309 = -50 takes GroupBox1 from 289 to 239, while 509
    // gives +200 and 489.
    const int grow = client.width() - 309;
    struct Expect {
      QWidget* widget;
      QRect initial;
      bool widens;
    };
    // Positions are relative to each widget's parent, so Label1 at (8, 16) lies inside GroupBox1.
    // A size of 0 x 0 marks a label fitted to its text. Button1 stretches like the edits, from 75
    // to 275 at the widest size.
    const Expect expects[] = {
        {form.GroupBox1, {8, 8, 289, 121}, true},    {form.Label1, {8, 16, 0, 0}, false},
        {form.Edit1, {8, 32, 273, 21}, true},        {form.Label2, {8, 64, 0, 0}, false},
        {form.Edit2, {8, 80, 273, 21}, true},        {form.RadioGroup1, {8, 136, 289, 105}, true},
        {form.CheckBox1, {15, 152, 273, 17}, true},  {form.CheckBox2, {15, 174, 273, 29}, false},
        {form.CheckBox3, {15, 209, 273, 23}, false}, {form.Button1, {117, 248, 75, 25}, true},
        {form.Label3, {308, 346, 506, 41}, false},
    };
    for (const Expect& e : expects) {
      const QRect got = e.widget->geometry();
      QCOMPARE(got.topLeft(), e.initial.topLeft());
      if (e.initial.width() == 0) continue;  // labels fitted to their text: only their place is fixed
      // Only widths may follow the dialog; the heights stay as they were even at 420 pixels.
      QCOMPARE(got.size(), QSize(e.initial.width() + (e.widens ? grow : 0), e.initial.height()));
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
    // Both properties must be off: QDialog also presses an autoDefault button on Enter.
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
    QCOMPARE(form.CheckBox3->toolTip(), form.CheckBox3->text());
    QCOMPARE(form.Label3->text(), QString("Любопытный! Это Хорошо!"));
    QVERIFY(form.Label3->font().bold());
    QCOMPARE(form.Label3->font().pixelSize(), 37);
  }

  // The green label is out of sight at the initial size, whole at 814 x 387:
  // nothing more of it shows when the dialog grows further.
  void green_label() {
    TForm2 form(nullptr, presenter());
    form.show();
    // The label starts at y = 346, below the initial height of 280.
    QVERIFY(green_pixels(form).empty());
    // The exact far corner of the label: 308 + 506 = 814 and 346 + 41 = 387.
    form.resize(814, 387);
    const auto at_threshold = green_pixels(form);
    // Without a minimum, a label that was never drawn would pass the comparisons below as two
    // equal empty sets.
    QVERIFY(at_threshold.size() > 500);
    const QRect label = form.Label3->geometry();
    // Label coordinates can be compared with those of the grabbed image because Panel1 sits at (0,
    // 0) of the form. The check also shows that no other widget adds green pixels.
    for (const auto& [x, y] : at_threshold) QVERIFY(label.contains(x, y));
    form.resize(1000, 500);
    QCOMPARE(green_pixels(form), at_threshold);
    // Nor does the label's own size cut the text.
    form.Label3->resize(700, 100);
    QCOMPARE(green_pixels(form), at_threshold);
  }
};

// Creates the QApplication and runs the private slots. The class is declared in a .cpp file, so
// its generated moc code has to be included after it.
QTEST_MAIN(SettingsDialogTest)
#include "settings_dialog_test.moc"
