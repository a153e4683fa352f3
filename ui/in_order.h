// Pieces of a long job done by a few worker threads and taken back on the
// window's thread in the order they were handed in, the window painting
// while it waits. The work must not touch any widget.
#pragma once

#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>

#include "busy.h"

namespace ui {

template <class Result>
class InOrder {
 public:
  // A few workers: the window's thread reads and writes, they convert, so
  // that the job keeps pace without taking the whole machine.
  InOrder() { pool_.setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4)); }
  // Pieces not started are dropped; the pool waits for the others as it goes.
  ~InOrder() { pool_.clear(); }
  InOrder(const InOrder&) = delete;
  InOrder& operator=(const InOrder&) = delete;

  // Whether another piece may be handed in: twice the workers are in hand at most.
  bool room() const { return pending_.size() < 2 * static_cast<std::size_t>(pool_.maxThreadCount()); }
  bool empty() const { return pending_.empty(); }

  // work is a callable giving a Result; it runs on a worker.
  template <class Work>
  void start(Work&& work) {
    auto promise = std::make_shared<std::promise<Result>>();
    pending_.push_back(promise->get_future());
    pool_.start([promise, work = std::forward<Work>(work)]() mutable {
      try {
        promise->set_value(work());
      } catch (...) {
        promise->set_exception(std::current_exception());
      }
    });
  }

  // The oldest piece's result, busy ticking until it is done; its
  // exception, if it raised one.
  Result take(Busy& busy) {
    constexpr std::chrono::milliseconds kPaintEvery(20);
    while (pending_.front().wait_for(kPaintEvery) != std::future_status::ready) busy.tick();
    std::future<Result> done = std::move(pending_.front());
    pending_.pop_front();
    return done.get();
  }

 private:
  QThreadPool pool_;
  std::deque<std::future<Result>> pending_;
};

}  // namespace ui
