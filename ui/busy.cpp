/*
 * Keeps the window painting during long work, either by waiting in an event loop while a worker
 * thread runs, or by handling events between pieces of work on the window's own thread. The first
 * Busy alive is kept in outermost, and those made meanwhile pass the box and the painting on to it
 * through outer_. Both ways measure the delay before the box on that first Busy's clock.
 */
#include "busy.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <thread>

#include "program.h"

namespace ui {
namespace {

Busy* outermost = nullptr;  // the command's Busy on the window's thread

}  // namespace

Busy::Busy(QWidget* owner, QString doing) : outer_(outermost), owner_(owner), doing_(std::move(doing)) {
  if (outer_ == nullptr) outermost = this;
  clock_.start();
}

Busy::~Busy() {
  if (outer_ == nullptr) outermost = nullptr;
}

bool Busy::active() { return outermost != nullptr; }

void Busy::when_idle(QObject* context, std::function<void()> call) {
  if (!active()) {
    call();
    return;
  }
  constexpr int kRetryMs = 50;
  // Looks again every 50 ms; the call is dropped if context is destroyed first.
  QTimer::singleShot(kRetryMs, context, [context, call = std::move(call)]() mutable { when_idle(context, std::move(call)); });
}

void Busy::show_box() {
  if (outer_ != nullptr) return outer_->show_box();
  if (box_) return;
  // A busy bar: the engine does not say how far it is.
  box_ = std::make_unique<QProgressDialog>(doing_, QString(), 0, 0, owner_);
  box_->setWindowTitle(Title);
  box_->setWindowModality(Qt::WindowModal);
  box_->setMinimumDuration(0);
  box_->show();
}

void Busy::run(const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      // An exception leaving the thread function would end the program, so it is kept for the
      // caller.
      error = std::current_exception();
    }
    // Queued, so it ends the loop even when the work ends before the loop starts.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  QTimer due;
  due.setSingleShot(true);
  QObject::connect(&due, &QTimer::timeout, [this] { show_box(); });
  // Time already spent counts: a command 200 ms old shows the box after 300 ms more.
  due.start(static_cast<int>(std::max<qint64>(0, kProgressAfterMs - command().clock_.elapsed())));
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (error) std::rethrow_exception(error);
}

void Busy::tick() {
  if (outer_ != nullptr) return outer_->tick();
  constexpr qint64 kPaintEveryMs = 40;
  if (clock_.elapsed() - last_tick_ < kPaintEveryMs) return;
  last_tick_ = clock_.elapsed();
  if (last_tick_ >= kProgressAfterMs) show_box();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace ui
