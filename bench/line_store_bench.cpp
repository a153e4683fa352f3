// The large pane's text store on a program file: taking the file's text,
// the edits a keystroke makes at the end and at the start, finding the last
// line, and the text out as the work file gets it, with the peak memory.
//   line_store_bench PROGRAM_FILE
// Prints: lines, file MB, assign s, insert at end us, insert at start us,
// erase at start us, last line us, text out s, peak MB, peak / file.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/file_io.h"
#include "store/line_store.h"

namespace {

// As bench/timing.h has them, without the Qt that the window benchmarks need.
using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Median microseconds of 101 runs.
double median_us(const std::function<void()>& action) {
  std::vector<double> us;
  for (int i = 0; i < 101; ++i) {
    const auto start = Clock::now();
    action();
    us.push_back(seconds_since(start) * 1e6);
  }
  std::nth_element(us.begin(), us.begin() + 50, us.end());
  return us[50];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: line_store_bench PROGRAM_FILE\n");
    return 2;
  }
  std::string program;
  if (engine::read_whole_file(argv[1], program) != 0) return 1;
  const double file_mb = program.size() / 1048576.0;
  store::LineStore store;
  auto start = Clock::now();
  store.assign(program);
  const double assign = seconds_since(start);
  program = std::string();
  const double at_end = median_us([&store] { store.insert(store.size(), "a"); });
  const double at_start = median_us([&store] { store.insert(0, "a"); });
  const double erase = median_us([&store] { store.erase(0, 1); });
  volatile std::size_t sink = 0;
  const double last = median_us([&store, &sink] { sink = sink + store.line(store.line_count() - 2).size(); });
  start = Clock::now();
  std::size_t out = 0;
  store.line_text_pieces([&out](std::string_view piece) { out += piece.size(); });
  const double text_out = seconds_since(start);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double peak = usage.ru_maxrss / 1024.0;
  std::printf("%zu %.1f %.3f %.1f %.1f %.1f %.1f %.3f %.0f %.2f\n", store.line_count(), file_mb, assign, at_end,
              at_start, erase, last, text_out, peak, peak / file_mb);
  return out == 0 && store.size() != 0;
}
