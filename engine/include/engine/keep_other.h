// Converting with every other byte kept: only the number right behind each
// divisible directive (scan::kept_number) is rewritten, outside comments
// and words (a letter right after a letter is no directive, scan::in_word);
// the spacing, the case, the comments, the words of no list or of the
// non-divisible list, "%", "/", macro variables and the line ends stay
// exactly as they stand.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/basics.h"
#include "engine/byte_buffer.h"
#include "engine/directives.h"
#include "engine/number_text.h"
#include "engine/rules.h"

namespace engine {

namespace kept {
class Cursor;
}

class KeptConversion {
 public:
  KeptConversion(Direction direction, const DirectiveSet& set, char mark, NumberStyle style = {});
  // The same by a run's rules, which must outlive it.
  explicit KeptConversion(const Rules& rules);

  // Converts one line (without its line end) and appends it to out. On an
  // error (what scale_number_run throws) out is left as it was.
  void line(std::string_view line, std::string& out) const;

  // Converts every line of text and appends each to out with the line end
  // it had (CR LF, CR, LF or none); the first NUL ends the text. Returns the
  // number of lines read; lines_read, when given, holds it also when an
  // error propagates: then it counts the failing line, and out holds the
  // lines before it.
  std::size_t text(std::string_view text, ByteBuffer& out, std::size_t* lines_read = nullptr) const;
  // The same without the short-line kernel: the line-by-line form it must
  // agree with byte for byte.
  std::size_t text_general(std::string_view text, ByteBuffer& out, std::size_t* lines_read = nullptr) const;

  Direction direction() const { return direction_; }
  const DirectiveSet& set() const { return set_; }
  char mark() const { return mark_; }
  NumberStyle style() const { return style_; }

 private:
  using Cursor = kept::Cursor;
  struct Lines {
    std::size_t read;        // lines taken so far, the one being converted included
    std::size_t line_start;  // where its result starts in the output
  };
  const char* convert(const char* p, const char* end, Cursor& out) const;
  std::size_t convert_text(std::string_view text, ByteBuffer& out, std::size_t* lines_read, bool kernel) const;
  const char* kernel_lines(const char* p, const char* end, Cursor& out, Lines& lines) const;
  const char* directive(const char* p, const char* end, Cursor& out) const;
  const char* comment(const char* p, const char* end, Cursor& out) const;
  const char* directive_by_reading(const char* p, const char* end, Cursor& out) const;

  Direction direction_;
  const DirectiveSet& set_;
  char mark_;
  NumberStyle style_;
  std::array<std::uint8_t, 256> stops_{};
  std::array<std::uint8_t, 256> letters_{};  // 1 for each letter (scan::in_word)
  bool plain_mark_ = true;  // the mark has no other meaning in a number
  bool kernel_ = false;  // the short-line kernel covers the set and the mark
};

}  // namespace engine
