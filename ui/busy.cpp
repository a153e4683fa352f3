#include "busy.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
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
  if (outer_ != nullptr) return;
  outermost = nullptr;
  if (!box_) return;
  box_.reset();
  // Where the platform gives the activation back to no window when a modal
  // box goes, the window would stay without its focus: the keys the user
  // types next would go nowhere.
  if (owner_ != nullptr && QApplication::activeWindow() == nullptr) owner_->window()->activateWindow();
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
  // The box stays until the work has stopped (Qt's own cancel would hide it
  // at once), saying that it is stopping.
  QObject::disconnect(box_.get(), SIGNAL(canceled()), box_.get(), SLOT(cancel()));
  QObject::connect(box_.get(), &QProgressDialog::canceled, [this] { stop_pressed(); });
  show_stop_button();
  box_->show();
}

// The box's "Остановить" while stopping is allowed; none otherwise.
void Busy::show_stop_button() {
  box_->setCancelButton(stop_allowed_ ? new QPushButton(QStringLiteral("Остановить")) : nullptr);
}

void Busy::stop_pressed() {
  if (!stop_allowed_ || stop_asked_) return;
  stop_asked_ = true;
  box_->setLabelText(QStringLiteral("Остановка..."));
  // Disabled, not taken away: this runs within the button's own click.
  if (auto* button = box_->findChild<QPushButton*>()) button->setEnabled(false);
}

void Busy::allow_stop(bool allowed) {
  if (outer_ != nullptr) return outer_->allow_stop(allowed);
  stop_allowed_ = allowed;
  stop_asked_ = false;
  if (!box_) return;
  box_->setLabelText(doing_);
  show_stop_button();
}

bool Busy::box_takes_input() const { return box_ && box_->isVisible() && stop_allowed_ && !stop_asked_; }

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
  QCoreApplication::processEvents(box_takes_input() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
}

StopAllowed::StopAllowed(Busy& busy) : busy_(busy) { busy_.allow_stop(true); }

StopAllowed::~StopAllowed() { busy_.allow_stop(false); }

}  // namespace ui
