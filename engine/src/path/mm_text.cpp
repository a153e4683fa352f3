#include <charconv>

#include "engine/toolpath.h"

namespace engine::path {

std::string mm_text(double v) {
  // std::to_chars, not the C library's printing, which would take the
  // locale's decimal mark in a program that set one (the window).
  char buffer[400];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6).ptr;
  std::string s(buffer, end);
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

std::string ratio_text(double r) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, r, std::chars_format::general, 6).ptr;
  return std::string(buffer, end);
}

}  // namespace engine::path
