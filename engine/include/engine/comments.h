// Comments kept through a conversion: text in parentheses ("(" to the next
// ")", or to the line's end when unclosed) and text after ";" is copied to
// the result line as it stands, where it stood among the tokens, and its
// letters are not read as directives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/basics.h"
#include "engine/directives.h"
#include "engine/number_text.h"
#include "engine/rules.h"

namespace engine {

struct Span {
  std::size_t begin, end;  // [begin, end)
};

// The comments of a line, in order; the second form puts them in spans,
// whose room is used again.
std::vector<Span> comment_spans(std::string_view line);
void comment_spans(std::string_view line, std::vector<Span>& spans);

// The line without its comments: what the converters read; the second form
// puts it in code, whose room is used again.
std::string without_comments(std::string_view line, const std::vector<Span>& comments);
void without_comments(std::string_view line, const std::vector<Span>& comments, std::string& code);

// convert_line on the line without its comments, with each comment put back
// in front of the token of the first directive that followed it (at the end
// when none did, or when that token cannot be found in the result). Returns whether a line is appended: as convert_line does,
// and also whenever the line holds a comment. Errors as convert_line.
bool convert_line_keeping_comments(Direction direction, const DirectiveSet& set, char mark, std::string_view line,
                                   std::string& out, NumberStyle style = {});
// The same by a run's rules.
bool convert_line_keeping_comments(const Rules& rules, std::string_view line, std::string& out);

}  // namespace engine
