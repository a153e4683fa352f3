/*
 * Shows a finished run's findings as a three-column table and turns a chosen row into a request
 * for its lines. FindingsPanel::show_run takes the run's findings, words the notes and the count
 * from them, then moves the kept rows into FindingsModel, from which the table draws its cells on
 * demand. A click or activation comes back through choose, which looks the row up in the same
 * model and emits line_chosen.
 */
#include "findings_panel.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

#include "engine/finding_kinds.h"
#include "program.h"

namespace ui {

// The rows of the panel: the findings a run kept, read only.
class FindingsModel : public QAbstractTableModel {
 public:
  using QAbstractTableModel::QAbstractTableModel;

  // The swap has to stay between the two reset calls: they make the view drop its selection and
  // any indexes into the old rows.
  void set(std::vector<FoundLine> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  // Does not check row: data passes the row of a valid index, and choose tests the range first.
  const FoundLine& at(int row) const { return rows_[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

  QVariant data(const QModelIndex& index, int role) const override {
    // The tooltip repeats the cell's text, so that a text cut off by the column's width can still
    // be read.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    const engine::Finding& f = at(index.row()).finding;
    switch (index.column()) {
      case 0: return QString::number(f.line);
      case 1: return from_cp1251(engine::names_of(f.kind).russian);
      default: return texts(f);
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const QStringList names{QStringLiteral("Строка"), QStringLiteral("Замечание"),
                                   QStringLiteral("Было → стало")};
    return names.value(section);
  }

  // The source text, and what it gave where the finding has a result (a
  // round trip always has one: what came back, maybe nothing).
  static QString texts(const engine::Finding& f) {
    const QString text = QStringLiteral("«%1»").arg(from_cp1251(f.text));
    if (f.result.empty() && f.kind != engine::Finding::Kind::RoundTrip) return text;
    // Both texts go in with one arg call: chained calls would also replace a "%2" that stands in
    // the source text itself.
    return QStringLiteral("%1 → «%2»").arg(text, from_cp1251(f.result));
  }

 private:
  std::vector<FoundLine> rows_;
};

namespace {

// Counts get the Russian digit grouping; line numbers go through QString::number and stay
// ungrouped, as in the first column.
QString number(long long n) { return QLocale(QLocale::Russian).toString(n); }

// What the run tells beside its rows.
QString notes_of(const RunFindings& found, bool lists_empty) {
  QStringList notes;
  if (lists_empty) notes << QStringLiteral("списки букв пусты: ничего не переведено");
  if (found.whole.count > 0)
    notes << QStringLiteral("Целых значений без точки: %1, первое на строке %2. Где число без точки "
                            "считается в дискретах, они будут прочитаны как дискреты.")
                 .arg(number(found.whole.count), QString::number(found.whole.first_line));
  const auto shown = static_cast<long long>(found.shown.size());
  // With 12000 found and 10000 kept, this note gives both numbers; when all were kept it is left
  // out.
  if (found.total > shown)
    notes << QStringLiteral("Показаны первые %1 замечаний из %2.").arg(number(shown), number(found.total));
  return notes.join(u'\n');
}

}  // namespace

FindingsPanel::FindingsPanel(QWidget* parent)
    : QWidget(parent), model_(new FindingsModel(this)), table_(new QTableView(this)),
      notes_(new QLabel(this)), status_(new QLabel(this)) {
  setAccessibleName(QStringLiteral("Замечания"));
  table_->setAccessibleName(QStringLiteral("Замечания"));
  table_->setModel(model_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setWordWrap(false);
  table_->verticalHeader()->hide();
  // One height for all rows, taken from the font, which suffices because word wrap is off.
  table_->verticalHeader()->setDefaultSectionSize(table_->fontMetrics().height() + 4);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Tab goes between the two panes only; the rows are reached by the mouse.
  table_->setFocusPolicy(Qt::ClickFocus);
  notes_->setWordWrap(true);
  notes_->hide();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  column->addWidget(notes_);
  column->addWidget(table_, 1);
  connect(table_, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) { choose(i.row()); });
  connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex& i) { choose(i.row()); });
}

void FindingsPanel::show_run(RunFindings found, bool lists_empty) {
  // Worded before found.shown is moved away below, since notes_of reads its size.
  const QString notes = notes_of(found, lists_empty);
  notes_->setText(notes);
  notes_->setVisible(!notes.isEmpty());
  status_->setText(found.total == 0 ? QStringLiteral("Замечаний нет")
                                    : QStringLiteral("Замечаний: %1").arg(number(found.total)));
  model_->set(std::move(found.shown));
  // Fitted after the model has the new rows, as the widths come from their contents; the last
  // column stretches over the rest.
  table_->resizeColumnToContents(0);
  table_->resizeColumnToContents(1);
}

void FindingsPanel::clear() {
  show_run({}, false);
  // Must come after show_run, which for an empty run writes "Замечаний нет"; before a run the
  // count is blank.
  status_->clear();
}

void FindingsPanel::choose(int row) {
  if (row < 0 || row >= model_->rowCount()) return;
  const FoundLine& found = model_->at(row);
  emit line_chosen(found.source_line, found.result_line);
}

}  // namespace ui
