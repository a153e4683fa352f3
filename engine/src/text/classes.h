// The class of every byte for one conversion: the byte rules of scan_rules.h
// and the directive set, looked up once per byte by every tier of the
// whole-text conversion. Shared by all CPU levels.
#pragma once

#include <cstdint>

#include "engine/basics.h"
#include "engine/directives.h"

namespace engine::text {

enum : std::uint8_t {
  kDigit = 1,
  kMinus = 2,
  kPoint = 4,  // "." "," or the mark: in a micrometre number; between digits, in a copied run
  kBlank = 8,
  kDiv = 16,
  kNonDiv = 32,
  kSep = 64,
  kLineEnd = 128,  // CR, LF, NUL, and the start of a comment: where the walk of a line stops
  kCopy = kDigit | kMinus | kBlank,
  kRun = kDigit | kMinus | kPoint,  // what a micrometre number run takes
};

// What a number starts with: to millimetres a "-" or a digit, to
// micrometres also a point.
constexpr std::uint8_t number_start(Direction d) {
  return d == Direction::ToMicrometres ? kRun : kDigit | kMinus;
}

// The class of every byte for one direction, set and mark, and each
// directive as the result line has it.
struct ByteClasses {
  std::uint8_t of[256];
  char shown[256];
};

// Builds the classes; false when the set or the mark is outside what the
// whole-text walk covers: a byte the scans take that is also a directive,
// a mark that has another meaning in a number, ends a line or starts a
// comment, or (to micrometres) one that the upper-casing would change.
bool build_classes(Direction d, const DirectiveSet& set, char mark, ByteClasses& classes);

}  // namespace engine::text
