#include "Unit2.h"

#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QResizeEvent>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QValidator>
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/codepage.h"
#include "engine/letters.h"
#include "engine/scan_rules.h"
#include "engine/number_text.h"
#include "qtext/cp1251.h"
#include "settings/conversion_options.h"
#include "settings/settings_store.h"
#include "settings/startup.h"

TForm2* Form2 = nullptr;

namespace {

namespace names = settings::names;

settings::DialogDriver g_driver;

// Client size the positions below are laid out for: the directives and the
// options after a conversion on the left, 309 wide, the notes beside the
// letter fields and the conversion options on the right.
constexpr int kClientWidth = 529;
constexpr int kClientHeight = 280;
constexpr int kRightColumn = 305;  // left edge of the right column
constexpr int kRightWidth = 216;

// Font heights in pixels for the point sizes at 96 dots per inch, the
// resolution all positions and sizes are given in.
constexpr int kDialogFontPixels = 11;  // 8 pt
constexpr int kLabel3FontPixels = 37;  // 28 pt

// A group frame with its caption on the top line, half the caption's height
// below the box's top edge; positions inside the box count from its top left
// corner. (The toolkit's own group boxes may put the caption above the line.)
class CaptionFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter p(this);
    const QFontMetrics fm = fontMetrics();
    const QRect frame = rect().adjusted(0, fm.height() / 2, -1, -1);
    // Etched: a dark line with a light one just inside it.
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Light));
    p.drawRect(frame.adjusted(1, 1, 0, 0));
    const QString caption = title();
    if (caption.isEmpty()) return;
    const QRect text(6, 0, fm.horizontalAdvance(caption) + 4, fm.height());
    p.fillRect(text, palette().color(QPalette::Window));
    style()->drawItemText(&p, text, Qt::AlignCenter, palette(), isEnabled(), caption, QPalette::WindowText);
  }
};

// Hands an error to the presenter; without one it goes to the log.
void present(const settings::ErrorPresenter& presenter, const std::exception& error) noexcept {
  try {
    if (presenter)
      presenter(error);
    else
      qWarning("%s", qtext::from_cp1251(error.what()).toLocal8Bit().constData());
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}

// A character that is no directive letter, or that the code page cannot hold.
bool is_refused_key(QChar c) {
  const auto byte = engine::unicode_to_cp1251(c.unicode());
  return !byte || engine::scan::refused_in_lists(engine::DecimalMark, static_cast<char>(*byte));
}

// The Latin letter a Cyrillic one passes for, or a null QChar.
QChar look_alike(QChar c) {
  const auto byte = engine::unicode_to_cp1251(c.unicode());
  const char latin = byte ? engine::latin_look_alike(static_cast<char>(*byte)) : 0;
  return latin != 0 ? QChar(QLatin1Char(latin)) : QChar();
}

// Takes each edit of a letter field through the key rule: of the text an
// edit puts in (typed, pasted, dropped, from an input method), the refused
// characters are dropped; the text that was there is left as it is, so a
// settings file written by hand shows what it holds.
class LetterValidator : public QValidator {
 public:
  LetterValidator(QLineEdit* edit, std::function<bool(QChar)> keeps) : QValidator(edit), keeps_(std::move(keeps)) {
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
  }

  State validate(QString& input, int& pos) const override {
    // What the edit put in lies between the text's unchanged head and tail.
    const qsizetype shorter = std::min(input.size(), before_.size());
    qsizetype head = 0;
    while (head < shorter && input[head] == before_[head]) ++head;
    qsizetype tail = 0;
    while (tail < shorter - head && input[input.size() - 1 - tail] == before_[before_.size() - 1 - tail]) ++tail;
    const qsizetype end = input.size() - tail;
    QString kept;
    for (qsizetype i = head; i < end; ++i)
      if (keeps_(input[i])) kept += input[i];
    if (kept.size() == end - head) return Acceptable;
    if (pos >= end) pos -= (end - head) - kept.size();
    else if (pos > head) pos = static_cast<int>(head + kept.size());
    input = input.left(head) + kept + input.right(tail);
    return Acceptable;
  }

 private:
  std::function<bool(QChar)> keeps_;
  QString before_;
};

}  // namespace

// ---------------------------------------------------------------------------
// WordWrapCheckBox

void WordWrapCheckBox::paintEvent(QPaintEvent* /*event*/) {
  QStylePainter p(this);
  QStyleOptionButton opt;
  initStyleOption(&opt);

  QStyleOptionButton indicator = opt;
  indicator.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, this);
  p.drawPrimitive(QStyle::PE_IndicatorCheckBox, indicator);

  const QRect area = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
  const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
  p.drawItemText(area, flags, opt.palette, isEnabled(), opt.text, QPalette::WindowText);

  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    focus.rect = p.boundingRect(area, flags, opt.text).intersected(rect()).adjusted(-1, 0, 1, 0);
    p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

bool WordWrapCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

// ---------------------------------------------------------------------------
// TForm2

TForm2::TForm2(QWidget* parent, settings::ErrorPresenter present_error)
    : QDialog(parent), present_error_(std::move(present_error)) {
  build_components();
  FormCreate(this);
}

TForm2::~TForm2() = default;

// Builds the dialog: the frame and its font, the directive edits, the
// post-conversion options, the button and the greeting; then every control
// goes to its place from the layout table and the keyboard gets its order.
void TForm2::build_components() {
  set_up_frame();
  create_directive_edits();
  create_options();
  create_button();
  create_greeting();
  create_letter_notes();
  create_conversion_options();
  place_controls();
  set_tab_order();
  resize(kClientWidth, kClientHeight);
}

// Every control with a place of its own, where it stands at the client size
// the dialog is laid out for (in its parent's coordinates), and how it takes
// a change of the dialog's width. Used when the dialog is built and resized.
std::vector<TForm2::Placed> TForm2::layout() const {
  using S = Sizing;
  return {
      {GroupBox1, {8, 8, 289, 121}, S::Widens},
      {Label1, {8, 16, 0, 0}, S::FitsText},
      {Edit1, {8, 32, 273, 21}, S::Widens},
      {Label2, {8, 64, 0, 0}, S::FitsText},
      {Edit2, {8, 80, 273, 21}, S::Widens},
      {RadioGroup1, {8, 136, 289, 105}, S::Widens},
      {CheckBox1, {15, 152, 273, 17}, S::Widens},
      {CheckBox2, {15, 174, 273, 29}, S::Fixed},
      {CheckBox3, {15, 209, 273, 23}, S::Fixed},
      {Button1, {117, 248, 75, 25}, S::Widens},
      // The size the text takes in its face at its height; top left fixed.
      {Label3, {308, 346, 506, 41}, S::Fixed},
      // Beside each letter field, from its label's line to its edit's.
      {Note1, {kRightColumn, 22, kRightWidth, 40}, S::Follows},
      {Note2, {kRightColumn, 70, kRightWidth, 40}, S::Follows},
      {GroupBox2, {kRightColumn, 136, kRightWidth, 105}, S::Follows},
      {CheckBox4, {8, 16, 200, 17}, S::Fixed},
      {CheckBox5, {8, 36, 200, 17}, S::Fixed},
      {Label4, {8, 61, 0, 0}, S::FitsText},
      {ComboBox1, {112, 57, 96, 21}, S::Fixed},
      {Label5, {8, 83, 0, 0}, S::FitsText},
      {ComboBox2, {112, 79, 96, 21}, S::Fixed},
      {Button2, {kRightColumn + kRightWidth - 75, 248, 75, 25}, S::Follows},
  };
}

// An ordinary resizable frame with minimise and maximise boxes, in the
// dialog's font.
void TForm2::set_up_frame() {
  setWindowTitle(QStringLiteral("1 июня 2005 Хемли"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);
  QFont dialog_font(QStringLiteral("MS Sans Serif"));
  dialog_font.setStyleHint(QFont::SansSerif);
  dialog_font.setPixelSize(kDialogFontPixels);
  setFont(dialog_font);

  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
}

// "Директивы": the two lists, each an edit under its label.
void TForm2::create_directive_edits() {
  GroupBox1 = new CaptionFrame(QStringLiteral("Директивы"), Panel1);
  Label1 = new QLabel(QStringLiteral("Которые делятся"), GroupBox1);
  Edit1 = new QLineEdit(GroupBox1);
  Label2 = new QLabel(QStringLiteral("Которые не делятся"), GroupBox1);
  Edit2 = new QLineEdit(GroupBox1);
  for (QLineEdit* edit : {Edit1, Edit2}) {
    edit->setToolTip(QStringLiteral("в одну строчку без пробелов"));
    edit->setValidator(new LetterValidator(edit, [this, edit](QChar c) {
      Edit1KeyPress(edit, c);
      return !c.isNull();
    }));
  }
}

// "так сяк": the three options after a conversion.
void TForm2::create_options() {
  // Created before the check boxes so that they lie on top of it.
  RadioGroup1 = new CaptionFrame(QStringLiteral("так сяк"), Panel1);
  RadioGroup1->setFocusPolicy(Qt::NoFocus);

  CheckBox1 = new QCheckBox(QStringLiteral("после конвертации послать в Word"), Panel1);
  CheckBox2 = new WordWrapCheckBox(
      QStringLiteral("Двойной клик по левому окну - вставить преобразовать и открыть в ворде"), Panel1);
  CheckBox3 = new WordWrapCheckBox(
      QStringLiteral("Двойной клик по левому окну - вставить из буфера обмена и преобразовать в мм."), Panel1);
  CheckBox3->setToolTip(CheckBox3->text());
}

// "УГУ": writes the settings; its errors end here and never reach Qt's event
// loop. "Отмена" closes the dialog and writes nothing.
void TForm2::create_button() {
  Button1 = new QPushButton(QStringLiteral("УГУ"), Panel1);
  // Neither default nor cancel button: Enter must not press it.
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] {
    try {
      Button1Click(Button1);
    } catch (const std::exception& error) {
      present(present_error_, error);
    } catch (...) {
      present(present_error_, std::runtime_error("Unknown error"));
    }
  });
  Button2 = new QPushButton(QStringLiteral("Отмена"), Panel1);
  Button2->setAutoDefault(false);
  Button2->setDefault(false);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Beside each letter field: what the field takes, or a warning naming the
// Cyrillic letters in it that pass for Latin ones.
void TForm2::create_letter_notes() {
  for (auto [edit, note] : {std::pair{Edit1, &Note1}, std::pair{Edit2, &Note2}}) {
    *note = new QLabel(Panel1);
    (*note)->setWordWrap(true);
    (*note)->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QLabel* label = *note;
    connect(edit, &QLineEdit::textChanged, label, [this, edit, label] { show_note(edit, label); });
    show_note(edit, label);
  }
}

void TForm2::show_note(const QLineEdit* edit, QLabel* note) {
  QString cyrillic, latin;
  for (QChar c : edit->text()) {
    const QChar l = look_alike(c);
    if (l.isNull() || cyrillic.contains(c)) continue;
    if (!cyrillic.isEmpty()) {
      cyrillic += QStringLiteral(", ");
      latin += QStringLiteral(", ");
    }
    cyrillic += c;
    latin += l;
  }
  QPalette palette = note->palette();
  if (cyrillic.isEmpty()) {
    note->setText(QStringLiteral("Только буквы: пробелы, запятые, точки, цифры, +, -, (\u00A0и\u00A0; отбрасываются."));
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
  } else {
    note->setText(cyrillic.size() == 1
                      ? QStringLiteral("Внимание: %1 — русская буква, а не латинская %2.").arg(cyrillic, latin)
                      : QStringLiteral("Внимание: %1 — русские буквы, а не латинские %2.").arg(cyrillic, latin));
    palette.setColor(QPalette::WindowText, QColor(176, 0, 0));
  }
  note->setPalette(palette);
}

// "Перевод": how the conversions write their numbers.
void TForm2::create_conversion_options() {
  GroupBox2 = new CaptionFrame(QStringLiteral("Перевод"), Panel1);
  CheckBox4 = new QCheckBox(QStringLiteral("Сохранять остальное"), GroupBox2);
  CheckBox4->setToolTip(QStringLiteral("переписать только числа делимых директив, всё остальное оставить как есть"));
  CheckBox5 = new QCheckBox(QStringLiteral("Точка у целых"), GroupBox2);
  CheckBox5->setToolTip(QStringLiteral("целые миллиметры с десятичным знаком: Z50000 даёт Z50,"));
  Label4 = new QLabel(QStringLiteral("Множитель"), GroupBox2);
  ComboBox1 = new QComboBox(GroupBox2);
  for (int factor : settings::kFactors) ComboBox1->addItem(QString::number(factor));
  Label5 = new QLabel(QStringLiteral("Десятичный знак"), GroupBox2);
  ComboBox2 = new QComboBox(GroupBox2);
  ComboBox2->addItems({QStringLiteral("системный"), QStringLiteral("точка"), QStringLiteral("запятая")});
}

// The green greeting, in a large typewriter face.
void TForm2::create_greeting() {
  Label3 = new QLabel(QStringLiteral("Любопытный! Это Хорошо!"), Panel1);
  QFont label3_font(QStringLiteral("Courier New"));
  label3_font.setStyleHint(QFont::TypeWriter);
  label3_font.setBold(true);
  label3_font.setPixelSize(kLabel3FontPixels);
  Label3->setFont(label3_font);
  QPalette green = Label3->palette();
  green.setColor(QPalette::WindowText, QColor(0, 128, 0));
  Label3->setPalette(green);
  Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TForm2::place_controls() {
  Panel1->setGeometry(0, 0, kClientWidth, kClientHeight);
  for (const Placed& c : layout()) {
    if (c.sizing == Sizing::FitsText) {
      c.widget->move(c.place.topLeft());
      c.widget->adjustSize();
    } else {
      c.widget->setGeometry(c.place);
    }
  }
}

void TForm2::set_tab_order() {
  setTabOrder(Edit1, Edit2);
  setTabOrder(Edit2, CheckBox1);
  setTabOrder(CheckBox1, Button1);
  setTabOrder(Button1, CheckBox2);
  setTabOrder(CheckBox2, CheckBox3);
  setTabOrder(CheckBox3, CheckBox4);
  setTabOrder(CheckBox4, CheckBox5);
  setTabOrder(CheckBox5, ComboBox1);
  setTabOrder(ComboBox1, ComboBox2);
  setTabOrder(ComboBox2, Button2);
  setTabOrder(Button2, Edit1);
  Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm2::FormCreate(QObject* /*Sender*/) {
  const settings::SettingsStore& store = settings::settings_store();
  // The lists as the file holds them, not through the key rule.
  auto show_stored = [](QLineEdit* edit, const std::string& text) {
    const QValidator* rule = edit->validator();
    edit->setValidator(nullptr);
    edit->setText(qtext::from_cp1251(text));
    edit->setValidator(rule);
  };
  show_stored(Edit1, store.ReadText(names::kDivisible, names::kDelDirect, ""));
  show_stored(Edit2, store.ReadText(names::kNonDivisible, names::kBukDirect, ""));
  CheckBox1->setChecked(store.ReadFlag(names::kAfterConw, names::kWord, false));
  CheckBox2->setChecked(store.ReadFlag(names::kAfterConw, names::kAvto, false));
  CheckBox3->setChecked(store.ReadFlag(names::kAfterConw, names::kKonv, false));
  const settings::ConversionOptions options = settings::read_conversion_options(store);
  CheckBox4->setChecked(options.keep_other);
  CheckBox5->setChecked(options.point);
  ComboBox1->setCurrentIndex(options.places - 1);
  ComboBox2->setCurrentIndex(static_cast<int>(options.mark));
}

void TForm2::Edit1KeyPress(QObject* /*Sender*/, QChar& Key) {
  if (is_refused_key(Key)) Key = QChar();
}

void TForm2::Button1Click(QObject* /*Sender*/) {
  settings::SettingsStore& store = settings::settings_store();
  store.WriteText(names::kDivisible, names::kDelDirect, qtext::to_cp1251(Edit1->text()));
  store.WriteText(names::kNonDivisible, names::kBukDirect, qtext::to_cp1251(Edit2->text()));
  store.WriteFlag(names::kAfterConw, names::kWord, CheckBox1->isChecked());
  store.WriteFlag(names::kAfterConw, names::kAvto, CheckBox2->isChecked());
  store.WriteFlag(names::kAfterConw, names::kKonv, CheckBox3->isChecked());
  settings::ConversionOptions options;
  options.keep_other = CheckBox4->isChecked();
  options.point = CheckBox5->isChecked();
  options.places = ComboBox1->currentIndex() + 1;
  options.mark = static_cast<settings::ConversionOptions::Mark>(ComboBox2->currentIndex());
  settings::write_conversion_options(store, options);
  accept();
}

// Enter presses no button; Esc closes the dialog as "Отмена" does.
void TForm2::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);  // Esc: reject()
}

// The panel fills the client area. The controls that widen keep their left
// edges and change width with the dialog; everything else keeps its place and
// size.
void TForm2::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Panel1->setGeometry(rect());
  const int grow = width() - kClientWidth;
  for (const Placed& c : layout()) {
    if (c.sizing == Sizing::Widens)
      c.widget->setGeometry(c.place.x(), c.place.y(), std::max(0, c.place.width() + grow), c.place.height());
    else if (c.sizing == Sizing::Follows)
      c.widget->setGeometry(c.place.translated(grow, 0));
  }
}

// ---------------------------------------------------------------------------
// The command

namespace settings {

void run_settings_dialog(QWidget* parent, engine::DirectiveSet& set, ErrorPresenter present_error) {
  {
    auto form = std::make_unique<TForm2>(parent, std::move(present_error));
    Form2 = form.get();
    struct Forget {
      ~Forget() { Form2 = nullptr; }
    } forget;
    if (g_driver) {
      form->show();
      g_driver(*form);
    } else {
      form->exec();
    }
  }
  load_directives(settings_store(), set);
}

void set_settings_dialog_driver(DialogDriver driver) { g_driver = std::move(driver); }

}  // namespace settings
