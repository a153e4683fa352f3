// A command's long work (reading a large program, converting it, putting it
// into a pane) with the window still painting. The user's keys and clicks
// wait until the command is done, as they would if the window did not paint
// meanwhile; past about half a second a progress box says what the window is
// doing, until the command's Busy goes. A Busy made while another is alive
// (a run's work-file write) is part of that one: its box, its clock.
// Work that can end early (a conversion run) offers "Остановить" in the box
// while it goes on; pressing it, Escape or closing the box asks it to stop.
#pragma once

#include <QElapsedTimer>
#include <QString>

#include <exception>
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

  // Whether the user has asked to stop the work that a StopAllowed covers.
  bool stop_asked() { return command().stop_asked_; }

 private:
  friend class StopAllowed;
  void allow_stop(bool allowed);
  void stop_pressed();
  void show_stop_button();
  // The box takes the user's keys and clicks: it shows "Остановить" and
  // is modal, so the window itself still takes none.
  bool box_takes_input() const;
  void show_box();
  // The Busy of the command, which holds the box and the clock.
  Busy& command() { return outer_ != nullptr ? *outer_ : *this; }

  Busy* outer_;
  QWidget* owner_;
  QString doing_;
  QElapsedTimer clock_;
  qint64 last_tick_ = 0;
  std::unique_ptr<QProgressDialog> box_;
  bool stop_allowed_ = false;
  bool stop_asked_ = false;
};

// While alive, the command's box offers "Остановить" (from the moment it
// shows, or at once when it shows already), and the work checks
// Busy::stop_asked() between its pieces. When it goes, the button goes too,
// so that what follows (a run's hand-off) runs to its end.
class StopAllowed {
 public:
  explicit StopAllowed(Busy& busy);
  ~StopAllowed();
  StopAllowed(const StopAllowed&) = delete;
  StopAllowed& operator=(const StopAllowed&) = delete;

 private:
  Busy& busy_;
};

// Raised by a command's work that the user stopped: the command ends there,
// what it did so far stays, and the window shows notice in a warning box
// instead of an error.
class Stopped : public std::exception {
 public:
  explicit Stopped(QString notice) : notice_(std::move(notice)) {}
  const QString& notice() const { return notice_; }
  const char* what() const noexcept override { return "Stopped by the user"; }

 private:
  QString notice_;
};

}  // namespace ui
