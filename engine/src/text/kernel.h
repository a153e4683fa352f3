// The short-line kernel, written once and compiled for each CPU level
// (kernel_*.cpp): compact lines read through 64-bit masks of their bytes,
// their tokens found from the masks' bits. Included inside the namespace of
// one level, after simd.h and numbers.h.

// Which of the 64 bytes from a line start are digits, which are bytes that
// the scans run over ("-", the blank and the digits; to micrometres also the
// points "," and "."), and which are control bytes (up to CR, among them the
// line ends; a line with tabs has them taken out, by without_tabs, and to
// micrometres, outside the look, counted among the scanned bytes).
struct LineMasks {
  std::uint64_t digits = 0, scanned = 0, control = 0;
  std::uint64_t blanks = 0;  // only where the kernel looks for findings (kLook)

  // Whether bytes [from, to) are all blanks (from <= to <= 63).
  [[gnu::always_inline]] bool blanks_only(unsigned from, unsigned to) const {
    const std::uint64_t want = ((std::uint64_t{1} << (to - from)) - 1) << from;
    return (blanks & want) == want;
  }

  // The number of digits from offset on; the line end, no digit, must lie
  // at or after offset.
  [[gnu::always_inline]] std::size_t digits_from(std::ptrdiff_t offset) const {
    return static_cast<std::size_t>(__builtin_ctzll(~digits >> offset));
  }
};

template <bool kToUm, bool kLook = false>
[[gnu::always_inline]] inline LineMasks line_masks(const char* a) {
  LineMasks m;
  for (int i = 0; i < 4; ++i) {
    const Bytes16 x = load16(a + 16 * i);
    const Mask16 digit = digits(x);
    const Mask16 blank = blanks(x);
    if constexpr (kLook) m.blanks |= std::uint64_t{bits(blank)} << (16 * i);
    Mask16 scanned = digit | signs(x) | blank;
    if constexpr (kToUm) scanned = scanned | points(x);
    const int shift = 16 * i;
    m.digits |= std::uint64_t{bits(digit)} << shift;
    m.scanned |= std::uint64_t{bits(scanned)} << shift;
    m.control |= std::uint64_t{bits(controls(x))} << shift;
  }
  return m;
}

// The control bytes of the line at p other than its tabs: a tab is a byte
// of no list, which the conversion drops, not a line end. Asked only where
// a line's first control byte is a tab, so that other lines pay nothing.
[[gnu::noinline]] inline std::uint64_t without_tabs(const char* p, std::uint64_t control) {
  std::uint64_t tabs = 0;
  for (int i = 0; i < 4; ++i) tabs |= std::uint64_t{bits(equals(load16(p + 16 * i), '\t'))} << (16 * i);
  return control & ~tabs;
}

// The number's start behind a divisible directive whose next byte is q:
// past the blanks between them ("X 12.5"), which the number's search steps
// over. The line end, no blank, stops it.
[[gnu::always_inline]] inline const char* past_blanks(const char* q) {
  if (*q == ' ') [[unlikely]] {
    while (*q == ' ') ++q;
  }
  return q;
}

// Where the number read from b (past_blanks) is none, its digits or sign
// ending at b, and a tab stands there ("X\t12.5", "X \t-5"): moves b past
// the spaces and tabs, which the number's search steps over as well (a
// tab, a token of its own, is then dropped where it stands), and says
// whether the number is to be read again. Asked only where no number was
// found, so that lines without tabs pay nothing for them (to millimetres).
[[gnu::always_inline]] inline bool past_tabs(const char*& b, const char* number_end) {
  if (number_end != b || !scan::is_gap(*b)) [[likely]]
    return false;
  while (scan::is_gap(*b)) ++b;
  return true;
}

// The same in one step, the number's start past the spaces and tabs behind
// the directive at q-1 (to micrometres, where it costs the lines without
// tabs less than a second reading). Every gap is a byte up to the blank,
// so that one comparison tells the common case, and blanks are the common
// gaps.
[[gnu::always_inline]] inline const char* past_gaps(const char* q) {
  if (static_cast<unsigned char>(*q) <= ' ') [[unlikely]] {
    while (scan::is_blank(*q)) ++q;
    if (scan::is_gap(*q)) [[unlikely]] {
      while (scan::is_gap(*q)) ++q;
    }
  }
  return q;
}

// Calls on(t, next, c, k, q) for each token of the compact line at p with
// masks m, in order: t its place, next the place of the token after it or
// of the line end, c its byte, k its class, q the byte behind it. Stops
// when on returns false, and returns whether none did.
template <class On>
[[gnu::always_inline]] inline bool each_token(const KernelText& t, const char* p, const LineMasks& m,
                                               unsigned line_end, On&& on) {
  const std::uint64_t end_bit = std::uint64_t{1} << line_end;
  std::uint64_t tokens = (~m.scanned & (end_bit - 1)) | end_bit;
  for (auto at = static_cast<unsigned>(__builtin_ctzll(tokens)); at < line_end;) {
    tokens &= tokens - 1;
    const auto next = static_cast<unsigned>(__builtin_ctzll(tokens));
    const auto c = static_cast<unsigned char>(p[at]);
    if (!on(at, next, c, t.cls[c], p + at + 1)) return false;
    at = next;
  }
  return true;
}

#include "text/look_rules.h"

// A token of neither directive kind, at `at` (the next one at `next`): the
// separator, written as the result shows it; a comment's start, which
// leaves the line to the walk (false); or a byte of no list, dropped, which
// a look cannot clear.
template <bool kLook>
[[gnu::always_inline]] inline bool other_token(std::uint8_t k, char shown, unsigned at, unsigned next,
                                               const LineMasks& m, char*& o, bool& clear) {
  if (k & kSep) {
    *o++ = shown;
    if constexpr (kLook) clear = clear && look::behind_separator(m, at, next);
  } else if (k & kLineEnd) {
    return false;  // a comment
  } else if constexpr (kLook) {
    clear = false;
  }
  return true;
}

// To millimetres, the tokens of the compact line at p (its masks m, its
// end at p + line_end), written at o. They are the set bits of a mask, so
// that where the next one starts does not wait for the one before it to
// be read. Every byte between two tokens is one the scans run over, so a
// non-divisible directive copies all of them and a divisible one's number
// ends at or before the next token. Returns the output's end; null, what
// it wrote not counting, when a divisible directive's number is not one
// of 1 to 15 digits right behind it, when a point may carry a copied run
// on, or at a comment.
//
// kLook: clear is kept true only while the line's tokens follow the look's
// rules (look_rules.h), and each whole value the line gets without a point
// adds one to whole_values.
template <class S, bool kLook = false>
[[gnu::always_inline]] inline char* tokens_mm(const KernelText& t, S style, const char* p, const LineMasks& m,
                                              unsigned line_end, char* o, const QuietNumbers& quiet, bool& clear,
                                              std::size_t& whole_values) {
  const Printer<Direction::ToMillimetres, S> print{t.cls, t.end, t.mark, style};
  const bool compact = each_token(t, p, m, line_end, [&](unsigned at, unsigned next, unsigned char c, std::uint8_t k,
                                                         const char* q) __attribute__((always_inline)) {
    if (k & kDiv) {
      const char* b = past_blanks(q);
      const char* a = b + (*b == '-');
      std::size_t n = m.digits_from(a - p);
      if (n - 1 >= 15) [[unlikely]] {
        if (!past_tabs(b, a + n)) return false;
        a = b + (*b == '-');
        n = m.digits_from(a - p);
        if (n - 1 >= 15) return false;
      }
      if constexpr (kLook) clear = clear && look::number_mm(m, quiet, p, q, b, a, n, next);
      *o++ = static_cast<char>(c);
      o = print.template mm_digits<true, kLook>(b, a, a + n, o, &whole_values);
    } else if (k & kNonDiv) {
      const std::size_t run = next - at - 1;
      *o++ = static_cast<char>(c);
      if (run <= 16) [[likely]] {
        store16(o, load16(q));
      } else {
        std::memcpy(o, q, run);
      }
      o += run;
      *o++ = ' ';
      if (t.cls[static_cast<unsigned char>(p[next])] & kPoint) return false;
    } else {
      return other_token<kLook>(k, static_cast<char>(c), at, next, m, o, clear);
    }
    return true;
  });
  return compact ? o : nullptr;
}

// The same to micrometres: a divisible directive's number of the common
// shape (Printer::um_parts) right behind it, a non-divisible one's digits
// with at most a blank behind them before the next token, no blank kept and
// the S rule kept. Null when a token is of another shape; a divisible
// directive whose number is further on sees neither digits nor a point
// behind it, which um_parts leaves to the walk.
template <class S, bool kLook = false>
[[gnu::always_inline]] inline char* tokens_um(const KernelText& t, S style, const char* p, const LineMasks& m,
                                              unsigned line_end, char* o, const QuietNumbers& quiet, bool& clear) {
  const Printer<Direction::ToMicrometres, S> print{t.cls, t.end, t.mark, style};
  bool s_space_done = false;
  const bool compact = each_token(t, p, m, line_end, [&](unsigned at, unsigned next, unsigned char c, std::uint8_t k,
                                                         const char* q) __attribute__((always_inline)) {
    if (k & kDiv) {
      const char* const b = past_gaps(q);
      const char* const a = b + (*b == '-');
      const char* const point = a + m.digits_from(a - p);
      const char* f = point;
      const char* e = point;
      if ((*point | 2) == '.') {  // "," or "."
        f = point + 1;
        e = f + m.digits_from(f - p);
      }
      *o++ = t.shown[c];
      o = print.template um_parts<true>(b, a, point, f, e, o);
      if (o == nullptr) return false;
      if constexpr (kLook) clear = clear && look::number_um(m, quiet, p, q, b, a, point, f, e, next);
    } else if (k & kNonDiv) {
      const std::size_t n = m.digits_from(q - p);
      const char* const r = q + n;
      const char* const next_at = p + next;
      // Behind the digits the next token, or a gap and then the next one.
      // What stands between two tokens is a byte the scans run over ("-",
      // a blank, a point, a digit; a tab where they run over tabs), and of
      // those the gaps (scan::is_gap) are the ones up to the blank.
      if (n > 16 || !(r == next_at || (static_cast<unsigned char>(*r) <= ' ' && r + 1 == next_at))) return false;
      *o++ = t.shown[c];
      if ((c | 0x20) == 's' && !s_space_done && n != 0) {
        // The first character copied into an S token of the line gets a blank.
        o[0] = *q;
        o[1] = ' ';
        store16(o + 2, load16(q + 1));
        o += n + 1;
        s_space_done = true;
      } else {
        store16(o, load16(q));
        o += n;
      }
    } else {
      return other_token<kLook>(k, t.shown[c], at, next, m, o, clear);
    }
    return true;
  });
  return compact ? o : nullptr;
}

// The loop of the kernel (CompactLines in kernel_api.h), for the style S:
// the window's compiled in, or the text's own read at run time.
// With kLook, each line it converts that it cannot clear is added to the
// look's lines, numbered on from look->line.
template <Direction D, class S, bool kLook = false>
[[gnu::always_inline]] inline Compact compact_lines(const KernelText& text, const char* p, char* o, char* room,
                                                    KernelLook* look = nullptr) {
  constexpr bool kToUm = D == Direction::ToMicrometres;
  const KernelText t = text;  // a local: stores through char pointers may not touch it
  const S style = style_of<S>(t);
  const QuietNumbers quiet = kLook ? look->quiet : QuietNumbers{};
  WholeValues whole;  // of the lines it clears; a local, which no store through o can touch
  Compact done{p, o, 0, 0};
  constexpr auto kNeeded = static_cast<std::ptrdiff_t>(kCompactRoom);
  while (t.end - p >= kCompactText && room - o >= kNeeded) {
    LineMasks m = line_masks<kToUm, kLook>(p);
    if (m.control == 0) break;
    auto line_end = static_cast<unsigned>(__builtin_ctzll(m.control));
    if (!(t.cls[static_cast<unsigned char>(p[line_end])] & kLineEnd)) [[unlikely]] {
      if (p[line_end] != '\t') break;  // another control byte
      const std::uint64_t control = without_tabs(p, m.control);
      // To micrometres (the look aside) the scans run over tabs as over
      // blanks: a tab dropped where it stands is no token to visit.
      if constexpr (kToUm && !kLook) m.scanned |= m.control ^ control;
      m.control = control;
      if (m.control == 0) break;
      line_end = static_cast<unsigned>(__builtin_ctzll(m.control));
      if (!(t.cls[static_cast<unsigned char>(p[line_end])] & kLineEnd)) break;
    }
    const char ends = p[line_end];
    if (line_end == 0 && ends == '\0') break;  // a NUL at a line start ends the text
    bool clear = true;
    std::size_t whole_values = 0;
    char* const w = kToUm ? tokens_um<S, kLook>(t, style, p, m, line_end, o, quiet, clear)
                          : tokens_mm<S, kLook>(t, style, p, m, line_end, o, quiet, clear, whole_values);
    if (w == nullptr) break;
    ++done.read;
    if constexpr (kLook) {
      if (!clear || !look::before_first(m, line_end)) {
        look->unclear->push_back({look->line + done.read, {p, line_end}});  // the reading counts its whole values
      } else if (!kToUm && !style.point()) {
        whole.add(static_cast<long long>(whole_values), static_cast<long long>(look->line + done.read));
      }
    }
    // To millimetres every line that is not empty gives a result, to
    // micrometres every result that is not empty.
    const bool result = kToUm ? w != o : line_end != 0;
    o = w;
    if (result) {
      o[0] = '\r';
      o[1] = '\n';
      o += 2;
      ++done.written;
    }
    p += line_end;
    if (ends == '\0') break;
    p += scan::line_end_length(p);
  }
  done.p = p;
  done.o = o;
  if constexpr (kLook && !kToUm) {
    if (!style.point()) look->whole->add(whole.count, whole.first_line);
  }
  return done;
}

// The entries of this level.
template <class S>
Compact compact_lines_mm(const KernelText& t, const char* p, char* o, char* room) {
  return compact_lines<Direction::ToMillimetres, S>(t, p, o, room);
}
template <class S>
Compact compact_lines_um(const KernelText& t, const char* p, char* o, char* room) {
  return compact_lines<Direction::ToMicrometres, S>(t, p, o, room);
}
template <class S>
Compact look_lines_mm(const KernelText& t, const char* p, char* o, char* room, KernelLook& look) {
  return compact_lines<Direction::ToMillimetres, S, true>(t, p, o, room, &look);
}
template <class S>
Compact look_lines_um(const KernelText& t, const char* p, char* o, char* room, KernelLook& look) {
  return compact_lines<Direction::ToMicrometres, S, true>(t, p, o, room, &look);
}
#include "text/kept.h"

inline constexpr KernelEntry kLevelEntry{
    {compact_lines_mm<WindowStyle>, compact_lines_mm<RunStyle>},
    {compact_lines_um<WindowStyle>, compact_lines_um<RunStyle>},
    {look_lines_mm<WindowStyle>, look_lines_mm<RunStyle>},
    {look_lines_um<WindowStyle>, look_lines_um<RunStyle>},
    {kept_lines<WindowStyle>, kept_lines<RunStyle>},
    masks_follow_rules};
