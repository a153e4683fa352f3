// The run's threads: its own thread asks the source for pieces and hands
// the results to the sink in order; the workers load, convert and prepare
// the pieces between.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>

#include "engine/run.h"

namespace engine {
namespace {

// A piece on its way through the run.
struct Job {
  Piece piece;
  bool done = false;
};

// A piece handed back for the next one: its buffers keep their room.
void reuse(Piece& p) {
  ByteBuffer bytes = std::move(p.bytes), output = std::move(p.output);
  std::vector<std::size_t> cut = std::move(p.cut_lines);
  std::vector<Finding> findings = std::move(p.findings);
  p = Piece{};  // the prepared form too, which the sink has taken
  bytes.clear();
  output.clear();
  cut.clear();
  findings.clear();
  p.bytes = std::move(bytes);
  p.output = std::move(output);
  p.cut_lines = std::move(cut);
  p.findings = std::move(findings);
}

// What a worker does with a piece; whatever it raises is the piece's error.
void work_on(const Rules& rules, const RunOptions& options, ResultSink& sink, Piece& piece) {
  try {
    if (piece.load) piece.load(piece);
    if (piece.read_error.empty()) convert_piece(rules, options.conversion, piece);
    sink.prepare(piece);
  } catch (...) {
    if (!piece.error) piece.error = std::current_exception();
  }
}

// The workers, started one for each piece handed in up to their number,
// so that a short text starts no more threads than it has pieces. Stopped
// and joined when it goes.
class Workers {
 public:
  Workers(const Rules& rules, const RunOptions& options, ResultSink& sink)
      : rules_(rules), options_(options), sink_(sink) {}
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    queued_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Twice as many pieces as workers may be in flight.
  std::size_t room() const { return threads_.empty() ? 1 : 2 * threads_.size(); }

  void add(Job& job) {
    if (!job.piece.here && threads_.size() < options_.workers && more_) start_one();
    if (threads_.empty() || job.piece.here) {
      // No worker runs, or none is worth waking: the run's thread converts.
      work_on(rules_, options_, sink_, job.piece);
      job.done = true;
      return;
    }
    std::lock_guard lock(mutex_);
    queue_.push_back(&job);
    queued_.notify_one();
  }

  // Waits until the job is done, calling while_waiting meanwhile.
  void wait(Job& job) {
    constexpr std::chrono::milliseconds kTick(20);
    std::unique_lock lock(mutex_);
    while (!job.done) {
      if (finished_.wait_for(lock, kTick) == std::cv_status::timeout && options_.while_waiting) {
        lock.unlock();
        options_.while_waiting();
        lock.lock();
      }
    }
  }

  // The pieces not started are not converted any more.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }

 private:
  void start_one() {
    try {
      auto loop = [this] { work_loop(); };
      threads_.push_back(options_.start_thread ? options_.start_thread(loop) : std::thread(loop));
    } catch (const std::system_error&) {
      more_ = false;  // the run goes on with the workers it has
    }
  }

  void work_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      queued_.wait(lock, [&] { return !queue_.empty() || closing_; });
      if (queue_.empty()) return;
      Job* job = queue_.front();
      queue_.pop_front();
      const bool convert = !stopped_;
      lock.unlock();
      if (convert) work_on(rules_, options_, sink_, job->piece);
      lock.lock();
      job->done = true;
      finished_.notify_all();
    }
  }

  const Rules& rules_;
  const RunOptions& options_;
  ResultSink& sink_;
  std::vector<std::thread> threads_;  // started and joined by the run's thread only
  bool more_ = true;
  std::mutex mutex_;  // guards what follows
  std::condition_variable queued_, finished_;
  std::deque<Job*> queue_;
  bool stopped_ = false, closing_ = false;
};

// No worker: each piece converted and taken in turn.
void run_here(const Rules& rules, PieceSource& source, ResultSink& sink, const RunOptions& options) {
  Piece piece;
  while (source.next(piece)) {
    work_on(rules, options, sink, piece);
    if (!sink.take(piece)) return;
    reuse(piece);
  }
}

}  // namespace

void run(const Rules& rules, PieceSource& source, ResultSink& sink, const RunOptions& options) {
  if (options.workers == 0) return run_here(rules, source, sink, options);
  std::deque<std::unique_ptr<Job>> in_flight;  // in input order
  std::vector<std::unique_ptr<Job>> spare;
  Workers workers(rules, options, sink);
  struct StopOnLeave {
    Workers& w;
    ~StopOnLeave() { w.stop(); }
  } stop_on_leave{workers};
  bool more = true;
  for (;;) {
    while (more && in_flight.size() < workers.room()) {
      std::unique_ptr<Job> job = spare.empty() ? std::make_unique<Job>() : std::move(spare.back());
      if (!spare.empty()) spare.pop_back();
      if (!source.next(job->piece)) {
        more = false;
        break;
      }
      in_flight.push_back(std::move(job));
      workers.add(*in_flight.back());
    }
    if (in_flight.empty()) return;
    Job& oldest = *in_flight.front();
    workers.wait(oldest);
    if (!sink.take(oldest.piece)) return;
    std::unique_ptr<Job> taken = std::move(in_flight.front());
    in_flight.pop_front();
    reuse(taken->piece);
    taken->done = false;
    spare.push_back(std::move(taken));
  }
}

}  // namespace engine
