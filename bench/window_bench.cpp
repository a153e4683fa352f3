// The main window on the offscreen platform: a program of N lines in the
// source pane, one "Перевод в мм" run (conversion, the append to the result
// pane, the work-file write), beside the time the result pane alone needs
// to take the same text, and the peak memory of the process.
//   window_bench PROGRAM_FILE
// Prints: lines; run seconds, setPlainText seconds and their ratio; the same
// three until the window has processed its events (laid out what it shows);
// the two panes' text in millions of characters; resident MB with the
// program loaded and shown, resident MB after the run, and the peak MB up to
// the end of the run.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "Unit1.h"
#include "engine/file_io.h"
#include "pane_text.h"
#include "platform.h"
#include "program.h"
#include "settings/settings_store.h"

namespace {

class SilentBoxes : public ui::MessageBoxes {
 public:
  void error_box(QWidget*, const QString&, const QString& text) override {
    std::fprintf(stderr, "error: %s\n", text.toUtf8().constData());
  }
  void message_box(QWidget*, const QString&, const QString&) override {}
};
class NoFonts : public ui::FontChooser {
 public:
  bool choose_font(QWidget*, QFont&, QColor&) override { return false; }
};
class NoWord : public ui::WordStarter {
 public:
  void start_word(const QString&, const QString&) override {}
};

// Resident memory now, in MB.
double resident_mb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1048576.0);
}

double peak_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_bench PROGRAM_FILE\n");
    return 2;
  }
  std::string program;
  if (const int err = engine::read_whole_file(argv[1], program)) {
    std::fprintf(stderr, "window_bench: %s: %s\n", argv[1], engine::system_reason(err).c_str());
    return 1;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  if (chdir(folder.c_str()) != 0) return 1;
  settings::set_exe_dir_source([folder] { return folder; });
  engine::DecimalMark = ',';
  ui::set_decimal_mark_source([] { return ','; });
  {
    settings::SettingsStore store(folder + "setting.ini");
    store.WriteText(settings::names::kDivisible, settings::names::kDelDirect, "XYZIJK");
    store.WriteText(settings::names::kNonDivisible, settings::names::kBukDirect, "NGFSTM");
  }
  SilentBoxes boxes;
  NoFonts fonts;
  NoWord word;
  TForm1 form(ui::Platform{&boxes, &fonts, &word});
  form.show();
  form.Memo1->setPlainText(ui::pane_string(program));
  program.clear();
  program.shrink_to_fit();
  QApplication::processEvents();  // the pane lays out what it shows

  const double loaded_mb = resident_mb();
  auto start = std::chrono::steady_clock::now();
  form.BitBtn1Click(nullptr);
  const double run = seconds_since(start);
  start = std::chrono::steady_clock::now();
  QApplication::processEvents();
  const double run_shown = run + seconds_since(start);
  const double after_run_mb = resident_mb(), run_peak_mb = peak_mb();

  const QString result = form.Memo2->toPlainText();
  QPlainTextEdit alone;
  alone.show();
  start = std::chrono::steady_clock::now();
  alone.setPlainText(result);
  const double take = seconds_since(start);
  QApplication::processEvents();
  const double take_shown = seconds_since(start);

  const double text_mb =
      (form.Memo1->document()->characterCount() + form.Memo2->document()->characterCount()) / 1e6;
  std::printf("%d %.3f %.3f %.2f %.3f %.3f %.2f %.1f %.0f %.0f %.0f\n", form.Memo1->document()->blockCount(),
              run, take, run / take, run_shown, take_shown, run_shown / take_shown, text_mb, loaded_mb,
              after_run_mb, run_peak_mb);
  return 0;
}
