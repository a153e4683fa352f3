#include "engine/comments.h"

#include <algorithm>

#include "engine/convert.h"
#include "engine/scan_rules.h"

namespace engine {

std::vector<Span> comment_spans(std::string_view line) {
  std::vector<Span> spans;
  comment_spans(line, spans);
  return spans;
}

void comment_spans(std::string_view line, std::vector<Span>& spans) {
  spans.clear();
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (scan::comment_to_line_end(line[i])) {
      spans.push_back({i, line.size()});
      break;
    }
    if (scan::is_comment_start(line[i])) {
      const std::size_t close = line.find(scan::kCommentClose, i + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close + 1;
      spans.push_back({i, end});
      i = end - 1;
    }
  }
}

std::string without_comments(std::string_view line, const std::vector<Span>& comments) {
  std::string code;
  without_comments(line, comments, code);
  return code;
}

void without_comments(std::string_view line, const std::vector<Span>& comments, std::string& code) {
  code.clear();
  code.reserve(line.size());
  std::size_t from = 0;
  for (const Span& c : comments) {
    code.append(line.substr(from, c.begin - from));
    from = c.end;
  }
  code.append(line.substr(from));
}

bool convert_line_keeping_comments(Direction direction, const DirectiveSet& set, char mark, std::string_view line,
                                   std::string& out, NumberStyle style) {
  const std::vector<Span> comments = comment_spans(line);
  if (comments.empty()) return convert_line(direction, set, mark, line, out, style);
  const std::string code = without_comments(line, comments);
  std::string result;
  convert_line(direction, set, mark, code, result, style);
  // Where each comment goes: the result's tokens are those of the code's
  // directives in order, and the tokens from directive j on are what
  // converting the code from j gives.
  std::vector<std::size_t> at;  // offsets into result, one per comment
  std::size_t removed = 0;
  std::string tail;
  for (const Span& c : comments) {
    const std::size_t code_pos = c.begin - removed;
    removed += c.end - c.begin;
    std::size_t j = code_pos;
    while (j < code.size() && set.kind(static_cast<unsigned char>(code[j])) == DirectiveKind::None) ++j;
    std::size_t offset = result.size();
    if (j < code.size()) {
      tail.clear();
      convert_line(direction, set, mark, std::string_view(code).substr(j), tail, style);
      // The micrometre S rule spaces only a line's first S token, and a
      // micrometre line has no other space: a tail may hold that one space
      // where the whole line, its S token before the tail, has none.
      if (!std::string_view(result).ends_with(tail) && direction == Direction::ToMicrometres) {
        if (const std::size_t space = tail.find(' '); space != std::string::npos) tail.erase(space, 1);
      }
      if (std::string_view(result).ends_with(tail)) offset = result.size() - tail.size();
    }
    at.push_back(at.empty() ? offset : std::max(offset, at.back()));
  }
  std::size_t copied = 0;
  for (std::size_t i = 0; i < comments.size(); ++i) {
    out.append(result, copied, at[i] - copied);
    out.append(line.substr(comments[i].begin, comments[i].end - comments[i].begin));
    copied = at[i];
  }
  out.append(result, copied, std::string::npos);
  return true;
}

bool convert_line_keeping_comments(const Rules& rules, std::string_view line, std::string& out) {
  return convert_line_keeping_comments(rules.direction(), rules.set(), rules.mark(), line, out, rules.style());
}

}  // namespace engine
