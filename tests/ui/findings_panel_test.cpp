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

#include <algorithm>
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

// The line of a pane's caret, from 0.
std::size_t caret_line(ui::WindowPane& pane) {
  if (pane.is_large()) return pane.large()->store().line_of(pane.large()->caret());
  return static_cast<std::size_t>(pane.platform()->textCursor().blockNumber());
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
  QTest::addColumn<Direction>("direction");
  QTest::addColumn<bool>("keep_other");
  QTest::addColumn<QStringList>("gives");  // the result line of each source line; null: none
  const auto mm = Direction::ToMillimetres, um = Direction::ToMicrometres;
  // To micrometres a line whose result is empty gives no line; to
  // millimetres only an empty line gives none; keeping every other byte,
  // every line gives one.
  const QStringList to_um{QStringLiteral("N10X1000000"), QString(), QString(), QStringLiteral("N20X1000"),
                          QString(), QString(), QStringLiteral("N30X2500")};
  const QStringList to_mm{QStringLiteral("N10 X1 "), QStringLiteral(""), QString(), QStringLiteral("N20 X0,001 "),
                          QStringLiteral(""), QStringLiteral(""), QStringLiteral("N30 X0,002 ")};
  const QStringList kept{QStringLiteral("N10X1T1"), QStringLiteral("(ЧЕРНОВОЙ)"), QStringLiteral(""),
                         QStringLiteral("N20X0,012T1"), QStringLiteral("  "), QStringLiteral("(ЧИСТОВОЙ)"),
                         QStringLiteral("N30X0,0025M3")};
  for (const bool large : {false, true})
    for (const bool enter : {false, true}) {
      const int piece = large ? 16 : int(ui::kRunPiece);
      const QString where = large ? QStringLiteral("large pane, small pieces") : QStringLiteral("Qt's pane");
      const QString how = enter ? QStringLiteral(", Enter") : QStringLiteral(", click");
      QTest::newRow(qPrintable(where + how + QStringLiteral(", to micrometres"))) << large << piece << enter << um << false << to_um;
      QTest::newRow(qPrintable(where + how + QStringLiteral(", to millimetres"))) << large << piece << enter << mm << false << to_mm;
      QTest::newRow(qPrintable(where + how + QStringLiteral(", every other byte kept")))
          << large << piece << enter << mm << true << kept;
    }
}

// A run after an earlier one, so that the result pane holds more lines than
// the source pane: the result line of a finding's line is counted over the
// lines that gave one, across pieces.
void FindingsPanelTest::a_row_selects_its_lines_in_both_panes() {
  QFETCH(bool, large);
  QFETCH(int, piece);
  QFETCH(bool, enter);
  QFETCH(Direction, direction);
  QFETCH(bool, keep_other);
  QFETCH(QStringList, gives);
  store_settings();
  auto form = start();
  if (large) form->set_large_text(20);
  form->SourcePane->set_line_text("N1X1\r\n");
  form->SpeedButton3->click();
  const QStringList source{QStringLiteral("N10X1000T1"), QStringLiteral("(ЧЕРНОВОЙ)"), QString(""),
                           QStringLiteral("N20X1 2T1"), QStringLiteral("  "), QStringLiteral("(ЧИСТОВОЙ)"),
                           QStringLiteral("N30X2,5M3")};
  form->SourcePane->set_line_text(ui::to_cp1251(source.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFS");
  const engine::Rules rules(direction, set, ',');
  const engine::PieceConversion how{.keep_other = keep_other, .report = true, .check = true};
  ui::FindingsCollector found(rules, how);
  {
    ui::Busy busy(form.get(), QStringLiteral("Перевод..."));
    ui::convert_pane(rules, how, *form->SourcePane, *form->ResultPane, busy, std::size_t(piece), nullptr, &found);
  }
  form->Findings->show_run(std::move(found.found()), false);
  // The result pane: its empty line of start-up, "N1X1000", then this run's.
  QStringList results{QString(), QStringLiteral("N1X1000")};
  for (const QString& g : gives)
    if (!g.isNull()) results << g;
  QCOMPARE(ui::from_cp1251(form->ResultPane->text()), results.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
  QTableView& table = *form->Findings->table();
  QVERIFY(table.model()->rowCount() > 0);
  show_and_activate(*form);
  for (int row = table.model()->rowCount() - 1; row >= 0; --row) {
    const int line = table.model()->index(row, 0).data().toInt();  // from 1
    const std::size_t before = caret_line(*form->ResultPane);
    const QModelIndex index = table.model()->index(row, 1);
    if (enter) {
      table.setFocus();
      table.setCurrentIndex(index);
      QTest::keyClick(&table, Qt::Key_Return);
    } else {
      QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, table.visualRect(index).center());
    }
    QCOMPARE(selected(*form->SourcePane), source[line - 1]);
    QCOMPARE(caret_line(*form->SourcePane), std::size_t(line - 1));
    const QString& gave = gives[line - 1];
    if (gave.isNull()) {
      QCOMPARE(caret_line(*form->ResultPane), before);
    } else {
      QCOMPARE(selected(*form->ResultPane), gave);
      const auto given_before = std::count_if(gives.begin(), gives.begin() + (line - 1), [](const QString& g) { return !g.isNull(); });
      QCOMPARE(caret_line(*form->ResultPane), std::size_t(2 + given_before));
    }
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
