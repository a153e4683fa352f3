// The last word of a many-file run (--in-place, --output-dir) that stops
// early: which FILEs were converted and which were left as they were, as
// "umconv: converted: a.nc; not converted: b.nc, c.nc" or, with
// --report=json, as {"kind":"error","message":"not every file was converted",
// "converted":[...],"not converted":[...]}. Written without allocating, so
// that a signal handler may write it too.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace umconv {

class ConvertedList {
 public:
  ConvertedList(const std::vector<std::string>& files, bool json);
  // The line when the first `converted` files were converted and the others
  // not. Async-signal-safe.
  void write(int fd, std::size_t converted) const noexcept;

 private:
  // The names as they are shown, one after the other with separators;
  // begin_[k] and end_[k] bound the k-th.
  std::string joined_;
  std::vector<std::size_t> begin_, end_;
  bool json_;
};

}  // namespace umconv
