#include "platform.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>

#include "desktop_default.h"

namespace ui {
namespace {

class DesktopMessageBoxes final : public MessageBoxes {
 public:
  void error_box(QWidget* owner, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }

  void warning_box(QWidget* owner, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }

  void message_box(QWidget* owner, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    // Centred on the screen rather than on the owner.
    box.adjustSize();
    if (QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen())
      box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
  }
};

// Where the font dialog starts for font. The dialog lists real faces under
// their own style names: it starts at the face a name such as "Courier New"
// stands for here, in that face's style of the font's weight and slant. Left
// to itself it looks the style up by a name of Qt's, translated ("Обычный"),
// which no face has, and takes the face's first style, such as "Bold Italic".
QFont dialog_start(const QFont& font) {
  QFont start = font;
  const QString face = QFontInfo(font).family();
  start.setFamily(face);
  const QStringList styles = QFontDatabase::styles(face);
  if (styles.contains(font.styleName())) return start;
  for (const QString& style : styles) {
    const QFont styled = QFontDatabase::font(face, style, font.pointSize());
    if (styled.weight() == font.weight() && styled.style() == font.style()) {
      start.setStyleName(style);
      break;
    }
  }
  return start;
}

// Qt's own font dialog (the platform's may offer no effects), with a button
// for the text colour, which Qt's dialog lacks.
class DesktopFontChooser final : public FontChooser {
 public:
  bool choose_font(QWidget* owner, QFont& font, QColor& colour) override {
    QFontDialog dialog(dialog_start(font), owner);
    dialog.setOption(QFontDialog::DontUseNativeDialog);
    QColor chosen = colour;
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
      QPushButton* button =
          buttons->addButton(QStringLiteral("Цвет..."), QDialogButtonBox::ActionRole);
      auto show_colour = [button, &chosen] {
        QPixmap swatch(16, 16);
        swatch.fill(chosen);
        button->setIcon(swatch);
      };
      show_colour();
      QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &chosen, show_colour] {
        const QColor c = QColorDialog::getColor(chosen, &dialog);
        if (c.isValid()) {
          chosen = c;
          show_colour();
        }
      });
    }
    // What the dialog shows for the font it was given: OK with that still
    // chosen keeps the font as it came, named as it was.
    const QFont shown = dialog.currentFont();
    if (dialog.exec() != QDialog::Accepted) return false;
    if (dialog.selectedFont() != shown) font = dialog.selectedFont();
    colour = chosen;
    return true;
  }
};

// LibreOffice Writer when it is installed, otherwise the desktop's
// application for the file, unless that is this program: it would open the
// work file in a window of its own, whose next conversion would convert the
// converted text. Then nothing starts, as when the desktop has no
// application for it, and the caller hears which. Started with an argument
// list, never through a shell, so no file name can change what is run; the
// file goes as an absolute path, which cannot be taken for an option such
// as "-env:...".
class DesktopWordStarter final : public WordStarter {
 public:
  WordStart start_word(const QString& given_file, const QString& dir) override {
    const QString file = QFileInfo(given_file).absoluteFilePath();
    for (const QString& name : {QStringLiteral("libreoffice"), QStringLiteral("soffice")}) {
      const QString program = QStandardPaths::findExecutable(name);
      if (!program.isEmpty())
        return QProcess::startDetached(program, {QStringLiteral("--writer"), file}, dir) ? WordStart::started
                                                                                          : WordStart::failed;
    }
    const QString entry = QGuiApplication::desktopFileName();
    switch (open_with_desktop_default(
        QFile::encodeName(file).toStdString(),
        entry.isEmpty() ? std::string() : (entry + QStringLiteral(".desktop")).toStdString(),
        QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString())) {
      case DesktopOpen::opened:
        return WordStart::started;
      case DesktopOpen::no_application:
        return WordStart::no_program;
      case DesktopOpen::own:
        return WordStart::only_this_one;
      case DesktopOpen::failed:
        break;
    }
    return WordStart::failed;
  }
};

class DesktopFileDialogs final : public FileDialogs {
 public:
  bool run(QFileDialog& dialog) override { return dialog.exec() == QDialog::Accepted; }
};

class DesktopQuestions final : public QuestionBoxes {
 public:
  bool yes_no(QWidget* owner, const QString& caption, const QString& text) override {
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }
};

}  // namespace

FileDialogs* desktop_file_dialogs() {
  static DesktopFileDialogs dialogs;
  return &dialogs;
}

QuestionBoxes* desktop_questions() {
  static DesktopQuestions questions;
  return &questions;
}

Platform desktop_platform() {
  static DesktopMessageBoxes boxes;
  static DesktopFontChooser fonts;
  static DesktopWordStarter word;
  return Platform{&boxes, &fonts, &word};
}

}  // namespace ui
