// The findings panel under the panes ("Замечания"): after each run, one row
// for each finding kept (line, kind, source text and what it gave), notes
// on the run above them, and the count for the status bar. A click or Enter
// on a row asks for its lines in both panes.
#pragma once

#include <QWidget>

#include <cstddef>
#include <optional>

#include "findings_list.h"

class QLabel;
class QTableView;

namespace ui {

class FindingsModel;

class FindingsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit FindingsPanel(QWidget* parent = nullptr);

  // A run's findings; lists_empty: both letter lists were empty, so the run
  // converted nothing.
  void show_run(RunFindings found, bool lists_empty);
  // No run to tell of.
  void clear();

  QTableView* table() const { return table_; }
  QLabel* notes() const { return notes_; }
  // The count for the status bar, which the window puts there: "Замечаний:
  // N" or "Замечаний нет" after a run, empty before one. A widget of the
  // bar, not a message, so that no menu's hover wipes it.
  QLabel* status() const { return status_; }

 signals:
  // A row was clicked or Enter pressed on it: its line in the source pane
  // and the line it gave in the result pane, both from 0.
  void line_chosen(std::size_t source_line, std::optional<std::size_t> result_line);

 private:
  void choose(int row);

  FindingsModel* model_;
  QTableView* table_;
  QLabel* notes_;
  QLabel* status_;
};

}  // namespace ui
