#include "ini_text.h"

#include <cstring>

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

// Walks the lines of a text one at a time: carriage return with line feed,
// carriage return alone and line feed alone each end a line; an empty piece
// after the last line end is no line. Nothing is kept but the position and
// the next CR and LF, each found with memchr and kept until the walk passes
// it, so that every byte is searched about once.
class LineWalk {
 public:
  explicit LineWalk(std::string_view text) : text_(text) {}
  // The next line, or nothing after the last one.
  std::optional<Line> next() {
    const std::size_t n = text_.size();
    if (start_ >= n) return std::nullopt;
    const char* s = text_.data();
    if (!looked_ || next_cr_ < start_) next_cr_ = find('\r');
    if (!looked_ || next_lf_ < start_) next_lf_ = find('\n');
    looked_ = true;
    const std::size_t end = next_cr_ < next_lf_ ? next_cr_ : next_lf_;
    std::size_t after = end;
    if (end < n) {
      after = end + 1;
      if (s[end] == '\r' && after < n && s[after] == '\n') ++after;
    }
    const std::string_view piece = text_.substr(start_, end - start_);
    const std::size_t skip = start_ == 0 && piece.starts_with(kUtf8Bom) ? kUtf8Bom.size() : 0;
    start_ = after;
    if (piece.empty()) return Line{piece, Kind::Blank, {}, 0};
    return classify(piece, skip);
  }
  // The next line that is not empty: what a reader of headers and keys
  // needs. Runs of line ends are passed over in one go.
  std::optional<Line> next_nonempty() {
    const char* s = text_.data();
    while (start_ < text_.size() && (s[start_] == '\r' || s[start_] == '\n')) ++start_;
    return next();
  }

 private:
  // The first c at or after the position, or the text's size.
  std::size_t find(char c) const {
    const void* hit = std::memchr(text_.data() + start_, c, text_.size() - start_);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data()) : text_.size();
  }

  std::string_view text_;
  std::size_t start_ = 0;
  // Where the next CR and LF are, once looked for; below start_ once passed.
  std::size_t next_cr_ = 0, next_lf_ = 0;
  bool looked_ = false;
};

// A key looked for in the first section of its name, as the walk goes by.
struct Lookup {
  std::string_view section, key;
  enum class State { Before, Inside, Done } state = State::Before;
  std::optional<std::string_view> raw;  // the key line's text after "="

  void see(const Line& line) {
    if (state == State::Done) return;
    if (line.kind == Kind::Header) {
      if (state == State::Inside) state = State::Done;
      else if (same_name(line.name, section)) state = State::Inside;
    } else if (line.kind == Kind::Key && state == State::Inside && same_name(line.name, key)) {
      raw = line.text.substr(line.value_pos);
      state = State::Done;
    }
  }
};

std::string stored_value(std::string_view raw) {
  std::string_view value = trim(raw);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// Where set_value puts its line, found in one walk: the first header of the
// section, the key line to change, or the line after which a new key goes.
struct Placement {
  bool have_section = false;
  std::optional<std::size_t> replace, insert_after;
};

Placement place(std::string_view text, std::string_view section, std::string_view key) {
  Placement p;
  bool inside = false;
  LineWalk walk(text);
  for (std::size_t i = 0; const auto line = walk.next(); ++i) {
    if (line->kind == Kind::Header) {
      if (inside) break;
      if (!p.have_section && same_name(line->name, section)) {
        p.have_section = inside = true;
        p.insert_after = i;
      }
    } else if (inside && line->kind == Kind::Key && same_name(line->name, key)) {
      p.replace = i;
      p.insert_after.reset();
      break;
    } else if (inside && (line->kind == Kind::Key || line->kind == Kind::Other)) {
      p.insert_after = i;
    }
  }
  return p;
}

}  // namespace

std::vector<std::optional<std::string>> find_values(std::string_view text,
                                                    const std::vector<SectionKey>& wanted) {
  std::vector<Lookup> lookups;
  lookups.reserve(wanted.size());
  for (const SectionKey& w : wanted) lookups.push_back({w.section, w.key, Lookup::State::Before, std::nullopt});
  LineWalk walk(text);
  std::size_t open = lookups.size();
  while (open > 0) {
    const auto line = walk.next_nonempty();
    if (!line) break;
    if (line->kind != Kind::Header && line->kind != Kind::Key) continue;
    open = 0;
    for (Lookup& l : lookups) {
      l.see(*line);
      if (l.state != Lookup::State::Done) ++open;
    }
  }
  std::vector<std::optional<std::string>> values;
  values.reserve(lookups.size());
  for (const Lookup& l : lookups) {
    if (l.raw) values.emplace_back(stored_value(*l.raw));
    else values.emplace_back();
  }
  return values;
}

std::optional<std::string> find_value(std::string_view text, std::string_view section,
                                      std::string_view key) {
  return std::move(find_values(text, {{section, key}}).front());
}

bool has_section(std::string_view text, std::string_view section) {
  bool inside = false;
  LineWalk walk(text);
  while (const auto line = walk.next_nonempty()) {
    if (line->kind == Kind::Header) {
      if (inside) return false;
      inside = same_name(line->name, section);
    } else if (inside && line->kind == Kind::Key) {
      return true;
    }
  }
  return false;
}

std::string set_value(std::string_view text, std::string_view section, std::string_view key,
                      std::string_view value) {
  const Placement p = place(text, section, key);
  std::string out;
  out.reserve(text.size() + section.size() + key.size() + value.size() + 16);
  const auto put_key_line = [&] {
    out.append(key);
    out += '=';
    out.append(value);
    out += "\r\n";
  };
  LineWalk walk(text);
  for (std::size_t i = 0; const auto line = walk.next(); ++i) {
    if (p.replace && *p.replace == i) {
      // Keep the line's own spelling of the key and its spacing around "=".
      std::size_t keep = line->value_pos;
      while (keep < line->text.size() && kBlanks.find(line->text[keep]) != std::string_view::npos)
        ++keep;
      out.append(line->text.substr(0, keep));
      out.append(value);
    } else {
      out.append(line->text);
    }
    out += "\r\n";
    if (p.insert_after && *p.insert_after == i) put_key_line();
  }
  if (!p.have_section) {
    out += '[';
    out.append(section);
    out += "]\r\n";
    put_key_line();
  }
  return out;
}

}  // namespace settings::ini
