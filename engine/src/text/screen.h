// A quick look at the lines of a text before the report and the round trip
// read them: the lines of the common shape surely have no finding, so only
// the others need the reading (report.h).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/byte_buffer.h"
#include "engine/look.h"
#include "engine/rules.h"

namespace engine::text {

// A line the look cannot clear.
struct UnclearLine {
  std::size_t number;      // from 1 within the text
  std::string_view bytes;  // the line without its line end, not cut
};

// convert_with into out with the quick look in the same pass: each line
// of text read (the lines LineSplitter gives, up to the one that fails if
// one does) that may have a finding of the report or of the round trip is
// appended to unclear, in order, and the whole values written without a
// point (LineReading::whole_values) of the others are added to whole. The
// short-line kernel's build with the look reads each line by the rules of
// look_rules.h; a line it leaves to the walk is not clear.
// rules.classes() must not be null.
std::size_t convert_and_look(const Rules& rules, std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                             std::vector<std::size_t>* cut_lines, std::vector<UnclearLine>& unclear,
                             WholeValues& whole);

}  // namespace engine::text
