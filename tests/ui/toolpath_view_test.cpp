// The window "Траектория": the drawing after an open and after a run against
// the engine's bounds of each pane's text, the paths a run reads from its
// pieces against those read from the panes, the bounds table's rows and marks
// under both readings of whole numbers, the factor from the settings, a
// click on a move selecting its lines in both panes, the plane switch, the
// wheel's zoom and "Вписать".
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsPathItem>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "Unit1.h"
#include "engine/toolpath.h"
#include "large_pane.h"
#include "toolpath_canvas.h"
#include "toolpath_window.h"
#include "window_pane.h"
#include "window_test_support.h"

using namespace window_test;
using engine::path::Reading;
using engine::path::Side;
using engine::path::WholeNumbers;
using ui::PathSide;

namespace {

// Rapids, feeds and an arc in the plane XY; converted with a point on
// whole values (kPoint), so that the result reads as the source does.
const char* const kProgram =
    "N10 G0 X12345 Y20001 Z5001\r\n"
    "N20 G1 Z-1001\r\n"
    "N30 G1 X52345\r\n"
    "N40 G2 X72345 Y40001 I0 J20000\r\n"
    "N50 G0 Z5001\r\n"
    "N60 G0 X12345 Y20001\r\n";
const char* const kPoint = "[conversion]\npoint=1\n";

// What is drawn of a side, feeds and rapids together, in scene units, at
// full detail.
QRectF drawn(const ui::ToolpathCanvas& canvas, PathSide side) { return canvas.extent(side); }

// The lines of a kind a paint of the whole drawing at the view's zoom draws.
QPainterPath painted(const ui::ToolpathCanvas& canvas, PathSide side, ui::PathKind kind) {
  return canvas.drawn(side, kind, QRectF(-1e6, -1e6, 2e6, 2e6));
}

// The rectangle of two axes' bounds as the canvas draws them (up the second axis).
QRectF bounds_rect(const engine::path::Bounds& b, int across, int up) {
  const auto &h = b.axes[across], &v = b.axes[up];
  return QRectF(QPointF(h.min, -v.max), QPointF(h.max, -v.min));
}

bool near(const QRectF& a, const QRectF& b, double tolerance) {
  return std::abs(a.left() - b.left()) <= tolerance && std::abs(a.right() - b.right()) <= tolerance &&
         std::abs(a.top() - b.top()) <= tolerance && std::abs(a.bottom() - b.bottom()) <= tolerance;
}

QString rect_text(const QRectF& r) {
  return QStringLiteral("(%1,%2)-(%3,%4)").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
}

// Each row of the bounds table: "axis | source min | max | result min | max | mark".
QStringList rows_of(const QTableWidget& table) {
  QStringList rows;
  for (int r = 0; r < table.rowCount(); ++r) {
    QStringList cells{table.verticalHeaderItem(r)->text()};
    for (int c = 0; c < table.columnCount(); ++c) cells << table.item(r, c)->text();
    rows << cells.join(QStringLiteral(" | "));
  }
  return rows;
}

QString selected(ui::WindowPane& pane) {
  if (pane.is_large()) return ui::from_cp1251(pane.large()->selected_text());
  return pane.platform()->textCursor().selectedText();
}

// Two paths the same to the bit: every vertex, the bounds, the lines not followed.
QString path_difference(const engine::path::Path& a, const engine::path::Path& b) {
  if (a.vertices.size() != b.vertices.size())
    return QStringLiteral("vertices %1 / %2").arg(a.vertices.size()).arg(b.vertices.size());
  for (std::size_t i = 0; i < a.vertices.size(); ++i) {
    const engine::path::Vertex &v = a.vertices[i], &w = b.vertices[i];
    if (std::memcmp(v.at, w.at, sizeof v.at) != 0 || v.move != w.move || v.line != w.line)
      return QStringLiteral("vertex %1 (line %2 / %3)").arg(i).arg(v.line).arg(w.line);
  }
  for (int axis = 0; axis < engine::path::kAxes; ++axis) {
    const engine::path::Range &r = a.bounds.axes[axis], &q = b.bounds.axes[axis];
    if (std::memcmp(&r, &q, sizeof r) != 0) return QStringLiteral("bounds of axis %1").arg(axis);
  }
  if (a.bounds.moves != b.bounds.moves || a.bounds.not_followed != b.bounds.not_followed ||
      a.bounds.inches != b.bounds.inches || a.tolerance != b.tolerance || a.sampled != b.sampled)
    return QStringLiteral("counts");
  if (a.not_followed.size() != b.not_followed.size()) return QStringLiteral("lines not followed");
  for (std::size_t i = 0; i < a.not_followed.size(); ++i)
    if (a.not_followed[i].line != b.not_followed[i].line || a.not_followed[i].why != b.not_followed[i].why ||
        a.not_followed[i].text != b.not_followed[i].text)
      return QStringLiteral("line not followed %1").arg(i);
  return {};
}

std::size_t caret_line(ui::WindowPane& pane) {
  if (pane.is_large()) return pane.large()->store().line_of(pane.large()->caret());
  return static_cast<std::size_t>(pane.platform()->textCursor().blockNumber());
}

}  // namespace

class ToolpathViewTest : public WindowTest {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(begin()); }
  void cleanup() { folder_.reset(); }

  void open_draws_the_source_and_a_run_both();
  void a_run_reads_the_paths_the_panes_give_data();
  void a_run_reads_the_paths_the_panes_give();
  void bounds_table_rows_data();
  void bounds_table_rows();
  void a_click_selects_the_line_in_both_panes_data();
  void a_click_selects_the_line_in_both_panes();
  void plane_zoom_and_fit();
  void a_long_path_is_drawn_from_what_the_view_shows();
  void a_path_over_itself_is_drawn_once();
  void the_button_is_offered_where_it_has_no_room();

 private:
  // The window with the program in the source pane, converted to
  // millimetres, and the view open.
  std::unique_ptr<TForm1> converted(const std::string& text, const std::string& extra_settings = "") {
    store_settings(extra_settings);
    auto form = start();
    form->SourcePane->set_line_text(text);
    form->SpeedButton2->click();
    form->SpeedButton5->click();
    return form;
  }
};

// After an open the source alone is drawn, over the bounds the engine
// reads of the pane's text; after a run the result lies on it; after
// «Очистить» nothing.
void ToolpathViewTest::open_draws_the_source_and_a_run_both() {
  store_settings(kPoint);
  auto form = start();
  QCOMPARE(form->N10->title(), QStringLiteral("Вид"));
  QCOMPARE(form->NPath->text(), QStringLiteral("Траектория"));
  form->NPath->trigger();
  ui::ToolpathCanvas& canvas = *form->Toolpath->canvas();
  QVERIFY(form->Toolpath->isVisible());
  write_file(folder_->file("part.nc"), kProgram);
  files_.typed.push_back(folder_->file("part.nc"));
  form->N2->trigger();
  const engine::path::Path source = engine::path::read_path(kProgram, Reading{Side::Increments, WholeNumbers::Increments, 3});
  const QRectF want = bounds_rect(source.bounds, 0, 1);
  QVERIFY2(near(drawn(canvas, PathSide::Source), want, 0.01), qPrintable(rect_text(drawn(canvas, PathSide::Source))));
  QVERIFY(drawn(canvas, PathSide::Result).isNull());
  QVERIFY(painted(canvas, PathSide::Result, ui::PathKind::Feed).isEmpty());
  QVERIFY(!painted(canvas, PathSide::Source, ui::PathKind::Rapid).isEmpty());
  QVERIFY(!painted(canvas, PathSide::Source, ui::PathKind::Feed).isEmpty());
  QCOMPARE(canvas.pen(PathSide::Source, ui::PathKind::Rapid).style(), Qt::DashLine);
  QCOMPARE(canvas.pen(PathSide::Source, ui::PathKind::Feed).style(), Qt::SolidLine);

  form->SpeedButton2->click();
  const engine::path::Path result =
      engine::path::read_path(form->ResultPane->text(), Reading{Side::Millimetres, WholeNumbers::Increments, 3});
  QCOMPARE(result.bounds.moves, source.bounds.moves);
  QVERIFY2(near(drawn(canvas, PathSide::Result), want, 0.01), qPrintable(rect_text(drawn(canvas, PathSide::Result))));
  QVERIFY(canvas.pen(PathSide::Source, ui::PathKind::Feed).color() != canvas.pen(PathSide::Result, ui::PathKind::Feed).color());
  QVERIFY(near(drawn(canvas, PathSide::Result), bounds_rect(result.bounds, 0, 1), 0.01));
  QCOMPARE(rows_of(*form->Toolpath->bounds_table()).size(), 3);
  // «Очистить» empties the drawing and the table.
  form->SpeedButton1->click();
  QVERIFY(drawn(canvas, PathSide::Source).isNull());
  QVERIFY(drawn(canvas, PathSide::Result).isNull());
  QCOMPARE(form->Toolpath->bounds_table()->rowCount(), 0);
}

void ToolpathViewTest::a_run_reads_the_paths_the_panes_give_data() {
  QTest::addColumn<bool>("large");  // the panes in the pane for large programs
  QTest::addColumn<int>("direction");
  QTest::newRow("Qt's panes, to mm") << false << int(engine::Direction::ToMillimetres);
  QTest::newRow("large panes, to mm") << true << int(engine::Direction::ToMillimetres);
  QTest::newRow("large panes, to um") << true << int(engine::Direction::ToMicrometres);
}

// A run with the view open reads both paths from its own pieces, here a
// line or two each, after an earlier run's result lines: what it draws is
// what reading the panes again gives, to the bit. The program switches
// G90/G91, units and plane between pieces, has arcs that begin before a
// piece writes their axes, and lines not followed.
void ToolpathViewTest::a_run_reads_the_paths_the_panes_give() {
  QFETCH(bool, large);
  QFETCH(int, direction);
  const bool to_mm = direction == int(engine::Direction::ToMillimetres);
  store_settings(kPoint);
  auto form = start();
  if (large) form->set_large_text(8);
  form->SourcePane->set_line_text("G0X1\r\n");
  form->SpeedButton2->click();
  // In micrometres; towards micrometres the same numbers in millimetres.
  auto um = [to_mm](int v) { return to_mm ? std::to_string(v) : QString::number(v / 1000.0, 'f', 3).toStdString(); };
  std::string program;
  for (int i = 0; i < 40; ++i) {
    const int k = (i * 7 % 23 + 1) * 1000;
    program += "G0X" + um(k) + "Y" + um(-k - 500) + "Z" + um(5000) + "\r\nG91G1X" + um(250) + "Y" + um(-125) +
               "\r\nG90G18G2X" + um(k + 1250) + "Z" + um(5000) + "I" + um(500) + "K0\r\n";
    program += i % 9 == 4 ? "#100=1\r\nG20G17G1X1Y1\r\nG21\r\n"
                          : "G17G3X" + um(k + 1250) + "Y" + um(-k - 625) + "I" + um(-5000) + "J0\r\n";
  }
  form->SourcePane->set_line_text(program);
  form->set_run_piece(24);
  form->SpeedButton5->click();
  (to_mm ? form->SpeedButton2 : form->SpeedButton3)->click();
  const auto source = form->Toolpath->source_path(), result = form->Toolpath->result_path();
  QVERIFY(source && result);
  QVERIFY2(result->bounds.moves >= 160, qPrintable(QString::number(result->bounds.moves)));
  QVERIFY(!source->not_followed.empty());
  form->Toolpath->reread();
  QVERIFY(form->Toolpath->source_path() != source);
  QCOMPARE(path_difference(*source, *form->Toolpath->source_path()), QString());
  QCOMPARE(path_difference(*result, *form->Toolpath->result_path()), QString());
}

void ToolpathViewTest::bounds_table_rows_data() {
  QTest::addColumn<QByteArray>("settings");
  QTest::addColumn<int>("whole");  // the choice: 0 increments, 1 millimetres
  QTest::addColumn<QStringList>("rows");
  QTest::addColumn<QByteArray>("numeric");  // the C library's LC_NUMERIC meanwhile
  const QByteArray none, c("C");
  // "X10", "Y5" without a point: increments under the standard reading.
  QTest::newRow("standard reading marks a whole value")
      << none << 0
      << QStringList{QStringLiteral("X | 10 | 20 | 0.01 | 0.02 | отличается, ×0.001"),
                     QStringLiteral("Y | 2.5 | 5 | 0.005 | 2.5 | отличается, ×0.002")}
      << c;
  // The window's locale (Russian: a decimal comma) does not change the bounds' point.
  QTest::newRow("a comma locale")
      << none << 1
      << QStringList{QStringLiteral("X | 10 | 20 | 10 | 20 | "), QStringLiteral("Y | 2.5 | 5 | 2.5 | 5 | ")}
      << QByteArray("ru_RU.UTF-8");
  QTest::newRow("calculator reading agrees")
      << none << 1
      << QStringList{QStringLiteral("X | 10 | 20 | 10 | 20 | "), QStringLiteral("Y | 2.5 | 5 | 2.5 | 5 | ")} << c;
  QTest::newRow("a point on whole values agrees")
      << QByteArray("[conversion]\npoint=1\n") << 0
      << QStringList{QStringLiteral("X | 10 | 20 | 10 | 20 | "), QStringLiteral("Y | 2.5 | 5 | 2.5 | 5 | ")} << c;
  QTest::newRow("the settings' factor") << QByteArray("[conversion]\nfactor=100\n") << 1
                                        << QStringList{QStringLiteral("X | 100 | 200 | 100 | 200 | "),
                                                       QStringLiteral("Y | 25 | 50 | 25 | 50 | ")}
                                        << c;
}

void ToolpathViewTest::bounds_table_rows() {
  QFETCH(QByteArray, settings);
  QFETCH(int, whole);
  QFETCH(QStringList, rows);
  QFETCH(QByteArray, numeric);
  QVERIFY(std::setlocale(LC_NUMERIC, numeric.constData()) != nullptr);
  struct Back {
    ~Back() { std::setlocale(LC_NUMERIC, "C"); }
  } back;
  auto form = converted("G0X10000Y2500\r\nG1X20000Y5000\r\n", settings.toStdString());
  QCOMPARE(form->Toolpath->bounds_table()->accessibleName(), QStringLiteral("Границы"));
  form->Toolpath->whole_choice()->setCurrentIndex(whole);
  QCOMPARE(form->Toolpath->whole_choice()->currentText(), whole == 0 ? QStringLiteral("инкременты") : QStringLiteral("мм"));
  QCOMPARE(rows_of(*form->Toolpath->bounds_table()), rows);
}

void ToolpathViewTest::a_click_selects_the_line_in_both_panes_data() {
  QTest::addColumn<bool>("large");  // the panes in the pane for large programs, read in pieces
  QTest::addColumn<bool>("gap");    // an empty line before N30, which gives no result line
  QTest::newRow("Qt's panes") << false << false;
  QTest::newRow("large panes") << true << false;
  QTest::newRow("an empty line") << false << true;
  QTest::newRow("an empty line, large panes") << true << true;
}

// A click on the middle of N30's move selects line 3 in both panes (here
// after an earlier run's result lines), and that move is drawn highlighted.
void ToolpathViewTest::a_click_selects_the_line_in_both_panes() {
  QFETCH(bool, large);
  QFETCH(bool, gap);
  store_settings(kPoint);
  auto form = start();
  if (large) form->set_large_text(8);
  form->SourcePane->set_line_text("G0X1\r\n");
  form->SpeedButton2->click();  // two lines in the result pane before the run
  std::string program = kProgram;
  if (gap) program.insert(program.find("N30"), "\r\n");
  form->SourcePane->set_line_text(program);
  form->SpeedButton2->click();
  form->SpeedButton5->click();
  ui::ToolpathCanvas& canvas = *form->Toolpath->canvas();
  QVERIFY(QTest::qWaitForWindowExposed(form->Toolpath));
  const QPoint at = canvas.mapFromScene(QPointF(32.345, -20.001));
  QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, at);
  const std::size_t n30 = gap ? 3 : 2;
  QCOMPARE(caret_line(*form->SourcePane), n30);
  QCOMPARE(caret_line(*form->ResultPane), std::size_t{2 + 2});
  QCOMPARE(form->ResultPane->is_large(), large);
  QVERIFY2(selected(*form->SourcePane).startsWith(QStringLiteral("N30")), qPrintable(selected(*form->SourcePane)));
  QVERIFY2(selected(*form->ResultPane).startsWith(QStringLiteral("N30")), qPrintable(selected(*form->ResultPane)));
  QVERIFY(canvas.highlighted() != nullptr);
  const QRectF lit = canvas.highlighted()->path().controlPointRect();
  QVERIFY2(near(lit, QRectF(QPointF(12.345, -20.001), QPointF(52.345, -20.001)), 0.001), qPrintable(rect_text(lit)));
  // A click far from every move chooses nothing.
  QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.mapFromScene(QPointF(70, -5)));
  QCOMPARE(caret_line(*form->SourcePane), n30);
}

// XZ draws X across and Z up; the wheel zooms in until the drawing leaves
// the view, and "Вписать" brings all of it back.
void ToolpathViewTest::plane_zoom_and_fit() {
  auto form = converted(kProgram, kPoint);
  ui::ToolpathCanvas& canvas = *form->Toolpath->canvas();
  QVERIFY(QTest::qWaitForWindowExposed(form->Toolpath));
  const engine::path::Path source = engine::path::read_path(kProgram, Reading{Side::Increments, WholeNumbers::Increments, 3});
  form->Toolpath->plane_choice()->setCurrentIndex(1);
  QCOMPARE(canvas.plane(), ui::ToolpathCanvas::XZ);
  QVERIFY2(near(drawn(canvas, PathSide::Source), bounds_rect(source.bounds, 0, 2), 0.01),
           qPrintable(rect_text(drawn(canvas, PathSide::Source))));
  form->Toolpath->plane_choice()->setCurrentIndex(2);
  QVERIFY(near(drawn(canvas, PathSide::Result), bounds_rect(source.bounds, 1, 2), 0.01));

  auto in_view = [&canvas] { return canvas.mapToScene(canvas.viewport()->rect()).boundingRect(); };
  const QRectF whole = drawn(canvas, PathSide::Source);
  QVERIFY(in_view().contains(whole));
  const QPoint middle = canvas.viewport()->rect().center();
  for (int i = 0; i < 8; ++i) {
    QWheelEvent wheel(middle, canvas.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas.viewport(), &wheel);
  }
  QVERIFY(!in_view().contains(whole));
  QVERIFY(in_view().width() < whole.width());
  form->Toolpath->fit_button()->click();
  QVERIFY(in_view().contains(whole));
  QVERIFY(in_view().width() < whole.width() * 3);
}

// 20000 short moves along a spiral are drawn from a few thousand points:
// each move's end within a pixel of the last point drawn before it, the
// stroke's last point drawn. Zoomed in, only the segments that cross the
// view are drawn, from points closer together.
void ToolpathViewTest::a_long_path_is_drawn_from_what_the_view_shows() {
  constexpr int kMoves = 20000;
  std::string program = "G0X30000Y0\r\n";
  for (int i = 1; i <= kMoves; ++i) {
    const double turn = 2 * M_PI * 5 * i / kMoves, radius = 30000 - 20000.0 * i / kMoves;
    program += "G1X" + std::to_string(std::lround(radius * std::cos(turn))) + "Y" +
               std::to_string(std::lround(radius * std::sin(turn))) + "\r\n";
  }
  auto form = converted(program, kPoint);
  ui::ToolpathCanvas& canvas = *form->Toolpath->canvas();
  QVERIFY(QTest::qWaitForWindowExposed(form->Toolpath));
  const std::vector<engine::path::Vertex>& moves = form->Toolpath->source_path()->vertices;
  QCOMPARE(moves.size(), std::size_t{kMoves + 2});  // the origin and the start before them
  auto at = [&moves](std::size_t i) { return QPointF(moves[i].at[0], -moves[i].at[1]); };
  const double pixel = 1 / canvas.transform().m11();
  const QPainterPath lines = painted(canvas, PathSide::Source, ui::PathKind::Feed);
  QVERIFY2(lines.elementCount() < kMoves / 3, qPrintable(QString::number(lines.elementCount())));
  QCOMPARE(QPointF(lines.elementAt(0)), at(1));
  int drawn_at = 0;
  for (std::size_t i = 2; i < moves.size(); ++i) {
    if (drawn_at + 1 < lines.elementCount() && QPointF(lines.elementAt(drawn_at + 1)) == at(i)) {
      ++drawn_at;
      continue;
    }
    const QPointF off = at(i) - QPointF(lines.elementAt(drawn_at));
    QVERIFY2(std::abs(off.x()) < pixel && std::abs(off.y()) < pixel, qPrintable(QString::number(i)));
  }
  QCOMPARE(drawn_at + 1, lines.elementCount());

  const QPoint middle = canvas.viewport()->rect().center();
  for (int i = 0; i < 8; ++i) {
    QWheelEvent wheel(middle, canvas.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(canvas.viewport(), &wheel);
  }
  const QRectF view = canvas.mapToScene(canvas.viewport()->rect()).boundingRect();
  const QPainterPath near_lines = canvas.drawn(PathSide::Source, ui::PathKind::Feed, view);
  QVERIFY(near_lines.elementCount() > 1);
  QVERIFY(near_lines.elementCount() < lines.elementCount());
  for (int i = 1; i < near_lines.elementCount(); ++i) {
    if (near_lines.elementAt(i).isMoveTo()) continue;
    const QPointF a = near_lines.elementAt(i - 1), b = near_lines.elementAt(i);
    QVERIFY2(std::max(a.x(), b.x()) >= view.left() && std::min(a.x(), b.x()) <= view.right() &&
                 std::max(a.y(), b.y()) >= view.top() && std::min(a.y(), b.y()) <= view.bottom(),
             qPrintable(QString::number(i)));
  }
  // Closer points than at the whole drawing's zoom: a paint at this zoom
  // over all of it would draw more of them.
  QVERIFY(painted(canvas, PathSide::Source, ui::PathKind::Feed).elementCount() > lines.elementCount());
}

// A square milled 300 times over, a rapid back to its corner each time: its
// feeds are drawn from one square's points, its rapids from one rapid's.
void ToolpathViewTest::a_path_over_itself_is_drawn_once() {
  std::string program = "G0X0Y0\r\n";
  for (int i = 0; i < 300; ++i) program += "G1X40000\r\nY40000\r\nX0\r\nY0\r\nG0X20000Y20000\r\nX0Y0\r\n";
  auto form = converted(program, kPoint);
  ui::ToolpathCanvas& canvas = *form->Toolpath->canvas();
  QVERIFY(QTest::qWaitForWindowExposed(form->Toolpath));
  QCOMPARE(form->Toolpath->source_path()->bounds.moves, std::size_t{1 + 300 * 6});
  for (const PathSide side : {PathSide::Source, PathSide::Result}) {
    const QPainterPath feeds = painted(canvas, side, ui::PathKind::Feed);
    QVERIFY2(feeds.elementCount() <= 6, qPrintable(QString::number(feeds.elementCount())));
    QCOMPARE(feeds.controlPointRect(), QRectF(0, -40, 40, 40));
    QVERIFY(painted(canvas, side, ui::PathKind::Rapid).elementCount() <= 4);
  }
}

// At the window's design width the toolbar has no room for «Траектория»:
// its extension button offers it as a menu item that opens the view. Where
// there is room the button shows, and the extension button is gone.
void ToolpathViewTest::the_button_is_offered_where_it_has_no_room() {
  store_settings();
  auto form = start();
  form->resize(548, 420);
  show_and_activate(*form);
  QCOMPARE(form->ToolBar1->width(), 548);
  QVERIFY(form->SpeedButton4->isVisible());
  QVERIFY(!form->SpeedButton5->isVisible());
  auto* extension = form->ToolBar1->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
  QVERIFY(extension != nullptr && extension->isVisible());
  QVERIFY(extension->isEnabled());
  // The menu runs its own loop: what it offers is read, and its item
  // chosen, from within it.
  QStringList offered;
  QTimer chooser;
  QObject::connect(&chooser, &QTimer::timeout, [&] {
    QMenu* menu = extension->menu();
    if (menu == nullptr || !menu->isVisible()) return;
    chooser.stop();
    for (QAction* item : menu->actions()) offered << item->text();
    if (!menu->actions().isEmpty()) menu->actions().front()->trigger();
    menu->close();
  });
  chooser.start(10);
  QTest::mouseClick(extension, Qt::LeftButton);
  QTRY_VERIFY(!chooser.isActive());
  QCOMPARE(offered, QStringList{QStringLiteral("Траектория")});
  QVERIFY(form->Toolpath->isVisible());

  form->resize(700, 420);
  QTRY_VERIFY(form->SpeedButton5->isVisible());
  QVERIFY(!extension->isVisible());
}

QTEST_MAIN(ToolpathViewTest)
#include "toolpath_view_test.moc"
