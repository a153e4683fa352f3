// The whole-text conversion: both converters over a whole text in one pass.
// Short lines go through the short-line kernel of the CPU's level
// (dispatch.cpp), the text's last bytes through it too in a padded block;
// the lines it leaves go through the walk (walk.h); a line past the line
// read limit, one with text behind a comment, and one the walk finds an
// error in go to convert_line, the reference, which tells the error again
// or finds none where the cut or the comment's joining takes it away. It
// covers directive sets in which no character a scan takes (the digits,
// "-", the blank and the points) is a directive; convert_text_general, line
// by line through convert_line, takes the others and is the reference the
// whole-text conversion is compared with.
#include "text/kernel_prelude.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/convert.h"
#include "engine/line_text.h"
#include "text/out.h"

namespace engine::text::whole {

#include "text/simd.h"
#include "text/numbers.h"
#include "text/walk.h"

// The quick look of screen.h done in the same pass, by the kernel's build
// with the look (look_rules.h).
struct RunLook {
  KernelLook kernel;
  LookLines lines = nullptr;
};

// S: the number style, the window's compiled in or any read at run time
// (WindowStyle, RunStyle in kernel_api.h).
template <Direction D, class S>
class TextRun {
  static constexpr bool kToUm = D == Direction::ToMicrometres;

 public:
  TextRun(const ByteClasses& classes, const DirectiveSet& set, char mark, NumberStyle style, std::string_view text,
          ByteBuffer& out, RunLook* look = nullptr)
      : text_{classes.of, classes.shown, mark, text.data() + text.size(), scaled::run_style(style)},
        set_(set),
        begin_(text.data()),
        out_(out),
        walk_(text_, out_),
        kernel_(kernel_for(mark)),
        look_(look) {
    if (look_ == nullptr) return;
    const KernelEntry& k = current_kernel();
    look_->lines = kToUm ? k.look_um.of<S>() : k.look_mm.of<S>();
  }

  // Converts every line of the text and returns the number of result lines
  // written; lines_read and cut_lines as convert_text has them. On an error
  // the output ends where the failing line's result would have begun.
  std::size_t all(std::size_t* lines_read, std::vector<std::size_t>* cut_lines) {
    const char* const end = text_.end;
    const char* p = begin_;
    char* o = out_.start();
    char* room = out_.room();
    std::size_t written = 0, read = 0;
    while (p != end && *p != '\0') {
      const Compact run = compact_lines(p, o, room, read);
      p = run.p;
      o = run.o;
      read += run.read;
      written += run.written;
      if (p == end || *p == '\0') break;
      if (kernel_ != nullptr && room - o < static_cast<std::ptrdiff_t>(kCompactRoom)) {
        o = out_.grow(o, kCompactRoom);
        room = out_.room();
        continue;
      }
      ++read;
      const char* const line = p;
      p = one_line(p, o, room, written, read, lines_read, cut_lines);
      if (look_ != nullptr) look_at(line, p, read);
      if (p == end || *p == '\0') break;
      p += scan::line_end_length(p, end);
    }
    out_.done(o);
    if (lines_read != nullptr) *lines_read = read;
    return written;
  }

 private:
  // The kernel of the CPU's level for this direction; none where its masks
  // do not know the mark as a point (to micrometres the masks know "," and ".").
  static CompactLines kernel_for(char mark) {
    if (kToUm && mark != ',' && mark != '.') return nullptr;
    const KernelEntry& k = current_kernel();
    return kToUm ? k.to_um.of<S>() : k.to_mm.of<S>();
  }

  // The compact lines from p: in the text while the kernel's reads stay
  // inside it, then the text's last bytes in a block padded with NULs, which
  // end the text there as its end does.
  // With the look, its lines are numbered on from read.
  Compact compact_lines(const char* p, char* o, char* room, std::size_t read) {
    if (kernel_ == nullptr) return {p, o, 0, 0};
    const auto kernel = [&](const KernelText& t, const char* from) {
      if (look_ == nullptr) return kernel_(t, from, o, room);
      look_->kernel.line = read;
      return look_->lines(t, from, o, room, look_->kernel);
    };
    if (text_.end - p >= kCompactText) return kernel(text_, p);
    thread_local char tail[2 * kCompactText];
    const auto n = static_cast<std::size_t>(text_.end - p);
    std::memcpy(tail, p, n);
    std::memset(tail + n, 0, sizeof tail - n);
    KernelText padded = text_;
    padded.end = tail + sizeof tail;
    const std::size_t looked = look_ != nullptr ? look_->kernel.unclear->size() : 0;
    Compact run = kernel(padded, tail);
    run.p = p + (run.p - tail);
    if (look_ != nullptr) {
      // The lines the look kept are of the text, not of the block.
      for (std::size_t i = looked; i < look_->kernel.unclear->size(); ++i) {
        UnclearLine& u = (*look_->kernel.unclear)[i];
        u.bytes = std::string_view(p + (u.bytes.data() - tail), u.bytes.size());
      }
    }
    return run;
  }

  // The look at the line [line, end) the walk took, its number `number`.
  // Where the kernel converts, it left the line, which is then not clear
  // (look_rules.h). Where it does not (to micrometres with a mark other
  // than "," and "."), the kernel's build with the look reads the line for
  // the look alone: a copy with a line end and then NULs, so that it reads
  // no further, its result thrown away. A byte its masks do not take (such
  // a mark) is a token of no list to it, which leaves the line unclear.
  void look_at(const char* line, const char* end, std::size_t number) {
    std::vector<UnclearLine>& unclear = *look_->kernel.unclear;
    const std::string_view bytes(line, static_cast<std::size_t>(end - line));
    if (kernel_ != nullptr || bytes.size() >= 64) return unclear.push_back({number, bytes});
    thread_local char copy[2 * kCompactText];
    thread_local char result[kCompactRoom + kTokenRoom];
    std::memcpy(copy, line, bytes.size());
    copy[bytes.size()] = '\n';
    std::memset(copy + bytes.size() + 1, 0, sizeof copy - bytes.size() - 1);
    KernelText t = text_;
    t.end = copy + sizeof copy;
    look_->kernel.line = number - 1;
    const std::size_t before = unclear.size();
    if (look_->lines(t, copy, result, result + kCompactRoom, look_->kernel).read == 0) {
      unclear.push_back({number, bytes});
    } else if (unclear.size() != before) {
      unclear.back().bytes = bytes;  // of the text, not of the copy
    }
  }

  // One line from p through the walk, or through convert_line where the
  // walk leaves it; returns its end.
  [[gnu::always_inline]] const char* one_line(const char* p, char*& o, char*& room, std::size_t& written, std::size_t read,
                       std::size_t* lines_read, std::vector<std::size_t>* cut_lines) {
    const char* const line = p;
    if (const char* const end = code_by_kernel(line, o, room, written)) return end;
    const std::size_t line_out = out_.offset(o);
    bool by_line = false;
    try {
      p = walk_.line(p, o, room);
    } catch (const EngineError&) {
      p = line_end(line);
      by_line = true;
    } catch (...) {
      fail(out_.at(line_out), read, lines_read);
      throw;
    }
    if (!by_line && p != text_.end && scan::is_comment_start(*p)) [[unlikely]] {
      // Comments that run to the line's end end it for every scan, as the
      // line end would; text behind a comment joins the text before it.
      const char* const after = past_comments(p);
      by_line = !is_line_end(after);
      p = line_end(after);
    }
    const bool cut = static_cast<std::size_t>(p - line) > kMaxLineRead;
    if (by_line || cut) [[unlikely]] {
      if (cut && cut_lines != nullptr) cut_lines->push_back(read);
      o = out_.at(line_out);
      try {
        o = by_convert_line(line, p, o, written);
      } catch (...) {
        fail(o, read, lines_read);
        throw;
      }
      room = out_.room();
    } else if (kToUm ? out_.offset(o) != line_out : p != line) {
      if (o > room) [[unlikely]] {
        o = out_.grow(o, 2);
        room = out_.room();
      }
      o[0] = '\r';
      o[1] = '\n';
      o += 2;
      ++written;
    }
    return p;
  }

  void fail(const char* o, std::size_t read, std::size_t* lines_read) {
    out_.done(o);
    if (lines_read != nullptr) *lines_read = read;
  }

  // Whether p is the CR, LF or NUL that ends a line, or the text end.
  bool is_line_end(const char* p) const { return p == text_.end || scan::is_line_end(*p); }
  // The line end at or after p.
  const char* line_end(const char* p) const {
    while (!is_line_end(p)) ++p;
    return p;
  }
  // Past the comments that stand one right behind the other from p (its
  // first byte starts one): the first byte behind them that is none.
  const char* past_comments(const char* p) const {
    while (!is_line_end(p) && scan::is_comment_start(*p)) {
      if (*p == ';') return line_end(p);
      ++p;
      while (!is_line_end(p) && *p != ')') ++p;
      if (!is_line_end(p)) ++p;  // past the ")"
    }
    return p;
  }

  // A line at p that ends within 64 bytes and holds a comment, which the
  // kernel leaves, through the kernel: its code (the line without its
  // comments, as convert_line reads it), copied into a block padded with
  // NULs, which end it there as a line end does. Writes the result and its
  // line end at o and returns the line's end where the kernel takes the
  // code; null, nothing written, where it does not (a comment alone, a code
  // of another shape, a line near the text's end).
  const char* code_by_kernel(const char* p, char*& o, char*& room, std::size_t& written) {
    if (kernel_ == nullptr || text_.end - p < 64) return nullptr;
    std::uint64_t ends = 0, starts = 0, closes = 0;
    for (int i = 0; i < 4; ++i) {
      const Bytes16 x = load16(p + 16 * i);
      ends |= std::uint64_t{bits(equals(x, '\r') | equals(x, '\n') | equals(x, '\0'))} << (16 * i);
      starts |= std::uint64_t{bits(equals(x, '(') | equals(x, ';'))} << (16 * i);
      closes |= std::uint64_t{bits(equals(x, ')'))} << (16 * i);
    }
    if (ends == 0) return nullptr;
    const auto line_end = static_cast<unsigned>(__builtin_ctzll(ends));
    const std::uint64_t in_line = (std::uint64_t{1} << line_end) - 1;
    starts &= in_line;
    if (starts == 0) return nullptr;
    thread_local char code[2 * kCompactText];
    std::size_t n = 0;
    unsigned from = 0;  // the code goes on from here
    while (starts != 0) {
      const auto c = static_cast<unsigned>(__builtin_ctzll(starts));
      std::memcpy(code + n, p + from, c - from);
      n += c - from;
      if (p[c] == ';') {  // to the line's end
        from = line_end;
        break;
      }
      const std::uint64_t close = closes & in_line & ~((std::uint64_t{2} << c) - 1);  // a ")" behind it
      from = close == 0 ? line_end : static_cast<unsigned>(__builtin_ctzll(close)) + 1;
      starts &= ~((std::uint64_t{1} << from) - 1);  // none inside the comment
    }
    std::memcpy(code + n, p + from, line_end - from);
    n += line_end - from;
    if (n == 0) return nullptr;  // a comment alone costs the walk no more than a line end
    std::memset(code + n, 0, sizeof code - n);
    if (room - o < static_cast<std::ptrdiff_t>(kCompactRoom)) {
      o = out_.grow(o, kCompactRoom);
      room = out_.room();
    }
    KernelText t = text_;
    t.end = code + sizeof code;
    const Compact run = kernel_(t, code, o, room);
    if (run.read == 0) return nullptr;
    o = run.o;
    written += run.written;
    return p + line_end;
  }

  // A line the walk leaves to convert_line, cut to the line read limit, its
  // result written at o. Returns the output's end.
  char* by_convert_line(const char* p, const char* line_end, char* o, std::size_t& written) {
    thread_local std::string result;
    result.clear();
    const std::size_t n = std::min(static_cast<std::size_t>(line_end - p), kMaxLineRead);
    if (!convert_line(D, set_, text_.mark, std::string_view(p, n), result, text_.style.number_style())) return o;
    o = out_.grow(o, result.size() + 2);
    std::memcpy(o, result.data(), result.size());
    o += result.size();
    o[0] = '\r';
    o[1] = '\n';
    ++written;
    return o + 2;
  }

  const KernelText text_;
  const DirectiveSet& set_;
  const char* const begin_;
  RawOut out_;
  Walk<D, S> walk_;
  const CompactLines kernel_;
  RunLook* const look_;
};

// What convert writes into a Temp of its own, appended to out whether or
// not it throws: a run that fails keeps the lines it gave before.
template <class Temp, class Out, class Convert>
std::size_t appended_through(Out& out, Convert convert) {
  Temp temp;
  try {
    const std::size_t written = convert(temp);
    out.append(std::string_view(temp));
    return written;
  } catch (...) {
    out.append(std::string_view(temp));
    throw;
  }
}

template <Direction D>
std::size_t convert_text_fast(const Rules& rules, std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                              std::vector<std::size_t>* cut_lines, RunLook* look = nullptr) {
  if (rules.classes() != nullptr) {
    // The window's style through its own build of the walk and of the
    // kernel, every other through the build that reads it at run time.
    const auto run = [&]<class S>() {
      return TextRun<D, S>(*rules.classes(), rules.set(), rules.mark(), rules.style(), text, out, look)
          .all(lines_read, cut_lines);
    };
    return scaled::is_window_style(rules.style()) ? run.template operator()<WindowStyle>()
                                                  : run.template operator()<RunStyle>();
  }
  return appended_through<std::string>(
      out, [&](std::string& general) { return convert_with_general(rules, text, general, lines_read, cut_lines); });
}

std::size_t convert_text_to(const Rules& rules, std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                            std::vector<std::size_t>* cut_lines, RunLook* look = nullptr) {
  return rules.direction() == Direction::ToMillimetres
             ? convert_text_fast<Direction::ToMillimetres>(rules, text, out, lines_read, cut_lines, look)
             : convert_text_fast<Direction::ToMicrometres>(rules, text, out, lines_read, cut_lines, look);
}

}  // namespace engine::text::whole

namespace engine::text {

std::size_t convert_and_look(const Rules& rules, std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                             std::vector<std::size_t>* cut_lines, std::vector<UnclearLine>& unclear,
                             WholeValues& whole) {
  whole::RunLook look{{quiet_numbers(rules.direction(), rules.style()), &unclear, 0, &whole}};
  return whole::convert_text_to(rules, text, out, lines_read, cut_lines, &look);
}

}  // namespace engine::text

namespace engine {

Rules::Rules(Direction direction, const DirectiveSet& set, char mark, NumberStyle style)
    : direction_(direction), set_(set), mark_(mark), style_(style) {
  if (style.places < 1 || style.places > 4) return;
  auto classes = std::make_shared<text::ByteClasses>();
  if (text::build_classes(direction, set, mark, *classes)) classes_ = std::move(classes);
}

// Into a string through the byte buffer's build of the run, the result
// appended as it stands, so that the run is built once.
std::size_t convert_with(const Rules& rules, std::string_view text, std::string& out, std::size_t* lines_read,
                         std::vector<std::size_t>* cut_lines) {
  if (rules.classes() == nullptr) return convert_with_general(rules, text, out, lines_read, cut_lines);
  return text::whole::appended_through<ByteBuffer>(out, [&](ByteBuffer& buffer) {
    return text::whole::convert_text_to(rules, text, buffer, lines_read, cut_lines);
  });
}

std::size_t convert_with(const Rules& rules, std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                         std::vector<std::size_t>* cut_lines) {
  return text::whole::convert_text_to(rules, text, out, lines_read, cut_lines);
}

std::size_t convert_text_to_buffer(Direction direction, const DirectiveSet& set, char mark,
                                   std::string_view text, ByteBuffer& out, std::size_t* lines_read,
                                   std::vector<std::size_t>* cut_lines) {
  return convert_with(Rules(direction, set, mark), text, out, lines_read, cut_lines);
}

std::size_t convert_text(Direction direction, const DirectiveSet& set, char mark,
                         std::string_view text, std::string& out, std::size_t* lines_read,
                         std::vector<std::size_t>* cut_lines) {
  return convert_with(Rules(direction, set, mark), text, out, lines_read, cut_lines);
}

}  // namespace engine
