/*
 * Runs file syncs from one first-in, first-out queue, which worker threads share under the mutex.
 * The caller adds a job and later waits on it; with no thread running, that wait drains the queue
 * itself.
 */
#include "sync_pool.h"

#include <system_error>

#include "cleanup.h"

namespace umconv {

SyncPool::~SyncPool() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  queued_.notify_all();
  for (std::thread& t : threads_) t.join();
  // Workers return only once the queue is empty, so jobs remain here only when no thread was ever
  // started.
  if (!queue_.empty()) sync_here(*queue_.back());
}

void SyncPool::add(SyncJob& job) {
  job.done = false;
  job.error = 0;
  if (threads_.size() < most_ && more_) start_one();
  std::lock_guard lock(mutex_);
  queue_.push_back(&job);
  queued_.notify_one();
}

bool SyncPool::done(const SyncJob& job) {
  std::lock_guard lock(mutex_);
  return job.done;
}

void SyncPool::wait(SyncJob& job) {
  // No lock is needed: without threads only the caller touches the queue.
  if (threads_.empty()) return sync_here(job);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [&] { return job.done; });
}

void SyncPool::sync_here(SyncJob& job) {
  while (!job.done && !queue_.empty()) {
    SyncJob* next = queue_.front();
    queue_.pop_front();
    next->error = next->file->sync();
    next->done = true;
  }
}

void SyncPool::start_one() {
  try {
    threads_.push_back(cleanup::start_thread([this] { work_loop(); }));
  } catch (const std::system_error&) {
    more_ = false;  // the jobs go to the threads there are, or are synced here
  }
}

void SyncPool::work_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [&] { return !queue_.empty() || closing_; });
    if (queue_.empty()) return;
    SyncJob* job = queue_.front();
    queue_.pop_front();
    // Unlocked during the slow sync, so that add, done and the other workers are not held up.
    lock.unlock();
    const int error = job->file->sync();
    lock.lock();
    job->error = error;
    job->done = true;
    finished_.notify_all();
  }
}

}  // namespace umconv
