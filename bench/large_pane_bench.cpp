// The two panes for large programs in a window laid out as the main window's
// (source 185 pixels wide, result beside it), on the offscreen platform: the
// program read and put into the source pane, one conversion to millimetres
// appended to the result pane and written out as the work file is, then keys
// at the end of the result pane, each timed until painted.
//   large_pane_bench PROGRAM_FILE [PNG]
// Prints: lines, file MB, open s, run s, run / conversion alone, key ms,
// paste ms, Ctrl+End ms, PageDown ms, peak MB, peak / file; then on a
// line of its own: scroll ms (the view put at nine places from the start
// to the end, each timed until painted) and mouse selection ms (a
// selection dragged line by line down the view); then on a third line,
// key ms at the end of the result pane and at its start, without and then
// with assistive technology listening, and the ratio with / without at the
// end (telling assistive technology of a keystroke must not cost more
// further into the text).
// With PNG the window is saved there as shown at the end.
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/directives.h"
#include "engine/file_io.h"
#include "window_files.h"
#include "large_pane.h"

#include "timing.h"

namespace {

using bench::Clock;
using bench::median_ms;
using bench::seconds_since;

double conversion_alone(const char* path, const engine::DirectiveSet& set) {
  int out[2];
  if (pipe(out) != 0) return 0;
  if (fork() == 0) {
    std::string text, results;
    engine::read_whole_file(path, text);
    const auto start = Clock::now();
    engine::convert_text(engine::Direction::ToMillimetres, set, ',', text, results);
    const double seconds = seconds_since(start);
    if (write(out[1], &seconds, sizeof seconds) != sizeof seconds) _exit(1);
    _exit(0);
  }
  double seconds = 0;
  if (read(out[0], &seconds, sizeof seconds) != sizeof seconds) seconds = 0;
  wait(nullptr);
  close(out[0]);
  close(out[1]);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: large_pane_bench PROGRAM_FILE [PNG]\n");
    return 2;
  }
  engine::DirectiveSet set;
  set.build_directives("XYZIJK", "NGFSTM");
  // The conversion alone on the file's text, for the ratio: in a child, so
  // that its memory is not counted.
  const double alone = conversion_alone(argv[1], set);
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  QWidget window;
  window.resize(548, 370);
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(3);
  auto* source = new ui::LargePane(&window);
  auto* result = new ui::LargePane(&window);
  for (ui::LargePane* pane : {source, result}) {
    QFont font(QStringLiteral("Courier New"), 8);
    font.setStyleHint(QFont::TypeWriter);
    pane->setFont(font);
  }
  source->setFixedWidth(185);
  row->addWidget(source);
  row->addWidget(result, 1);
  window.show();
  QApplication::processEvents();

  std::string text, results;
  auto start = Clock::now();
  text = ui::read_line_text_file(argv[1], std::size_t(-1) / 2);
  const double file_mb = text.size() / 1048576.0;
  source->set_line_text(text);
  text = std::string();
  QApplication::processEvents();
  const double open = seconds_since(start);

  // The source converted a piece at a time and each piece's results
  // appended, all in one undo step, so that neither text is ever held twice;
  // then the result written out.
  start = Clock::now();
  bool first = true;
  source->store().line_text_pieces([&](std::string_view piece) {
    results.clear();
    engine::convert_text(engine::Direction::ToMillimetres, set, ',', piece, results);
    result->append_lines(results, !first);
    first = false;
  });
  results = std::string();
  std::size_t written = 0;
  result->store().line_text_pieces([&written](std::string_view piece) { written += piece.size(); });
  QApplication::processEvents();
  const double run = seconds_since(start);

  result->setFocus();
  QApplication::clipboard()->setText(QStringLiteral("N1G1X2\nN2G1X3\n"));
  auto to_end = [result] { QTest::keyClick(result, Qt::Key_End, Qt::ControlModifier); };
  const double key = median_ms([result] { QTest::keyClick(result, Qt::Key_A); }, to_end);
  const double paste = median_ms([result] { QTest::keyClick(result, Qt::Key_V, Qt::ControlModifier); }, to_end);
  const double ctrl_end = median_ms(to_end, [result] { QTest::keyClick(result, Qt::Key_Home, Qt::ControlModifier); });
  const double page_down = median_ms([result] { QTest::keyClick(result, Qt::Key_PageDown); }, [result] {
    QTest::keyClick(result, Qt::Key_End, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) QTest::keyClick(result, Qt::Key_PageUp);
  });
  QScrollBar* bar = result->verticalScrollBar();
  int place = 0;
  const double scroll =
      median_ms([bar, &place] { bar->setValue(static_cast<int>(static_cast<long long>(bar->maximum()) * (place++ % 9) / 8)); });
  bar->setValue(bar->maximum() / 2);
  QApplication::processEvents();
  const int spacing = result->fontMetrics().lineSpacing();
  QTest::mousePress(result->viewport(), Qt::LeftButton, {}, QPoint(20, spacing / 2));
  int step = 0;
  const double select = median_ms([result, spacing, &step] {
    QTest::mouseMove(result->viewport(), QPoint(30, spacing / 2 + spacing * (1 + step++ % 9)));
  });
  QTest::mouseRelease(result->viewport(), Qt::LeftButton, {}, QPoint(30, spacing * 10));
  // A listener that takes each event as a screen reader's bridge would: it
  // reads the caret's offset and the inserted text.
  static std::size_t heard = 0;
  QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
    if (event->type() == QAccessible::TextCaretMoved) heard += static_cast<QAccessibleTextCursorEvent*>(event)->cursorPosition() > 0;
    if (event->type() == QAccessible::TextInserted) heard += static_cast<QAccessibleTextInsertEvent*>(event)->textInserted().size();
  });
  auto to_start = [result] { QTest::keyClick(result, Qt::Key_Home, Qt::ControlModifier); };
  auto type_a = [result] { QTest::keyClick(result, Qt::Key_A); };
  const double end = median_ms(type_a, to_end), at_start = median_ms(type_a, to_start);
  QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
  const double told_end = median_ms(type_a, to_end), told_start = median_ms(type_a, to_start);
  QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(false);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = usage.ru_maxrss / 1024.0;
  if (argc > 2) window.grab().save(QString::fromLocal8Bit(argv[2]));
  std::printf("%zu %.1f %.3f %.3f %.1f %.2f %.2f %.2f %.2f %.0f %.2f\n", source->store().line_count(), file_mb, open,
              run, run / std::max(alone, 1e-6), key, paste, ctrl_end, page_down, peak, peak / file_mb);
  std::printf("%.2f %.2f\n", scroll, select);
  std::printf("%.2f %.2f %.2f %.2f %.2f\n", end, at_start, told_end, told_start,
              told_end / std::max(end, 1e-6));
  return written == 0 || heard == 0;
}
