/*
 * Draws the source text's and the last run's toolpaths on a canvas and lists their bounds in a
 * table. The paths come either from the readers a run fed, handed back through follow_run, or from
 * reread, which goes through the panes' text again. Both routes end in show_paths, which clears
 * stale_ and refreshes canvas and table together. While the window is hidden, calls only note the
 * direction, the result's start and stale_, and open reads later. Clicks take the opposite way:
 * the canvas reports a line counted from 1 within its path, and lines_chosen passes it on counted
 * from 0 within the pane.
 */
#include "toolpath_window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <string>

#include "busy.h"
#include "conversion_run.h"
#include "engine/number_text.h"
#include "engine/report.h"
#include "findings_list.h"
#include "program.h"
#include "settings/conversion_options.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "toolpath_read.h"
#include "window_pane.h"

namespace ui {
namespace {

using engine::path::Path;
using engine::path::Range;
using engine::path::Reading;
using engine::path::Side;
using engine::path::WholeNumbers;

// A dash stands for a side with no path and for an axis with an empty range. The null test must
// come first, as result_ is null until a run has been read.
QString range_end(const Path* p, int axis, bool max) {
  if (p == nullptr || p->bounds.axes[axis].empty()) return QStringLiteral("—");
  const Range& r = p->bounds.axes[axis];
  // Digits, sign and point only: the same text umconv prints.
  return QString::fromLatin1(engine::path::mm_text(max ? r.max : r.min));
}

// The name is put in first, so a name holding a marker such as %2 would swallow the next number;
// the two names passed here hold none.
QString side_summary(const QString& name, const Path& p) {
  QString s = QStringLiteral("%1: ходов %2, строк не прослежено %3").arg(name).arg(p.bounds.moves).arg(p.bounds.not_followed);
  if (p.bounds.inches) s += QStringLiteral(", в дюймах (G20), нарисована в мм");
  return s;
}

}  // namespace

// A ratio of 0 or less means there is none to print, so the axis is marked as different without a
// factor.
QString bounds_mark(const engine::path::AxisComparison& c) {
  if (!c.differs) return {};
  if (c.ratio <= 0) return QStringLiteral("отличается");
  return QStringLiteral("отличается, ×%1").arg(QString::fromLatin1(engine::path::ratio_text(c.ratio)));
}

// The panes are kept by reference and read again on later calls, so they must outlive the window.
// Qt::Window makes it a top-level window although owner is its parent and deletes it.
ToolpathWindow::ToolpathWindow(QWidget* owner, const WindowPane& source, const WindowPane& result)
    : QWidget(owner, Qt::Window), source_pane_(source), result_pane_(result) {
  setWindowTitle(QStringLiteral("Траектория"));
  resize(640, 560);
  auto* column = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  plane_ = new QComboBox(this);
  // The order matters: the chosen index is cast straight to ToolpathCanvas::Plane.
  plane_->addItems({QStringLiteral("XY"), QStringLiteral("XZ"), QStringLiteral("YZ")});
  plane_->setAccessibleName(QStringLiteral("Плоскость"));
  fit_ = new QPushButton(QStringLiteral("Вписать"), this);
  whole_ = new QComboBox(this);
  // readings() takes index 1 for millimetres and any other index for increments, so the order of
  // these two is fixed as well.
  whole_->addItems({QStringLiteral("инкременты"), QStringLiteral("мм")});
  auto* whole_label = new QLabel(QStringLiteral("целые без точки:"), this);
  whole_label->setBuddy(whole_);
  row->addWidget(plane_);
  row->addWidget(fit_);
  row->addSpacing(12);
  row->addWidget(whole_label);
  row->addWidget(whole_);
  row->addStretch(1);
  column->addLayout(row);

  auto* split = new QSplitter(Qt::Vertical, this);
  canvas_ = new ToolpathCanvas(split);
  auto* under = new QWidget(split);
  auto* under_column = new QVBoxLayout(under);
  under_column->setContentsMargins(0, 0, 0, 0);
  summary_ = new QLabel(under);
  summary_->setWordWrap(true);
  table_ = new QTableWidget(0, 5, under);
  table_->setAccessibleName(QStringLiteral("Границы"));
  table_->setHorizontalHeaderLabels({QStringLiteral("исходная мин"), QStringLiteral("исходная макс"),
                                     QStringLiteral("результат мин"), QStringLiteral("результат макс"),
                                     QStringLiteral("отметка")});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->horizontalHeader()->setStretchLastSection(true);
  under_column->addWidget(summary_);
  under_column->addWidget(table_);
  split->addWidget(canvas_);
  split->addWidget(under);
  // Index 0 is the canvas, added first; it alone has a stretch factor, so added height goes to the
  // drawing and not to the table.
  split->setStretchFactor(0, 1);
  split->setSizes({380, 150});
  column->addWidget(split, 1);

  // Connected only after the boxes are filled: the first item added moves the index from -1 to 0,
  // and that signal would otherwise start a reread inside the constructor.
  connect(plane_, &QComboBox::currentIndexChanged, this,
          [this](int i) { canvas_->set_plane(static_cast<ToolpathCanvas::Plane>(i)); });
  connect(fit_, &QPushButton::clicked, canvas_, &ToolpathCanvas::fit);
  connect(whole_, &QComboBox::currentIndexChanged, this, [this] { reread(); });
  connect(canvas_, &ToolpathCanvas::move_clicked, this, &ToolpathWindow::on_move_clicked);
}

// Forgetting result_from_ makes the next reread drop the old result and a click find no result
// line. direction_ stays, so the new source is read on the side of the last run.
void ToolpathWindow::follow_open() {
  result_from_.reset();
  stale_ = true;
  if (isVisible()) reread();
}

// A hidden window returns null, so follow_run later gets no paths and leaves the reading to
// open().
std::unique_ptr<RunPaths> ToolpathWindow::run_paths(engine::Direction direction) const {
  if (!isVisible()) return nullptr;
  const Readings r = readings(direction);
  return std::make_unique<RunPaths>(r.source, r.result);
}

// The run is noted before visibility is looked at, so a window hidden now reads the right text
// when it opens. A window opened in mid-run has no paths from run_paths and rereads the panes; one
// hidden in mid-run ignores the paths it was given and stays stale.
void ToolpathWindow::follow_run(engine::Direction direction, std::size_t result_from, RunPaths* read) {
  direction_ = direction;
  result_from_ = result_from;
  stale_ = true;
  if (read != nullptr && isVisible()) {
    source_ = std::make_shared<Path>(read->source.finish());
    result_ = std::make_shared<Path>(read->result.finish());
    // reread() is skipped on this route, so the line that clicks on the result are counted from
    // has to be set here too.
    result_first_line_ = result_pane_.line_of(result_from);
    show_paths();
  } else if (isVisible()) {
    reread();
  }
}

// stale_ starts out true, so the first open reads; opening again with nothing new only brings the
// window to the front.
void ToolpathWindow::open() {
  show();
  raise();
  activateWindow();
  if (stale_) reread();
}

// The source of a run to millimetres is on the micrometre side and its
// result on the millimetre side; the other way round towards micrometres.
// The factor is the settings' one, as the run reads it.
ToolpathWindow::Readings ToolpathWindow::readings(engine::Direction direction) const {
  // Read from the settings at each call, so a changed factor counts from the next reading on.
  const int places = settings::read_conversion_options(settings::settings_store()).places;
  const WholeNumbers whole = whole_->currentIndex() == 1 ? WholeNumbers::Millimetres : WholeNumbers::Increments;
  const Reading increments{Side::Increments, whole, places}, millimetres{Side::Millimetres, whole, places};
  if (direction == engine::Direction::ToMillimetres) return {increments, millimetres};
  return {millimetres, increments};
}

// Reads from the panes as they are now, with direction_ and result_from_ from the last run or
// open. It does not look at visibility; callers that care test it first.
void ToolpathWindow::reread() {
  const Readings r = readings(direction_);
  Busy busy(parentWidget(), QStringLiteral("Чтение траектории..."));
  source_ = std::make_shared<Path>(read_pane_path(source_pane_, 0, r.source, busy));
  // Without this, a result from before an open would stay drawn and be compared with the new
  // source.
  result_.reset();
  if (result_from_) {
    result_ = std::make_shared<Path>(read_pane_path(result_pane_, *result_from_, r.result, busy));
    result_first_line_ = result_pane_.line_of(*result_from_);
  }
  show_paths();
}

// source_ must be set by now, since show_bounds dereferences it; result_ may be null.
void ToolpathWindow::show_paths() {
  stale_ = false;
  canvas_->set_paths(source_, result_);
  show_bounds();
}

void ToolpathWindow::show_bounds() {
  // Stands in for a missing result so that compare gets two sides. The differences this yields
  // mean nothing, so the mark cell is left blank when there is no result.
  static const engine::path::Bounds none;
  const auto compared = engine::path::compare(source_->bounds, result_ ? result_->bounds : none);
  table_->setRowCount(0);
  QStringList axes;
  for (int a = 0; a < engine::path::kAxes; ++a) {
    const engine::path::AxisComparison& c = compared[a];
    // An axis found on neither side gets no row, so rows and axis numbers can part: with axis 1
    // absent, axis 2 lands on row 1. Hence the letters are collected along with the rows.
    if (!c.source && !c.result) continue;
    const int row = table_->rowCount();
    table_->insertRow(row);
    axes << QString(QChar(engine::path::kAxisLetters[a]));
    const QString cells[] = {range_end(source_.get(), a, false), range_end(source_.get(), a, true),
                             range_end(result_.get(), a, false), range_end(result_.get(), a, true),
                             result_ ? bounds_mark(c) : QString()};
    for (int column = 0; column < 5; ++column) table_->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  // Labels go only to rows that exist, so this has to follow the loop.
  table_->setVerticalHeaderLabels(axes);
  QString summary = side_summary(QStringLiteral("Исходная"), *source_);
  if (result_) summary += QStringLiteral("; ") + side_summary(QStringLiteral("результат"), *result_);
  // The legend is markup, so the summary is escaped before it joins it.
  summary_->setText(QStringLiteral("<span style='color:#6eaaff'>&#9473;&#9473; исходная</span> &nbsp; "
                                   "<span style='color:#c80000'>&#9473;&#9473; результат</span> &nbsp; "
                                   "пунктир: холостые ходы<br>") +
                    summary.toHtmlEscaped());
}

namespace {

// Lines as the converters count them, from offset from on.
std::size_t lines_from(const WindowPane& pane, std::size_t from) {
  std::string last;
  // The size test keeps size() - 1 from wrapping on an empty pane. The comma runs text_piece
  // first, which fills last for the comparison; a break may come back as one byte or two.
  const bool open_end =
      pane.size() > from && (pane.text_piece(pane.size() - 1, 1, last), last != "\r\n" && last != "\n");
  // The difference counts breaks, so a last line without one is added: "a\nb" gives 1 + 1 = 2
  // lines, and "a\nb\n" gives 2 + 0.
  return pane.line_of(pane.size()) - pane.line_of(from) + (open_end ? 1 : 0);
}

}  // namespace

// The result line the source line gave in the last run, placed as the
// findings panel places a finding's line: by count where the run gave one
// line for each (the whole text not copied then), else from the source
// text converted again as the run's settings convert it.
std::optional<std::size_t> ToolpathWindow::result_line_of(std::size_t source_line) const {
  if (!result_from_) return std::nullopt;
  const std::size_t source_lines = lines_from(source_pane_, 0), result_lines = lines_from(result_pane_, *result_from_);
  if (source_lines == result_lines) return result_first_line_ + source_line;
  const settings::RunChoice choice =
      settings::run_choice(direction_, ProgramDirectives, settings::read_conversion_options(settings::settings_store()),
                           engine::DecimalMark);
  const FindingsCollector placer(choice.rules, choice.conversion);
  engine::Piece piece;
  piece.bytes.assign(source_pane_.text());
  piece.lines_read = source_lines;
  // A made-up finding carries the line through the placer; findings count lines from 1,
  // source_line from 0.
  piece.findings.push_back({engine::Finding::Kind::Comment, static_cast<long long>(source_line) + 1});
  const PiecePlaces places = placer.places(piece, result_lines);
  // The one finding sent in has its place at the front; an empty place means no result line is
  // known for it.
  if (places.result_lines.empty() || !places.result_lines.front()) return std::nullopt;
  return result_first_line_ + *places.result_lines.front();
}

void ToolpathWindow::on_move_clicked(PathLine line) {
  if (line.side == PathSide::Result) {
    emit lines_chosen(std::nullopt, result_first_line_ + line.line - 1);
    return;
  }
  Busy busy(parentWidget(), QStringLiteral("Поиск строки..."));
  emit lines_chosen(line.line - 1, result_line_of(line.line - 1));
}

}  // namespace ui
