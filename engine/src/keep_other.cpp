// The conversion that keeps every other byte: the bytes between two stops
// are copied in one piece, and a stop is a divisible directive (its number
// rewritten), a comment (copied whole) or a line end.
#include "engine/keep_other.h"

#include <cstring>

#include "engine/scan_rules.h"

namespace engine {
namespace {

// Appends to a std::string or a byte buffer alike.
void put(std::string& out, const char* p, std::size_t n) { out.append(p, n); }
void put(ByteBuffer& out, const char* p, std::size_t n) { out.append(std::string_view(p, n)); }

}  // namespace

KeptConversion::KeptConversion(Direction direction, const DirectiveSet& set, char mark, NumberStyle style)
    : direction_(direction), set_(set), mark_(mark), style_(style) {
  for (int c = 0; c < 256; ++c) {
    if (set.kind(static_cast<unsigned char>(c)) == DirectiveKind::Divisible) stops_[c] = kDirective;
  }
  // A comment's start and a line end are never directives here.
  stops_[static_cast<unsigned char>('(')] = kParen;
  stops_[static_cast<unsigned char>(';')] = kSemicolon;
  for (const char c : {'\r', '\n', '\0'}) stops_[static_cast<unsigned char>(c)] = kLineEnd;
}

// Converts from p up to the line end (or end) and returns where it stopped.
template <class Out>
const char* KeptConversion::convert(const char* p, const char* end, Out& out) const {
  for (;;) {
    const char* q = p;
    while (q != end && stops_[static_cast<unsigned char>(*q)] == kCopy) ++q;
    put(out, p, static_cast<std::size_t>(q - p));
    if (q == end) return q;
    const std::uint8_t stop = stops_[static_cast<unsigned char>(*q)];
    if (stop == kLineEnd) return q;
    const char* e = q + 1;
    if (stop == kDirective) {
      const std::string_view rest(q, static_cast<std::size_t>(end - q));
      const scan::Run run = scan::kept_number(rest, 0, mark_);
      put(out, q, run.begin);  // the directive and the blanks behind it
      e = q + run.begin;
      if (run.end > run.begin) {
        char printed[kMaxPrintedNumber];
        const std::size_t n =
            scale_number_run(rest.substr(run.begin, run.end - run.begin), direction_, mark_, printed, style_);
        put(out, printed, n);
        e = q + run.end;
      }
      p = e;
      continue;
    }
    // A comment: "(" to the next ")" or the line's end, ";" to the line's end.
    auto in_line = [&](const char* c) { return c != end && stops_[static_cast<unsigned char>(*c)] != kLineEnd; };
    if (stop == kParen) {
      while (in_line(e) && *e != ')') ++e;
      if (in_line(e)) ++e;  // the ")"
    } else {
      while (in_line(e)) ++e;
    }
    put(out, q, static_cast<std::size_t>(e - q));
    p = e;
  }
}

void KeptConversion::line(std::string_view line, std::string& out) const {
  const std::size_t size = out.size();
  try {
    convert(line.data(), line.data() + line.size(), out);
  } catch (...) {
    out.resize(size);
    throw;
  }
}

std::size_t KeptConversion::text(std::string_view text, ByteBuffer& out, std::size_t* lines_read) const {
  const char* p = text.data();
  const char* const end = p + text.size();
  std::size_t read = 0;
  while (p != end && *p != '\0') {
    const std::size_t line_start = out.size();
    ++read;
    if (lines_read != nullptr) *lines_read = read;
    try {
      p = convert(p, end, out);
    } catch (...) {
      out.set_size(line_start);
      throw;
    }
    if (p == end || *p == '\0') break;
    // The line end as it stands: CR LF, CR or LF.
    const std::size_t n = p[0] == '\r' && end - p >= 2 && p[1] == '\n' ? 2 : 1;
    put(out, p, n);
    p += n;
  }
  return read;
}

}  // namespace engine
