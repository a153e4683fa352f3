// The main window's conversion commands: a run over the panes, then the
// hand-off (the work file, the word processor, the usage counter).
#include <QFile>

#include <memory>
#include <utility>

#include "Unit1.h"
#include "busy.h"
#include "conversion_run.h"
#include "findings_list.h"
#include "findings_panel.h"
#include "engine/number_text.h"
#include "program.h"
#include "settings/conversion_options.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "toolpath_window.h"
#include "window_files.h"
#include "window_pane.h"

namespace names = settings::names;

// Conversion to millimetres.
void TForm1::BitBtn1Click(QObject* /*Sender*/) { run_conversion(engine::Direction::ToMillimetres); }

// Conversion to micrometres.
void TForm1::NincpuClick(QObject* /*Sender*/) { run_conversion(engine::Direction::ToMicrometres); }

// Converts the source pane's text a piece at a time and appends the results
// to the result pane as they come, as one append. On an error the results of
// the lines before the failing one are appended all the same, the failing
// line is selected in the source pane, and the hand-off does not happen; so
// too when the user stops the run, the first line not converted selected.
// Either way the result pane shows the run's first result line on top, and
// the findings panel what the run found (the round trip included), as
// umconv --report --check finds it.
void TForm1::run_conversion(engine::Direction direction) {
  ui::Busy busy(this, QStringLiteral("Перевод..."));
  // The set the workers read, whatever happens to the program's meanwhile.
  const engine::DirectiveSet directives = ui::ProgramDirectives;
  const std::size_t results_from = ResultPane->append_offset();
  const std::size_t size_before = ResultPane->size();
  auto show_results = [&] {
    if (ResultPane->size() != size_before) ResultPane->scroll_line_to_top(results_from);
  };
  constexpr std::size_t kNoLine = std::size_t(-1);
  std::size_t failed_line = kNoLine;  // set when a line fails
  // The options as the settings file holds them now, as umconv --settings
  // reads them; every run also finds what umconv --report --check finds.
  settings::RunChoice choice = settings::run_choice(
      direction, directives, settings::read_conversion_options(settings::settings_store()), engine::DecimalMark);
  choice.conversion.report = true;
  choice.conversion.check = true;
  ui::FindingsCollector found(choice.rules, choice.conversion);
  const bool lists_empty = directives.DelCount == 0 && directives.BukCount == 0;
  // The toolpath view, while it shows, follows the run from its pieces.
  const std::unique_ptr<ui::RunPaths> paths = Toolpath->run_paths(direction);
  try {
    ui::convert_pane(choice.rules, choice.conversion, *SourcePane, *ResultPane, busy,
                     run_piece_ != 0 ? run_piece_ : ui::kRunPiece, &failed_line, &found, paths.get());
  } catch (...) {
    show_results();
    Findings->show_run(std::move(found.found()), lists_empty);
    if (failed_line != kNoLine) SourcePane->select_line(failed_line);
    throw;
  }
  show_results();
  Findings->show_run(std::move(found.found()), lists_empty);
  Toolpath->follow_run(direction, results_from, paths.get());
  send_in_word();
}

void TForm1::show_finding_lines(std::size_t source_line, std::optional<std::size_t> result_line) {
  SourcePane->select_line(source_line);
  if (result_line) ResultPane->select_line(*result_line);
}

void TForm1::send_in_word() {
  write_work_file();
  settings::SettingsStore& store = settings::settings_store();
  if (store.ReadFlag(names::kAfterConw, names::kWord, false)) start_word();
  settings::count_run(store);
}

// The whole result pane to the work file, replacing its content.
void TForm1::write_work_file() {
  ui::Busy busy(this, QStringLiteral("Запись файла..."));
  ui::write_pane_text_file(settings::WorkFile(), *ResultPane, &busy);
}

// Word on the work file; when no program took it, the command says so when
// it ends, and goes on meanwhile (a run's hand-off still counts the run).
void TForm1::start_word() {
  const ui::WordStart word =
      platform_.word->start_word(QFile::decodeName(QByteArray::fromStdString(settings::WorkFile())),
                                 QFile::decodeName(QByteArray::fromStdString(settings::ExeDir)));
  if (word != ui::WordStart::started) notices_.append(ui::word_not_started_notice(word, settings::WorkFile()));
}

void TForm1::show_notices() noexcept {
  try {
    QStringList told;
    told.swap(notices_);
    told.removeDuplicates();
    for (const QString& text : told) platform_.boxes->warning_box(this, ui::Title, text);
  } catch (...) {
    // Nothing is left to tell the user with.
  }
}
