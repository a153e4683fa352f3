// A quick look at the lines of a text before the report and the round trip
// read them: the lines of the common shape surely have no finding, so only
// the others need the reading (report.h).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/rules.h"

namespace engine::text {

// A line the look cannot clear.
struct UnclearLine {
  std::size_t number;      // from 1 within the text
  std::string_view bytes;  // the line without its line end, not cut
};

// Appends to out, in order, each of the first `lines` lines of text that
// may have a finding of the report (or, with check, also of the round trip).
// The lines are those LineSplitter gives. rules.classes() must not be null.
void unclear_lines(const Rules& rules, bool check, std::string_view text, std::size_t lines,
                   std::vector<UnclearLine>& out);

}  // namespace engine::text
