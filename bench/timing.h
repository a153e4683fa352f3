// Timing helpers the window and pane benchmarks share.
#pragma once

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The median of nine runs of action, each timed until the events it caused
// have been handled (so a key is timed until painted); reset, when given,
// runs before each, untimed.
inline double median_ms(const std::function<void()>& action, const std::function<void()>& reset = {}) {
  std::vector<double> ms;
  for (int i = 0; i < 9; ++i) {
    if (reset) {
      reset();
      QApplication::processEvents();
    }
    const auto start = Clock::now();
    action();
    QApplication::processEvents();
    ms.push_back(seconds_since(start) * 1000);
  }
  std::nth_element(ms.begin(), ms.begin() + 4, ms.end());
  return ms[4];
}

}  // namespace bench
