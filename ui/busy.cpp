#include "busy.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <exception>
#include <memory>
#include <thread>

#include "program.h"

namespace ui {

void run_busy(QWidget* owner, const QString& doing, const std::function<void()>& work) {
  QEventLoop loop;
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work();
    } catch (...) {
      error = std::current_exception();
    }
    // Queued, so it ends the loop even when the work ends before the loop starts.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  std::unique_ptr<QProgressDialog> progress;
  QTimer later;
  later.setSingleShot(true);
  QObject::connect(&later, &QTimer::timeout, [&] {
    // A busy bar: the engine does not say how far it is.
    progress = std::make_unique<QProgressDialog>(doing, QString(), 0, 0, owner);
    progress->setWindowTitle(Title);
    progress->setWindowModality(Qt::WindowModal);
    progress->setMinimumDuration(0);
    progress->show();
  });
  later.start(kProgressAfterMs);
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  worker.join();
  if (error) std::rethrow_exception(error);
}

}  // namespace ui
