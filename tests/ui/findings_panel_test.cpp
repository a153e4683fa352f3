// The findings panel under the panes: its rows against umconv --report=json
// --check on the same text and letters, a row's lines selected in both panes
// by a click or Enter, the status bar's count, the note on empty letter
// lists and the cap on the rows shown.
#include <QAbstractItemModel>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTableView>
#include <QTest>
#include <QTextCursor>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Unit1.h"
#include "busy.h"
#include "conversion_run.h"
#include "engine/finding_kinds.h"
#include "findings_list.h"
#include "findings_panel.h"
#include "large_pane.h"
#include "window_pane.h"
#include "window_test_support.h"

using namespace window_test;
using engine::Direction;

Q_DECLARE_METATYPE(engine::Direction)

namespace {

// What a row of the panel shows, or what umconv's JSON says it should:
// "line | kind | text → result".
QString row(const QString& line, const QString& kind, const QString& texts) {
  return line + QStringLiteral(" | ") + kind + QStringLiteral(" | ") + texts;
}

QStringList rows_of(const TForm1& form) {
  const QAbstractItemModel& model = *form.Findings->table()->model();
  QStringList rows;
  for (int r = 0; r < model.rowCount(); ++r)
    rows << row(model.index(r, 0).data().toString(), model.index(r, 1).data().toString(),
                model.index(r, 2).data().toString());
  return rows;
}

// The Russian name the window gives the kind umconv names so.
QString russian_of(const QString& name) {
  for (const engine::FindingKindNames& k : engine::finding_kinds())
    if (name == QLatin1String(k.name)) return ui::from_cp1251(k.russian);
  return QStringLiteral("<no kind named ") + name + u'>';
}

struct Reported {
  QStringList rows;
  QJsonObject summary;
};

// umconv --report=json --check on text (code-page bytes) with the window's
// letters and decimal comma: its findings as the panel's rows, and the summary.
Reported umconv_report(const QString& folder, const std::string& text, Direction direction, bool keep_other) {
  const QString file = folder + QStringLiteral("/program.nc");
  write_file(file, text);
  QStringList args{QStringLiteral("--to"), direction == Direction::ToMillimetres ? QStringLiteral("mm") : QStringLiteral("um"),
                   QStringLiteral("--divisible"), QStringLiteral("XYZIJK"), QStringLiteral("--non-divisible"),
                   QStringLiteral("NGFS"), QStringLiteral("--decimal-mark"), QStringLiteral(","),
                   QStringLiteral("--report=json"), QStringLiteral("--check"), QStringLiteral("-o"),
                   folder + QStringLiteral("/out.nc"), file};
  if (keep_other) args.prepend(QStringLiteral("--keep-other"));
  QProcess umconv;
  umconv.start(QStringLiteral(UMCONV_PATH), args);
  Reported got;
  if (!umconv.waitForFinished(60000)) return got;
  for (const QByteArray& line : umconv.readAllStandardError().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.isEmpty()) continue;
    if (o.value(QStringLiteral("summary")).toBool()) {
      got.summary = o;
      continue;
    }
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("warning") || kind == QLatin1String("error")) continue;
    QString texts = QStringLiteral("«%1»").arg(o.value(QStringLiteral("text")).toString());
    if (o.contains(QStringLiteral("result")))
      texts += QStringLiteral(" → «%1»").arg(o.value(QStringLiteral("result")).toString());
    got.rows << row(QString::number(o.value(QStringLiteral("line")).toInt()), russian_of(kind), texts);
  }
  return got;
}

// What the status bar shows of the findings.
QString status(const TForm1& form) {
  const QLabel* count = form.Findings->status();
  return form.StatusBar1->isAncestorOf(count) ? count->text() : QStringLiteral("<not in the status bar>");
}

// The selected text of a pane, "\n" breaks.
QString selected(ui::WindowPane& pane) {
  if (pane.is_large()) return ui::from_cp1251(pane.large()->selected_text());
  return pane.platform()->textCursor().selectedText();
}

// A window program with one finding of each kind the plain conversion has,
// in both directions: letters XYZIJK and NGFS, the decimal comma.
std::string plain_fixture() {
  return cp("N10G0X12345T5M06\r\n"
            "(ЧЕРНОВОЙ ПРОХОД)\r\n"
            "N20X1000$\r\n"
            "/N30X1000\r\n"
            "X12345,6\r\n"
            "X#100\r\n"
            "X1234567890123456789\r\n"
            "IF [#5405 GE 6000] THEN #3000=15\r\n"
            "\r\n"
            "I1,73205\r\n"
            "Z,00000001\r\n"
            "X2000Y0\r\n"
            "X1") +
         std::string(4100, ' ') + "Y2\r\n";
}

struct Fixture {
  const char* name;
  Direction direction;
  bool keep_other;
  std::string text;
};

// One finding of each kind the window's conversions give, over the four of them.
std::vector<Fixture> fixtures() {
  const std::string kept = cp("N10 X 1 2 T1 (ЧИСТОВОЙ)\r\nIF [#1 GT 2] X5\r\nX0,05\r\n");
  return {{"to millimetres", Direction::ToMillimetres, false, plain_fixture()},
          {"to micrometres", Direction::ToMicrometres, false, plain_fixture()},
          {"to millimetres, every other byte kept", Direction::ToMillimetres, true, kept},
          {"to micrometres, every other byte kept", Direction::ToMicrometres, true, kept}};
}

}  // namespace

class FindingsPanelTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(begin()); }
  void cleanup() { folder_.reset(); }

  void rows_are_what_umconv_reports_data();
  void rows_are_what_umconv_reports();
  void the_fixtures_hold_every_kind();
  void round_trip_names_both_texts();
  void a_row_selects_its_lines_in_both_panes_data();
  void a_row_selects_its_lines_in_both_panes();
  void status_bar_counts_the_findings();
  void empty_letter_lists_are_told();
  void rows_are_capped_with_the_total_told();

 private:
  // The panel's rows after a run of text: through the window's own command,
  // or, with keep_other, through the same run with that conversion.
  std::unique_ptr<TForm1> run(const std::string& text, Direction direction, bool keep_other) {
    auto form = start();
    form->SourcePane->set_line_text(text);
    if (!keep_other) {
      direction == Direction::ToMillimetres ? form->SpeedButton2->click() : form->SpeedButton3->click();
      return form;
    }
    engine::DirectiveSet set;
    set.build_directives("XYZIJK", "NGFS");
    const engine::Rules rules(direction, set, ',');
    const engine::PieceConversion how{.keep_other = true, .report = true, .check = true};
    ui::FindingsCollector found(rules, how);
    ui::Busy busy(form.get(), QStringLiteral("Перевод..."));
    ui::convert_pane(rules, how, *form->SourcePane, *form->ResultPane, busy, ui::kRunPiece, nullptr, &found);
    form->Findings->show_run(std::move(found.found()), false);
    return form;
  }
};

void FindingsPanelTest::rows_are_what_umconv_reports_data() {
  QTest::addColumn<Direction>("direction");
  QTest::addColumn<bool>("keep_other");
  QTest::addColumn<QByteArray>("text");
  for (const Fixture& f : fixtures())
    QTest::newRow(f.name) << f.direction << f.keep_other << QByteArray::fromStdString(f.text);
}

// Line by line, kind by kind, the panel shows what umconv reports for the
// same text, the whole values written without a point too.
void FindingsPanelTest::rows_are_what_umconv_reports() {
  QFETCH(Direction, direction);
  QFETCH(bool, keep_other);
  QFETCH(QByteArray, text);
  store_settings();
  auto form = run(text.toStdString(), direction, keep_other);
  const Reported want = umconv_report(folder_->path(), text.toStdString(), direction, keep_other);
  QVERIFY(!want.summary.isEmpty());
  QVERIFY(!want.rows.isEmpty());
  QCOMPARE(rows_of(*form), want.rows);
  const int whole = want.summary.value(QStringLiteral("whole values without a point")).toInt();
  const QString notes = form->Findings->notes()->text();
  if (whole == 0) {
    QVERIFY2(!notes.contains(QStringLiteral("без точки")), qPrintable(notes));
  } else {
    const int first = want.summary.value(QStringLiteral("first whole value without a point")).toInt();
    QVERIFY2(notes.contains(QStringLiteral("Целых значений без точки: %1, первое на строке %2.").arg(whole).arg(first)),
             qPrintable(notes));
  }
}

// The fixtures above show every kind but the inexact number, which only a
// fault of the printing would give.
void FindingsPanelTest::the_fixtures_hold_every_kind() {
  std::set<QString> all, seen;
  for (const engine::FindingKindNames& k : engine::finding_kinds())
    if (k.kind != engine::Finding::Kind::Inexact) all.insert(ui::from_cp1251(k.russian));
  for (const Fixture& f : fixtures())
    for (const QString& r : umconv_report(folder_->path(), f.text, f.direction, f.keep_other).rows)
      seen.insert(r.section(QStringLiteral(" | "), 1, 1));
  QCOMPARE(seen, all);
}

void FindingsPanelTest::round_trip_names_both_texts() {
  store_settings();
  auto form = run("N10X1234567890123456789\r\n", Direction::ToMillimetres, false);
  QVERIFY(rows_of(*form).contains(QStringLiteral("1 | обратный перевод не совпадает | «1234567890123456789» → «1234»")));
}

void FindingsPanelTest::a_row_selects_its_lines_in_both_panes_data() {
  QTest::addColumn<bool>("large");        // the panes in the pane for large programs
  QTest::addColumn<int>("piece");         // bytes of a run's piece
  QTest::addColumn<bool>("enter");        // Enter on the row instead of a click
  QTest::newRow("Qt's pane, click") << false << int(ui::kRunPiece) << false;
  QTest::newRow("Qt's pane, Enter") << false << int(ui::kRunPiece) << true;
  QTest::newRow("large pane, small pieces, click") << true << 16 << false;
  QTest::newRow("large pane, small pieces, Enter") << true << 16 << true;
}

// Two runs to micrometres, the second after the first's results: a line
// whose result is empty, or an empty line, gives no result line, so the
// result pane's line of a finding is not the source pane's.
void FindingsPanelTest::a_row_selects_its_lines_in_both_panes() {
  QFETCH(bool, large);
  QFETCH(int, piece);
  QFETCH(bool, enter);
  store_settings();
  auto form = start();
  if (large) form->set_large_text(20);
  form->SourcePane->set_line_text("N1X1\r\n");
  form->SpeedButton3->click();
  form->SourcePane->set_line_text(cp("(ЧЕРНОВОЙ)\r\n\r\nN10X1000T1\r\n  \r\n(ЧИСТОВОЙ)\r\nN20X2,5M3\r\n"));
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  const engine::Rules rules(Direction::ToMicrometres, set, ',');
  const engine::PieceConversion how{.report = true, .check = true};
  ui::FindingsCollector found(rules, how);
  {
    ui::Busy busy(form.get(), QStringLiteral("Перевод..."));
    ui::convert_pane(rules, how, *form->SourcePane, *form->ResultPane, busy, std::size_t(piece), nullptr, &found);
  }
  form->Findings->show_run(std::move(found.found()), false);
  // The result pane: its empty line of start-up, "N1X1000", then this run's.
  QCOMPARE(form->ResultPane->text(), std::string("\r\nN1X1000\r\nN10X1000000\r\nN20X2500\r\n"));
  QTableView& table = *form->Findings->table();
  QCOMPARE(rows_of(*form).size(), 4);
  show_and_activate(*form);
  struct Want {
    int row;
    QString source, result;  // selected; a null result: the result pane keeps its selection
  };
  for (const Want& w : {Want{3, QStringLiteral("N20X2,5M3"), QStringLiteral("N20X2500")},
                        Want{1, QStringLiteral("N10X1000T1"), QStringLiteral("N10X1000000")},
                        Want{2, QStringLiteral("(ЧИСТОВОЙ)"), QString()},
                        Want{0, QStringLiteral("(ЧЕРНОВОЙ)"), QString()}}) {
    const QString before = selected(*form->ResultPane);
    const QModelIndex index = table.model()->index(w.row, 1);
    if (enter) {
      table.setFocus();
      table.setCurrentIndex(index);
      QTest::keyClick(&table, Qt::Key_Return);
    } else {
      QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(index).center());
    }
    QCOMPARE(selected(*form->SourcePane), w.source);
    QCOMPARE(selected(*form->ResultPane), w.result.isNull() ? before : w.result);
  }
}

void FindingsPanelTest::status_bar_counts_the_findings() {
  store_settings();
  auto form = start();
  QCOMPARE(form->Findings->accessibleName(), QStringLiteral("Замечания"));
  QCOMPARE(status(*form), QString());
  form->SourcePane->set_line_text("N10X1000\r\nN20Y2000\r\n");
  form->SpeedButton2->click();
  QCOMPARE(status(*form), QStringLiteral("Замечаний нет"));
  QCOMPARE(form->Findings->table()->model()->rowCount(), 0);
  form->SourcePane->set_line_text("N10X1000T1M6\r\n(ЧИСТОВОЙ)\r\n");
  form->SpeedButton2->click();
  QCOMPARE(status(*form), QStringLiteral("Замечаний: 3"));
  // A menu item's hover sends its status tip, empty here, to the window.
  QStatusTipEvent tip{QString()};
  QApplication::sendEvent(form.get(), &tip);
  QCOMPARE(status(*form), QStringLiteral("Замечаний: 3"));
  // A run that stops at a failing line counts the findings before it.
  form->SourcePane->set_line_text("N10X1T1\r\nX-\r\nN30X1M6\r\n");
  form->SpeedButton2->click();
  QCOMPARE(boxes_.errors.size(), std::size_t(1));
  QCOMPARE(status(*form), QStringLiteral("Замечаний: 1"));
  form->SpeedButton1->click();
  QCOMPARE(status(*form), QString());
  QCOMPARE(form->Findings->table()->model()->rowCount(), 0);
}

// Both lists empty: the run still appends what it gives (an empty line for
// each line to millimetres), and the panel says that nothing was converted.
void FindingsPanelTest::empty_letter_lists_are_told() {
  write_file(folder_->file("setting.ini"), cp("[делимые директивы]\ndel_direct=\n[не делимые директивы]\nbuk_direct=\n"));
  auto form = start();
  form->SourcePane->set_line_text("N10X1000\r\n");
  form->SpeedButton2->click();
  QCOMPARE(form->ResultPane->text(), std::string("\r\n\r\n"));
  QLabel& notes = *form->Findings->notes();
  QVERIFY(!notes.isHidden());
  QCOMPARE(notes.text(), QStringLiteral("списки букв пусты: ничего не переведено"));
  store_settings();
  form = start();
  form->SourcePane->set_line_text("N10X1000\r\n");
  form->SpeedButton2->click();
  QVERIFY(!form->Findings->notes()->text().contains(QStringLiteral("списки букв пусты")));
}

void FindingsPanelTest::rows_are_capped_with_the_total_told() {
  store_settings();
  auto form = start();
  // Two findings (T and M) on each of kShownFindings / 2 + 25 lines.
  const std::size_t lines = ui::kShownFindings / 2 + 25;
  std::string text;
  for (std::size_t i = 1; i <= lines; ++i) text += "N" + std::to_string(i) + "X1T1M6\r\n";
  form->SourcePane->set_line_text(text);
  form->SpeedButton2->click();
  QAbstractItemModel& model = *form->Findings->table()->model();
  QCOMPARE(model.rowCount(), int(ui::kShownFindings));
  QCOMPARE(model.index(model.rowCount() - 1, 0).data().toString(), QString::number(ui::kShownFindings / 2));
  const QString total = QLocale(QLocale::Russian).toString(qlonglong(2 * lines));
  QCOMPARE(status(*form), QStringLiteral("Замечаний: ") + total);
  QCOMPARE(form->Findings->notes()->text(), QStringLiteral("Показаны первые %1 замечаний из %2.")
                                                .arg(QLocale(QLocale::Russian).toString(qlonglong(ui::kShownFindings)), total));
}

QTEST_MAIN(FindingsPanelTest)
#include "findings_panel_test.moc"
