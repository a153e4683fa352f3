// The main window on the offscreen platform, driven as a user drives it:
// Файл -> Открыть.. on a program file, one "Перевод в мм" run (conversion, the
// append to the result pane, the work-file write), then keys at the end of
// the result pane, each timed until the window has painted what it changed.
//   window_bench [--view] PROGRAM_FILE
// With --view the view «Траектория» is open from the start (menu Вид), so
// that the open and the run each read the toolpath too, and three figures
// follow the line's others: the view's paint of the whole drawing, fitted,
// in XY (view_paint_ms), a switch from XY to XZ or YZ, drawn anew and
// painted (view_plane_ms, the slower of the two), a paint in that plane
// (view_plane_paint_ms, the slower), and the points the XY paint draws of
// both sides (view_points).
// A file the open refuses is reported as refused and then put into the source
// pane past the open, so that the rest is still measured.
// Prints one line:
//   lines file_MB open_s open_shown_s run_s run_shown_s key_ms paste_ms
//   ctrl_end_ms page_down_ms loaded_MB peak_MB peak/file open_stall_ms
//   run_stall_ms [view_paint_ms view_plane_ms view_plane_paint_ms view_points]
// A stall is the longest time the window's thread went without taking its
// events (a timer due every 10 ms) while the open or the run worked.
// open_s is "refused" (and open_shown_s the time of the load past the open)
// when the open refused the file. The key figures are medians of 9 tries.
// Each step is also told on standard error as it ends, for a run that does
// not reach the end.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QGraphicsPathItem>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "engine/file_io.h"
#include "pane_text.h"
#include "window_pane.h"
#include "platform.h"
#include "program.h"
#include "settings/settings_store.h"
#include "settings/startup.h"
#include "toolpath_canvas.h"
#include "toolpath_window.h"

#include "timing.h"

namespace {

class Boxes : public ui::MessageBoxes {
 public:
  void error_box(QWidget*, const QString&, const QString& text) override { errors.push_back(text); }
  void warning_box(QWidget*, const QString&, const QString&) override {}
  void message_box(QWidget*, const QString&, const QString&) override {}
  std::vector<QString> errors;
};
class NoFonts : public ui::FontChooser {
 public:
  bool choose_font(QWidget*, QFont&, QColor&) override { return false; }
};
class NoWord : public ui::WordStarter {
 public:
  ui::WordStart start_word(const QString&, const QString&) override { return ui::WordStart::started; }
};
// The Open dialog answered with one typed name.
class TypedName : public ui::FileDialogs {
 public:
  explicit TypedName(QString name) : name_(std::move(name)) {}
  bool run(QFileDialog& dialog) override {
    auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (box == nullptr) return false;
    box->setText(name_);
    static_cast<QDialog&>(dialog).accept();
    return dialog.result() == QDialog::Accepted;
  }

 private:
  QString name_;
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

using bench::Clock;
using bench::median_ms;
using bench::seconds_since;

// The longest gap between the window's events while it is alive, in ms.
class StallWatch {
 public:
  StallWatch() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { note(); });
    timer_.start(10);
    last_ = Clock::now();
  }
  double longest_ms() {
    note();
    return longest_;
  }

 private:
  void note() {
    const auto now = Clock::now();
    longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
  }
  QTimer timer_;
  Clock::time_point last_;
  double longest_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const bool view = argc == 3 && std::string(argv[1]) == "--view";
  if (argc != 2 && !view) {
    std::fprintf(stderr, "usage: window_bench [--view] PROGRAM_FILE\n");
    return 2;
  }
  const char* const path = argv[argc - 1];
  const QString file = QFileInfo(QString::fromLocal8Bit(path)).absoluteFilePath();
  struct stat st {};
  if (stat(path, &st) != 0) {
    std::perror(path);
    return 1;
  }
  const double file_mb = st.st_size / 1048576.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString() + "/";
  if (chdir(folder.c_str()) != 0) return 1;
  settings::set_exe_dir_source([folder] { return folder; });
  ui::set_decimal_mark_source([] { return ','; });
  ui::read_decimal_mark();
  {
    settings::SettingsStore store(folder + "setting.ini");
    store.WriteText(settings::names::kDivisible, settings::names::kDelDirect, "XYZIJK");
    store.WriteText(settings::names::kNonDivisible, settings::names::kBukDirect, "NGFSTM");
  }
  Boxes boxes;
  NoFonts fonts;
  NoWord word;
  TypedName files(file);
  ui::Platform platform{&boxes, &fonts, &word};
  platform.files = &files;
  TForm1 form(platform);
  form.show();
  if (view) form.NPath->trigger();
  QApplication::processEvents();

  std::optional<StallWatch> watch;
  watch.emplace();
  auto start = Clock::now();
  form.N2->trigger();  // through the menu, so that a refusal is the error box
  const double open = seconds_since(start);
  const double open_stall = watch->longest_ms();
  QApplication::processEvents();  // the pane lays out and paints what it shows
  double open_shown = seconds_since(start);
  const bool refused = !boxes.errors.empty();
  if (refused) {
    std::string program;
    if (const int err = engine::read_whole_file(path, program)) return 1;
    start = Clock::now();
    form.SourcePane->set_line_text(program);
    program = std::string();
    QApplication::processEvents();
    open_shown = seconds_since(start);
  }
  const double loaded_mb = resident_mb();
  std::fprintf(stderr, "opened: %s %.3f s, %.0f MB\n", refused ? "refused, then put in" : "", open_shown, loaded_mb);

  watch.emplace();
  start = Clock::now();
  form.N8->trigger();
  const double run = seconds_since(start);
  const double run_stall = watch->longest_ms();
  watch.reset();
  QApplication::processEvents();
  const double run_shown = seconds_since(start);
  std::fprintf(stderr, "run: %.3f s, peak %.0f MB\n", run_shown, peak_mb());

  QWidget* pane = form.ResultPane->widget();
  pane->setFocus();
  QApplication::clipboard()->setText(QStringLiteral("N1G1X2\nN2G1X3\n"));
  auto to_end = [pane] { QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier); };
  const double key = median_ms([pane] { QTest::keyClick(pane, Qt::Key_A); }, to_end);
  const double paste = median_ms([pane] { QTest::keyClick(pane, Qt::Key_V, Qt::ControlModifier); }, to_end);
  const double ctrl_end = median_ms(to_end, [pane] {
    QTest::keyClick(pane, Qt::Key_Home, Qt::ControlModifier);
  });
  const double page_down = median_ms([pane] { QTest::keyClick(pane, Qt::Key_PageDown); }, [pane] {
    QTest::keyClick(pane, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) QTest::keyClick(pane, Qt::Key_PageUp);
  });
  const double peak = peak_mb();

  std::printf("%d %.1f %s %.3f %.3f %.3f %.1f %.1f %.1f %.1f %.0f %.0f %.1f %.0f %.0f",
              static_cast<int>(form.SourcePane->line_count()), file_mb,
              refused ? "refused" : QByteArray::number(open, 'f', 3).constData(), open_shown, run, run_shown, key,
              paste, ctrl_end, page_down, loaded_mb, peak, peak / file_mb, open_stall, run_stall);
  if (view) {
    ui::ToolpathCanvas& canvas = *form.Toolpath->canvas();
    QWidget& drawing = *canvas.viewport();
    const double paint = median_ms([&drawing] { drawing.repaint(); });
    QComboBox& plane = *form.Toolpath->plane_choice();
    double plane_ms = 0, plane_paint = 0;  // the slowest plane
    for (const int p : {1, 2}) {
      // Timed until the window has painted what the switch changed.
      plane_ms = std::max(plane_ms, median_ms([&] { plane.setCurrentIndex(p); }, [&] { plane.setCurrentIndex(0); }));
      plane_paint = std::max(plane_paint, median_ms([&drawing] { drawing.repaint(); }));
    }
    plane.setCurrentIndex(0);
    long long points = 0;
    const QRectF shown = canvas.mapToScene(drawing.rect()).boundingRect();
    for (const ui::PathSide side : {ui::PathSide::Source, ui::PathSide::Result})
      for (const ui::PathKind kind : {ui::PathKind::Feed, ui::PathKind::Rapid})
        points += canvas.drawn(side, kind, shown).elementCount();
    std::printf(" %.1f %.1f %.1f %lld", paint, plane_ms, plane_paint, points);
  }
  std::printf("\n");
  return 0;
}
