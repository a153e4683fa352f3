// A few threads that wait for written files to reach the disk while the run
// goes on: each job's sync (AtomicFileWriter::sync) runs on one of them, in
// the order the jobs came. Threads are started as jobs come, up to their
// number, and never take the signals. With none (or none that can start),
// a job is synced in the caller when it is waited for, so that the files of
// a run still reach the disk side by side.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/file_io.h"

namespace umconv {

struct SyncJob {
  engine::AtomicFileWriter* file = nullptr;
  int error = 0;  // of the sync, once done
  bool done = false;
};

class SyncPool {
 public:
  explicit SyncPool(unsigned threads) : most_(threads) {}
  ~SyncPool();  // the jobs handed in are synced first
  SyncPool(const SyncPool&) = delete;
  SyncPool& operator=(const SyncPool&) = delete;

  // The job's file is not touched by the caller until the job is done.
  void add(SyncJob& job);
  bool done(const SyncJob& job);
  void wait(SyncJob& job);

 private:
  void start_one();
  void work_loop();
  // Syncs the jobs in the queue up to job, on the caller's thread.
  void sync_here(SyncJob& job);

  const unsigned most_;
  bool more_ = true;
  std::vector<std::thread> threads_;  // started and joined by the caller only
  std::mutex mutex_;                  // guards what follows
  std::condition_variable queued_, finished_;
  std::deque<SyncJob*> queue_;
  bool closing_ = false;
};

}  // namespace umconv
