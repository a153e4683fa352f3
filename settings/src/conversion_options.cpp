/*
 * Turns the four stored conversion texts into a ConversionOptions value and back, and that value
 * into the rules and piece conversion of a run. Missing or unrecognised texts read as the
 * defaults. The system mark stays symbolic in the options and becomes a character only when a run
 * is set up.
 */
#include "settings/conversion_options.h"

#include <string>
#include <vector>

#include "engine/file_io.h"
#include "settings/settings_store.h"

namespace settings {
namespace {

// The stored texts of "decimal_mark".
constexpr std::string_view kSystemMark = "system";

// Any nonzero number is true, "-1" and "$10" included; an empty text or a word such as "yes" is
// false.
bool flag_of(const std::string& text) { return parse_profile_number(text).value_or(0) != 0; }

// The file holds the factor, not the exponent: "100" gives 2, while "50" or an unparsable text,
// whose empty optional equals no factor, gives the default 3.
int places_of(const std::string& text) {
  const auto factor = parse_profile_number(text);
  for (int places = 1; places <= 4; ++places)
    if (factor == kFactors[places - 1]) return places;
  return ConversionOptions{}.places;
}

ConversionOptions::Mark mark_of_text(const std::string& text) {
  if (text == ".") return ConversionOptions::Mark::Point;
  if (text == ",") return ConversionOptions::Mark::Comma;
  return ConversionOptions::Mark::System;
}

}  // namespace

ConversionOptions read_conversion_options(std::string_view ini_text) {
  const std::vector<std::string> v = text_values_in(ini_text,
                                                    {{names::kConversion, names::kKeepOther},
                                                     {names::kConversion, names::kPoint},
                                                     {names::kConversion, names::kFactor},
                                                     {names::kConversion, names::kDecimalMark}},
                                                    "");
  // Filled by position, so the key order above, these indices and the struct's field order must
  // change together.
  return {flag_of(v[0]), flag_of(v[1]), places_of(v[2]), mark_of_text(v[3])};
}

ConversionOptions read_conversion_options(const SettingsStore& store) {
  // Read as the other options are: from the file, each time.
  std::string text;
  // An unreadable file gives the same defaults as one without the keys.
  if (engine::read_whole_file(store.path(), text) != 0) return {};
  return read_conversion_options(text);
}

void write_conversion_options(SettingsStore& store, const ConversionOptions& o) {
  using M = ConversionOptions::Mark;
  const std::string mark = o.mark == M::Point ? "." : o.mark == M::Comma ? "," : std::string(kSystemMark);
  // places must be 1 to 4, as it indexes kFactors directly; 2 is stored as "100".
  store.WriteTexts(names::kConversion, {{names::kKeepOther, o.keep_other ? "1" : "0"},
                                        {names::kPoint, o.point ? "1" : "0"},
                                        {names::kFactor, std::to_string(kFactors[o.places - 1])},
                                        {names::kDecimalMark, mark}});
}

char mark_of(const ConversionOptions& o, char system_mark) {
  switch (o.mark) {
    case ConversionOptions::Mark::Point:
      return '.';
    case ConversionOptions::Mark::Comma:
      return ',';
    case ConversionOptions::Mark::System:
      break;
  }
  return system_mark;
}

RunChoice run_choice(engine::Direction direction, const engine::DirectiveSet& set, const ConversionOptions& o,
                     char system_mark) {
  engine::PieceConversion conversion;
  conversion.keep_other = o.keep_other;
  return {engine::Rules(direction, set, mark_of(o, system_mark), engine::NumberStyle{o.places, o.point}),
          conversion};
}

}  // namespace settings
