#include <cmath>
#include <cstdio>

#include "engine/toolpath.h"

namespace engine::path {

std::string mm_text(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.6f", v);
  std::string s = buffer;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace engine::path
