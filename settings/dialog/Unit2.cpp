#include "Unit2.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QFontMetrics>
#include <QGroupBox>
#include <QInputMethodEvent>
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
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/codepage.h"
#include "qtext/cp1251.h"
#include "settings/settings_store.h"
#include "settings/startup.h"

TForm2* Form2 = nullptr;

namespace {

namespace names = settings::names;

settings::DialogDriver g_driver;

// Client size the positions below are laid out for.
constexpr int kClientWidth = 309;
constexpr int kClientHeight = 280;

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

bool is_refused_key(QChar c) { return c == QLatin1Char(',') || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); }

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
    edit->installEventFilter(this);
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

// "УГУ": writes the settings; its errors end here and never reach Qt's event loop.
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
  setTabOrder(CheckBox3, Edit1);
  Edit1->setFocus(Qt::OtherFocusReason);
}

void TForm2::FormCreate(QObject* /*Sender*/) {
  const settings::SettingsStore& store = settings::settings_store();
  Edit1->setText(qtext::from_cp1251(store.ReadText(names::kDivisible, names::kDelDirect, "")));
  Edit2->setText(qtext::from_cp1251(store.ReadText(names::kNonDivisible, names::kBukDirect, "")));
  CheckBox1->setChecked(store.ReadFlag(names::kAfterConw, names::kWord, false));
  CheckBox2->setChecked(store.ReadFlag(names::kAfterConw, names::kAvto, false));
  CheckBox3->setChecked(store.ReadFlag(names::kAfterConw, names::kKonv, false));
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
  accept();
}

// Typed characters pass Edit1KeyPress one by one; a character the settings
// file's code page cannot hold is refused as well. Anything that is not typed
// text (editing keys, shortcuts such as Ctrl+V) goes through untouched, so
// pasted text is taken as it is.
bool TForm2::filter_typed_text(QLineEdit* edit, QEvent* event) {
  QString typed;
  if (event->type() == QEvent::KeyPress) {
    typed = static_cast<QKeyEvent*>(event)->text();
  } else if (event->type() == QEvent::InputMethod) {
    typed = static_cast<QInputMethodEvent*>(event)->commitString();
  } else {
    return false;
  }
  if (typed.isEmpty()) return false;

  QString kept;
  for (char32_t u : typed.toUcs4()) {
    if (u > 0xFFFF) continue;  // beyond the code page in any case
    QChar key(static_cast<char16_t>(u));
    Edit1KeyPress(edit, key);
    if (key.isNull() || !engine::unicode_to_cp1251(key.unicode())) continue;
    kept += key;
  }
  if (kept == typed) return false;

  if (event->type() == QEvent::InputMethod) {
    auto* im = static_cast<QInputMethodEvent*>(event);
    im->setCommitString(kept, im->replacementStart(), im->replacementLength());
    return false;
  }
  if (!kept.isEmpty()) edit->insert(kept);
  return true;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit1 || watched == Edit2) {
    if (filter_typed_text(static_cast<QLineEdit*>(watched), event)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

// Enter presses no button and Esc does not close the dialog.
void TForm2::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// The panel fills the client area. The controls that widen keep their left
// edges and change width with the dialog; everything else keeps its place and
// size.
void TForm2::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Panel1->setGeometry(rect());
  const int grow = width() - kClientWidth;
  for (const Placed& c : layout()) {
    if (c.sizing != Sizing::Widens) continue;
    c.widget->setGeometry(c.place.x(), c.place.y(), std::max(0, c.place.width() + grow), c.place.height());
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
