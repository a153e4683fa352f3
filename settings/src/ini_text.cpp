#include "ini_text.h"

#include <vector>

#include "engine/codepage.h"

namespace settings::ini {
namespace {

enum class Kind { Blank, Comment, Header, Key, Other };

struct Line {
  std::string_view text;  // the line without its line end
  Kind kind = Kind::Other;
  std::string_view name;      // section name of a header, key name of a key line
  std::size_t value_pos = 0;  // key line: offset of the first byte after "="
};

constexpr std::string_view kBlanks = " \t\v\f";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view trim_left(std::string_view s) {
  const std::size_t first = s.find_first_not_of(kBlanks);
  return first == std::string_view::npos ? std::string_view() : s.substr(first);
}

std::string_view trim(std::string_view s) {
  s = trim_left(s);
  const std::size_t last = s.find_last_not_of(kBlanks);
  return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (engine::cp1251_lower(static_cast<unsigned char>(a[i])) !=
        engine::cp1251_lower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// skip: bytes at the start of the line that belong to no entry (a byte-order
// mark some editors put before the first line).
Line classify(std::string_view text, std::size_t skip) {
  Line line;
  line.text = text;
  const std::string_view body = trim(text.substr(skip));
  if (body.empty()) {
    line.kind = Kind::Blank;
    return line;
  }
  if (body.front() == ';' || body.front() == '#') {
    line.kind = Kind::Comment;
    return line;
  }
  if (body.front() == '[') {
    // As the profile functions do: the name runs to the line's last "]",
    // taken as it stands between the brackets.
    const std::size_t close = body.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      line.kind = Kind::Header;
      line.name = body.substr(1, close - 1);
      return line;
    }
  }
  const std::size_t eq = text.find('=', skip);
  if (eq != std::string_view::npos) {
    const std::string_view name = trim(text.substr(skip, eq - skip));
    if (!name.empty()) {
      line.kind = Kind::Key;
      line.name = name;
      line.value_pos = eq + 1;
      return line;
    }
  }
  line.kind = Kind::Other;
  return line;
}

// Carriage return with line feed, carriage return alone and line feed alone
// each end a line; an empty piece after the last line end is no line.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    std::size_t next;
    if (end == std::string_view::npos) {
      end = text.size();
      next = end;
    } else {
      next = end + 1;
      if (text[end] == '\r' && next < text.size() && text[next] == '\n') ++next;
    }
    const std::string_view piece = text.substr(start, end - start);
    const std::size_t skip = lines.empty() && piece.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    lines.push_back(classify(piece, skip));
    start = next;
  }
  return lines;
}

// The first header named section and the end of its section (the next header
// or the end of the file).
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> find_section(const std::vector<Line>& lines,
                                         std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != Kind::Header || !same_name(lines[i].name, section)) continue;
    std::size_t end = i + 1;
    while (end < lines.size() && lines[end].kind != Kind::Header) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

std::optional<std::size_t> find_key(const std::vector<Line>& lines, const SectionRange& range,
                                    std::string_view key) {
  for (std::size_t i = range.header + 1; i < range.end; ++i) {
    if (lines[i].kind == Kind::Key && same_name(lines[i].name, key)) return i;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key) {
  const std::vector<Line> lines = split_lines(text);
  const auto range = find_section(lines, section);
  if (!range) return std::nullopt;
  const auto at = find_key(lines, *range, key);
  if (!at) return std::nullopt;
  std::string_view value = trim(lines[*at].text.substr(lines[*at].value_pos));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

bool has_section(std::string_view text, std::string_view section) {
  const std::vector<Line> lines = split_lines(text);
  const auto range = find_section(lines, section);
  if (!range) return false;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    if (lines[i].kind == Kind::Key) return true;
  }
  return false;
}

std::string set_value(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::vector<Line> lines = split_lines(text);
  const auto range = find_section(lines, section);

  std::optional<std::size_t> replace;      // key line that gets the new value
  std::optional<std::size_t> insert_after;  // line after which a new key line goes
  if (range) {
    replace = find_key(lines, *range, key);
    if (!replace) {
      insert_after = range->header;
      for (std::size_t i = range->header + 1; i < range->end; ++i) {
        if (lines[i].kind == Kind::Key || lines[i].kind == Kind::Other) insert_after = i;
      }
    }
  }

  std::string out;
  out.reserve(text.size() + section.size() + key.size() + value.size() + 16);
  const auto put_key_line = [&] {
    out.append(key);
    out += '=';
    out.append(value);
    out += "\r\n";
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (replace && *replace == i) {
      // Keep the line's own spelling of the key and its spacing around "=".
      std::size_t keep = line.value_pos;
      while (keep < line.text.size() && kBlanks.find(line.text[keep]) != std::string_view::npos)
        ++keep;
      out.append(line.text.substr(0, keep));
      out.append(value);
    } else {
      out.append(line.text);
    }
    out += "\r\n";
    if (insert_after && *insert_after == i) put_key_line();
  }
  if (!range) {
    out += '[';
    out.append(section);
    out += "]\r\n";
    put_key_line();
  }
  return out;
}

}  // namespace settings::ini
