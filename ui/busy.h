// A command's long work (reading a large program, converting it, putting it
// into a pane) with the window still painting. The user's keys and clicks
// wait until the command is done, as they would if the window did not paint
// meanwhile; past about half a second a progress box says what the window is
// doing, until the command's Busy goes. A Busy made while another is alive
// (a run's work-file write) is part of that one: its box, its clock.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>

class QObject;
class QProgressDialog;
class QWidget;

namespace ui {

// How long work runs before the progress box shows.
inline constexpr int kProgressAfterMs = 500;

class Busy {
 public:
  Busy(QWidget* owner, QString doing);
  ~Busy();
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

  // Runs work on a thread of its own and returns when it is done; an
  // exception it raises is raised again here. The work must not touch any
  // widget.
  void run(const std::function<void()>& work);
  // Between pieces of work done on the window's thread: the window paints
  // (at most every few hundredths of a second), the box shows when it is time.
  void tick();

  // Whether a command's Busy is alive: the window's events are then running
  // within that command.
  static bool active();
  // Runs call now, or, while a command is busy, once it is done (call must
  // not run inside a command that reads or converts the panes' text: an open
  // from outside the window, a change of the locale's decimal mark).
  static void when_idle(QObject* context, std::function<void()> call);

 private:
  void show_box();
  // The Busy of the command, which holds the box and the clock.
  Busy& command() { return outer_ != nullptr ? *outer_ : *this; }

  Busy* outer_;
  QWidget* owner_;
  QString doing_;
  QElapsedTimer clock_;
  qint64 last_tick_ = 0;
  std::unique_ptr<QProgressDialog> box_;
};

}  // namespace ui
