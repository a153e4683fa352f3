// The conversion options of the settings file in the window's runs: each
// option, in both directions, gives the window the output umconv gives with
// --settings on the same file and with the matching options of its own.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <clocale>
#include <locale.h>

#include <string>
#include <vector>

#include "Unit1.h"
#include "support/umconv_process.h"
#include "window_test_support.h"

using namespace window_test;

Q_DECLARE_METATYPE(std::string)
Q_DECLARE_METATYPE(std::vector<std::string>)

namespace {

// A program with what the options change: a comment and a word of another
// letter (kept or dropped), whole values (a point or none), fractions and
// both points, a small value (the factor), small letters and blanks.
constexpr const char* kProgram =
    "%\r\nO0001 (PART 7)\r\nN10 G0 X12345 y-500 T5 M06\r\nN20 G1 Z50000 F150\r\nX1.5 Y2,5 I4\r\n"
    "N30 X-7 Y1234567\r\n";

// Whether a Russian locale is there for umconv's "system" mark.
bool have_russian_locale() {
  locale_t l = ::newlocale(LC_NUMERIC_MASK, "ru_RU.UTF-8", nullptr);
  if (l == nullptr) return false;
  ::freelocale(l);
  return true;
}

}  // namespace

class ConversionOptionsTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(begin()); }
  void cleanup() { folder_.reset(); }

  void window_gives_umconvs_output_data() {
    QTest::addColumn<std::string>("to");
    QTest::addColumn<std::string>("section");
    QTest::addColumn<std::vector<std::string>>("options");
    struct Row {
      const char* name;
      const char* section;
      std::vector<std::string> options;
    };
    const Row rows[] = {
        {"no options", "", {}},
        {"keep other", "keep_other=1\r\n", {"--keep-other"}},
        {"point", "point=1\r\n", {"--point"}},
        {"factor 10", "factor=10\r\n", {"--factor", "10"}},
        {"factor 100", "factor=100\r\n", {"--factor", "100"}},
        {"factor 10000", "factor=10000\r\n", {"--factor", "10000"}},
        {"mark point", "decimal_mark=.\r\n", {"--decimal-mark", "."}},
        {"mark comma", "decimal_mark=,\r\n", {"--decimal-mark", ","}},
        {"mark of the system", "decimal_mark=system\r\n", {}},
        {"all of them", "keep_other=1\r\npoint=1\r\nfactor=10000\r\ndecimal_mark=.\r\n",
         {"--keep-other", "--point", "--factor", "10000", "--decimal-mark", "."}},
    };
    for (const char* to : {"mm", "um"})
      for (const Row& r : rows)
        QTest::newRow((std::string(r.name) + " to " + to).c_str()) << std::string(to) << std::string(r.section)
                                                                    << r.options;
  }
  void window_gives_umconvs_output() {
    QFETCH(std::string, to);
    QFETCH(std::string, section);
    QFETCH(std::vector<std::string>, options);
    // The system's mark: the window's locale and umconv's agree.
    const bool russian = have_russian_locale();
    ui::set_decimal_mark_source([russian] { return russian ? ',' : '.'; });
    ui::read_decimal_mark();
    const std::vector<std::pair<std::string, std::string>> locale{{"LC_ALL", russian ? "ru_RU.UTF-8" : "C"}};

    store_settings("[conversion]\n" + section);
    const std::string ini = native(folder_->file("setting.ini"));
    const std::string source = native(folder_->file("part.nc"));
    write_file(folder_->file("part.nc"), kProgram);

    auto form = start();
    form->N6->trigger();  // no line in the result pane
    form->Memo1->setPlainText(QString::fromLatin1(kProgram));
    (to == "mm" ? form->SpeedButton2 : form->SpeedButton3)->click();
    QVERIFY(boxes_.errors.empty());
    const QByteArray window = read_file(folder_->file("temp.txt"));

    const std::string scratch = native(folder_->path());
    const auto from_file = support::run_umconv({"--to", to, "--settings", ini, source}, scratch, {}, locale);
    std::vector<std::string> own{"--to", to, "--divisible", "XYZIJK", "--non-divisible", "NGFS"};
    own.insert(own.end(), options.begin(), options.end());
    own.push_back(source);
    const auto explicit_options = support::run_umconv(own, scratch, {}, locale);
    QCOMPARE(from_file.status, 0);
    QCOMPARE(explicit_options.status, 0);
    QCOMPARE(window, QByteArray::fromStdString(from_file.out));
    QCOMPARE(window, QByteArray::fromStdString(explicit_options.out));
  }

  // The options are read from the file by every run: a change made by hand
  // while the window runs shows at the next run (a last line without a line
  // break is kept so by --keep-other).
  void options_are_read_by_every_run() {
    store_settings();
    auto form = start();
    form->N6->trigger();
    form->Memo1->setPlainText(QStringLiteral("X1500 T1"));
    form->SpeedButton2->click();
    store_settings("[conversion]\nkeep_other=1\ndecimal_mark=.\nfactor=100\n");
    form->SpeedButton2->click();
    QCOMPARE(form->Memo2->toPlainText(), QStringLiteral("X1,5 \nX15 T1"));
  }
};

QTEST_MAIN(ConversionOptionsTest)
#include "conversion_options_test.moc"
