// What the whole-text conversion and its short-line kernel share across
// CPU levels: the text as the kernel reads it, what it gives back, and one
// entry per level (kernel_*.cpp), chosen in dispatch.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/convert.h"
#include "engine/look.h"
#include "kept_print.h"
#include "scaled_print.h"
#include "text/classes.h"
#include "text/screen.h"

namespace engine::text {

// Output room a compact line needs at most: four bytes for each of its
// fewer than 64 (a directive and one digit give seven), the piece a 16-byte
// store writes beyond, and the line end.
inline constexpr std::size_t kCompactRoom = 4 * 64 + 16 + 2;
// Text a compact line needs from its start: the masks' 64 bytes and the
// 16-byte loads at a token near their end, with room to spare. The text's
// last bytes are handed over in a block padded with NULs to that length.
inline constexpr std::ptrdiff_t kCompactText = 96;

// The number styles the printers (numbers.h, scaled_print.h) read: the
// window's with its constants folded into the code, and every other one
// read from KernelText::style at run time. Each has its own build of the
// kernel and of the walk.
using scaled::RunStyle;
using scaled::WindowStyle;

// The text as the kernel reads it.
struct KernelText {
  const std::uint8_t* cls;  // the byte classes (classes.h)
  const char* shown;        // each directive as the result line has it
  char mark;
  const char* end;          // at least kCompactText bytes past every line start it is handed
  RunStyle style;           // the number style the run-time kernels print in
};


// One direction's kernels of one kind: the window's style compiled in, and
// any style read at run time.
template <class F>
struct ByStyle {
  F window, any;
  template <class S>
  F of() const {
    return S::kCompiled ? window : any;
  }
};

// Where a run of compact lines stopped: the next line, the output's end,
// and how many lines it read and wrote.
struct Compact {
  const char* p;
  char* o;
  std::size_t read, written;
};

// The lines from p while each is compact: it ends within 64 bytes of its
// start, kCompactText bytes of the text are left, and each of its tokens
// has the common shape. Stops before a line of another shape, or when the
// output has less room than kCompactRoom before room; a line ended by a NUL
// is the last it writes. Neither allocates nor throws.
using CompactLines = Compact (*)(const KernelText& text, const char* p, char* o, char* room);

// The text as the kernel of the conversion that keeps every other byte
// reads it (keep_other.h).
struct KeptText {
  const std::uint8_t* stops;  // each byte's kept::Stop; every divisible byte is "@" or above
  const std::uint8_t* letters;  // 1 for each letter: a letter in a word is no directive (scan::in_word)
  bool to_mm;
  kept::Printing printing;  // its mark is "." or ","
  const char* end;          // at least kCompactText bytes past every line start it is handed
};

// The style S a kernel of that style prints in: its own, or the text's.
template <class S, class Text>
S style_of(const Text& t) {
  if constexpr (S::kCompiled) {
    return S{};
  } else if constexpr (requires { t.printing; }) {
    return t.printing.style;
  } else {
    return t.style;
  }
}

// The lines from p while each ends within 64 bytes of its start, kCompactText
// bytes of the text are left, it holds no comment and each of its numbers
// has one of the shapes kept_print.h prints: stops before a line of another
// shape, or when the output has less room than kCompactRoom before room; a
// line ended by a NUL is the last it writes. Neither allocates nor throws.
using KeptLines = Compact (*)(const KeptText& text, const char* p, char* o, char* room);

// The quick look (screen.h, look_rules.h) where a run gathers findings: the
// bounds of the numbers no finding names, and the lines of those the
// kernel converts that it cannot clear, numbered on from `line` (the lines
// read before its first); the whole values written without a point of
// those it clears are added to whole.
struct KernelLook {
  QuietNumbers quiet;
  std::vector<UnclearLine>* unclear;
  std::size_t line;
  WholeValues* whole;
};
using LookLines = Compact (*)(const KernelText& text, const char* p, char* o, char* room, KernelLook& look);

// One level's kernels for each direction.
struct KernelEntry {
  ByStyle<CompactLines> to_mm, to_um;
  ByStyle<LookLines> look_mm, look_um;  // the same with the quick look
  ByStyle<KeptLines> kept;
  bool (*masks_follow_rules)();
};

namespace portable {
extern const KernelEntry kEntry;
}
#if defined(__x86_64__)
namespace x86_64 {
extern const KernelEntry kEntry;
}
namespace x86_64_v3 {
extern const KernelEntry kEntry;
}
#endif

// The entry of the kernel convert_text uses now.
const KernelEntry& current_kernel();

}  // namespace engine::text
