// How the conversions write their numbers, beside the letter lists: the
// options of the settings file's section "conversion", which the window's
// runs and umconv --settings read alike. A file without them converts as
// the window always has: the lossy rules, thousandths, the locale's mark.
#pragma once

#include <string_view>

#include "engine/basics.h"
#include "engine/directives.h"
#include "engine/rules.h"
#include "engine/run.h"

namespace settings {

class SettingsStore;

struct ConversionOptions {
  // The decimal mark written: the locale's, or a fixed one.
  enum class Mark { System, Point, Comma };

  bool keep_other = false;  // every byte but the divisible letters' numbers kept
  bool point = false;       // whole millimetre values written with the mark
  int places = 3;           // increments per unit as a power of ten: 1 to 4 (10 to 10000)
  Mark mark = Mark::System;
  bool operator==(const ConversionOptions&) const = default;
};

// The factors the options offer, by places - 1: 10, 100, 1000, 10000.
inline constexpr int kFactors[] = {10, 100, 1000, 10000};

// The options a settings file's text holds, read in one walk. Flags read as
// the file's other flags ("keep_other", "point"); "factor" is 10, 100, 1000
// or 10000 as a number, anything else 1000; "decimal_mark" is "." or ",",
// anything else (absent, "system") the locale's.
ConversionOptions read_conversion_options(std::string_view ini_text);
// The same from the settings file, read now.
ConversionOptions read_conversion_options(const SettingsStore& store);
// Writes the four keys, the file replaced once. Throws SettingsWriteError.
void write_conversion_options(SettingsStore& store, const ConversionOptions& options);

// The mark a run writes with: the options' own, or system_mark.
char mark_of(const ConversionOptions& options, char system_mark);

// A run of the window by these options: its rules and how each piece is
// converted.
struct RunChoice {
  engine::Rules rules;
  engine::PieceConversion conversion;
};
RunChoice run_choice(engine::Direction direction, const engine::DirectiveSet& set, const ConversionOptions& options,
                     char system_mark);

}  // namespace settings
