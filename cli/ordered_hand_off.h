// Items finished in any order by several threads, taken by one thread in
// the order they were numbered (from 0).
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace umconv {

template <class T>
class OrderedHandOff {
 public:
  void put(long long number, T&& item) {
    std::lock_guard lock(mutex_);
    items_.emplace(number, std::move(item));
    if (number == next_) ready_.notify_one();
  }
  // No more items than count will come.
  void close(long long count) {
    std::lock_guard lock(mutex_);
    count_ = count;
    ready_.notify_one();
  }
  // Nothing more is taken.
  void stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    ready_.notify_one();
  }
  // The next item in order; none once the last has been taken or after
  // stop().
  std::optional<T> take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return stopped_ || items_.count(next_) != 0 || (count_ && next_ >= *count_); });
    const auto it = items_.find(next_);
    if (stopped_ || it == items_.end()) return std::nullopt;
    T item = std::move(it->second);
    items_.erase(it);
    ++next_;
    return item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::map<long long, T> items_;
  long long next_ = 0;
  std::optional<long long> count_;
  bool stopped_ = false;
};

}  // namespace umconv
