// A line of a program as a controller takes it apart: the words (a letter
// and a number) outside comments, or why the line cannot be followed. The
// byte rules are the converters' (scan_rules.h): comments as comment_spans
// finds them, a number as the conversion that keeps every other byte reads
// one (blanks inside it, "+" as its sign, either point), a letter right
// after a letter as part of a word.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/toolpath.h"

namespace engine::path {

// A number as written: its value in the units of its letter, and whether
// it had a point.
struct Number {
  double value = 0;
  bool point = false;
};

struct Words {
  Number axis[kAxes];
  std::uint8_t axes = 0;  // bit per axis written
  Number offset[3];       // I J K
  std::uint8_t offsets = 0;
  Number radius;
  bool has_radius = false;
  std::uint16_t g[8];  // G codes x10 (G43.4 is 434), in order
  int gs = 0;
  bool call = false;  // M98 M99 M198 M97
  bool ok = true;     // else why and text
  Unfollowed why{};
  std::string_view text;
};

// Reads line (without its end) into words. The bytes after the line up to
// readable (the end of the text it is part of) may be looked at, never taken.
void read_words(std::string_view line, Words& w, const char* readable = nullptr);

}  // namespace engine::path
