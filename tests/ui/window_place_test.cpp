// The main window's first size and the place it keeps: on two screens of
// the offscreen platform, a first start at two thirds of the screen, the
// place, size, maximised state and splitter kept in the settings file when
// the window closes and restored at the next start, a start that changes
// nothing writes nothing, and a stored place no screen shows.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryFile>
#include <QTest>

#include <sys/stat.h>

#include <memory>
#include <string>

#include "Unit1.h"
#include "settings/window_place.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

ino_t inode_of(const QString& path) {
  struct stat st {};
  return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

std::string window_section(const settings::WindowPlace& p) {
  return "[window]\nleft=" + std::to_string(p.left) + "\ntop=" + std::to_string(p.top) +
         "\nwidth=" + std::to_string(p.width) + "\nheight=" + std::to_string(p.height) +
         "\nmaximized=" + (p.maximized ? "1" : "0") + "\nsplitter=" + std::to_string(p.splitter) + "\n";
}

}  // namespace

class WindowPlaceTest : public WindowTest {
  Q_OBJECT

  QString ini() const { return folder_->file("setting.ini"); }
  std::optional<settings::WindowPlace> stored() const { return settings::read_window_place(folder_->ini()); }

 private slots:
  void init() { QVERIFY(begin()); }
  void cleanup() { folder_.reset(); }

  void first_start_takes_two_thirds_of_the_screen_and_writes_nothing() {
    store_settings();
    auto form = start();
    const QByteArray before = read_file(ini());  // as start-up left it
    show_and_activate(*form);
    const QRect free = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(free.size(), QSize(1920, 1080));
    QCOMPARE(form->size(), QSize(1280, 720));
    // Centred, the frame the platform draws aside.
    QVERIFY((form->frameGeometry().center() - free.center()).manhattanLength() <= 4);
    // A program line whole in either pane: the panes share the width.
    QCOMPARE(form->Memo1->width(), (form->Splitter1->width() - 3) / 2);
    QVERIFY(form->Memo1->width() > 80 * QFontMetrics(form->Memo1->font()).horizontalAdvance(u'0'));
    const ino_t inode = inode_of(ini());
    QVERIFY(form->close());
    QCOMPARE(read_file(ini()), before);
    QCOMPARE(inode_of(ini()), inode);  // not even written again with the same bytes
  }

  void place_size_and_splitter_kept_and_restored() {
    write_file(ini(), cp("[Hemly]\r\nchek=1\r\n[делимые директивы]\r\ndel_direct=XYZ\r\n"
                         "[не делимые директивы]\r\nbuk_direct=N\r\n"));
    const QByteArray before = read_file(ini());
    auto form = start();
    show_and_activate(*form);
    form->resize(1000, 700);
    form->move(2000, 100);  // on the second screen
    form->Splitter1->setSizes({300, 697});
    QVERIFY(form->close());
    const settings::WindowPlace kept{2000, 100, 1000, 700, false, 300};
    QCOMPARE(stored(), std::optional(kept));
    // The rest of the file as it was, the new section after it.
    QVERIFY(read_file(ini()).startsWith(before));
    form.reset();

    form = start();
    const QByteArray after = read_file(ini());  // start-up writes its marker
    const ino_t inode = inode_of(ini());
    show_and_activate(*form);
    QCOMPARE(form->pos(), QPoint(2000, 100));
    QCOMPARE(form->size(), QSize(1000, 700));
    QCOMPARE(form->screen()->name(), QStringLiteral("right"));
    QCOMPARE(form->Splitter1->sizes().value(0), 300);
    QVERIFY(form->close());
    QCOMPARE(read_file(ini()), after);
    QCOMPARE(inode_of(ini()), inode);
  }

  void maximised_window_keeps_the_place_it_goes_back_to() {
    store_settings(window_section({300, 200, 900, 600, true, 250}));
    auto form = start();
    show_and_activate(*form);
    QVERIFY(form->isMaximized());
    QCOMPARE(form->normalGeometry().size(), QSize(900, 600));
    form->showNormal();
    QTRY_COMPARE(form->pos(), QPoint(300, 200));
    QCOMPARE(form->size(), QSize(900, 600));
    QVERIFY(form->close());
    QCOMPARE(stored(), std::optional(settings::WindowPlace{300, 200, 900, 600, false, 250}));
  }

  // A place no screen shows any more (a screen taken away), or a size
  // beyond the screen's: the window comes back into view, whole.
  void stored_place_brought_into_view_data() {
    QTest::addColumn<QRect>("stored");
    QTest::addColumn<QRect>("shown");
    QTest::newRow("on a screen that is gone") << QRect(5000, 100, 800, 500) << QRect(560, 290, 800, 500);
    QTest::newRow("above the screens") << QRect(100, -400, 800, 500) << QRect(560, 290, 800, 500);
    QTest::newRow("larger than its screen") << QRect(2000, 0, 3000, 2000) << QRect(2000, 0, 1280, 1024);
    QTest::newRow("as it was") << QRect(40, 50, 900, 600) << QRect(40, 50, 900, 600);
  }
  void stored_place_brought_into_view() {
    QFETCH(QRect, stored);
    QFETCH(QRect, shown);
    store_settings(window_section({stored.x(), stored.y(), stored.width(), stored.height(), false, 200}));
    auto form = start();
    show_and_activate(*form);
    // Its size, and its place but for the frame the platform may keep on
    // the screen.
    QCOMPARE(form->size(), shown.size());
    QVERIFY((form->pos() - shown.topLeft()).manhattanLength() <= 4);
    QCOMPARE(form->Splitter1->sizes().value(0), 200);
  }

  // A section the window cannot read whole: the first size, as without one.
  void unreadable_section_gives_the_first_size_data() {
    QTest::addColumn<std::string>("section");
    QTest::newRow("a key missing") << std::string("[window]\nleft=1\ntop=1\nwidth=900\nheight=600\nmaximized=0\n");
    QTest::newRow("no width") << std::string("[window]\nleft=1\ntop=1\nwidth=0\nheight=600\nmaximized=0\nsplitter=9\n");
    QTest::newRow("not a number") << std::string("[window]\nleft=a\ntop=1\nwidth=9\nheight=6\nmaximized=0\nsplitter=9\n");
  }
  void unreadable_section_gives_the_first_size() {
    QFETCH(std::string, section);
    store_settings(section);
    auto form = start();
    show_and_activate(*form);
    QCOMPARE(form->size(), QSize(1280, 720));
  }
};

// Two screens side by side: "left", the primary, 1920 x 1080, and "right",
// 1280 x 1024.
int main(int argc, char** argv) {
  QTemporaryFile screens;
  if (!screens.open()) return 1;
  screens.write(R"({"screens": [
    {"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},
    {"name": "right", "x": 1920, "y": 0, "width": 1280, "height": 1024, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}
  ]})");
  screens.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens.fileName()));
  QApplication app(argc, argv);
  WindowPlaceTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "window_place_test.moc"
