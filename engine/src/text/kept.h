// The short-line kernel of the conversion that keeps every other byte,
// written once and compiled for each CPU level: a line's stops (its
// divisible directives, comment marks and line end), its digits and its
// number characters read through 64-bit masks, the bytes between two
// stops copied sixteen at a time. A line it cannot convert exactly as the
// line-by-line form does (a "+" or a point before a number, blanks inside
// one, a number of another shape) it leaves to that form. Included inside
// the namespace of one level, after simd.h.

struct KeptMasks {
  std::uint64_t stops = 0;   // the bytes from "@" up (every letter among them), "(", ";" and the line ends
  std::uint64_t ends = 0;    // the line ends
  std::uint64_t digits = 0;
};

// The masks of the 16-byte blocks from a up to the one that holds a line
// end (the rest stay clear: nothing past a line end is asked).
[[gnu::always_inline]] inline KeptMasks kept_masks(const char* a) {
  KeptMasks m;
  for (int i = 0; i < 4 && m.ends == 0; ++i) {
    const Bytes16 x = load16(a + 16 * i);
    const Mask16 ends = equals(x, '\r') | equals(x, '\n') | equals(x, '\0');
    const int shift = 16 * i;
    m.stops |= std::uint64_t{bits(at_least(x, '@') | ends | equals(x, '(') | equals(x, ';'))} << shift;
    m.ends |= std::uint64_t{bits(ends)} << shift;
    m.digits |= std::uint64_t{bits(digits(x))} << shift;
  }
  return m;
}

// Copies bytes [from, to) of the line at p to o, sixteen at a time.
[[gnu::always_inline]] inline char* kept_copy(const char* p, unsigned from, unsigned to, char* o) {
  for (unsigned i = from; i < to; i += 16) store16(o + (i - from), load16(p + i));
  return o + (to - from);
}

// Whether the directive at p[s] is a letter of a word (scan::in_word).
[[gnu::noinline]] inline bool kept_in_word(const KeptText& t, const char* p, unsigned s) {
  return scan::in_word(p, p + s, [&](unsigned char c) { return t.letters[c] != 0; });
}

// Whether the number before the blanks at p[e] goes on behind them
// (scan::number_goes_on; the line end, no blank, stops the look).
[[gnu::noinline]] inline bool kept_gaps_go_on(const char* p, unsigned e, unsigned line_end) {
  return scan::number_goes_on(p + e, p + line_end, '.');
}

// One line at p (its end at line_end), written at o in the style S; null
// where the line is left to the line-by-line form.
template <class S>
[[gnu::always_inline]] inline char* kept_line(const KeptText& t, S style, const char* p, const KeptMasks& m,
                                              unsigned line_end, char* o) {
  const std::uint64_t in_line = (std::uint64_t{1} << line_end) - 1;
  // The mark is "." or ",": the points are those two whatever it is.
  constexpr char mark = '.';
  auto number_char = [](char c) { return scan::number_start(Direction::ToMicrometres, mark, c); };
  unsigned copied = 0;
  const std::uint64_t after_stop = m.stops << 1;  // the bytes behind a stop
  for (std::uint64_t stops = m.stops & in_line; stops != 0;) {
    const auto s = static_cast<unsigned>(__builtin_ctzll(stops));
    stops &= stops - 1;
    const std::uint8_t stop = t.stops[static_cast<unsigned char>(p[s])];
    if (stop != kept::kDirective) {
      if (stop == kept::kCopy) continue;  // another letter
      if (stop == kept::kSemicolon) break;  // a comment to the line's end, copied with it
      // A comment to the next ")" or the line's end, copied with the bytes
      // around it; no directive inside it.
      unsigned close = s + 1;
      while (close < line_end && p[close] != ')') ++close;
      stops &= ~((std::uint64_t{2} << close) - 1);
      continue;
    }
    // A letter of a word: only a byte from "@" up before it may make one.
    if (((after_stop >> s) & 1) != 0 && kept_in_word(t, p, s)) [[unlikely]]
      continue;
    unsigned b = s + 1;  // the number's start, at most the line end
    while (scan::is_gap(p[b])) ++b;  // spaces and tabs before it stay as they stand
    const bool negative = p[b] == '-';
    const unsigned a = b + negative;
    const auto whole = static_cast<unsigned>(__builtin_ctzll(~m.digits >> a));
    if (whole == 0) {
      // No number ("X#100", "XY10") stays as it stands; a sign or point
      // before one is for the line-by-line form.
      if (number_char(p[b]) || scan::is_plus(p[b])) return nullptr;
      continue;
    }
    const unsigned w = a + whole;
    unsigned f = w, e = w;
    // What ends the whole digits is no digit: a point, a sign, or the end.
    if (scan::is_point(mark, p[w])) {
      f = w + 1;
      e = f + static_cast<unsigned>(__builtin_ctzll(~m.digits >> f));
      if (number_char(p[e])) return nullptr;  // a second sign or point
    } else if (scan::is_sign(p[w])) {
      return nullptr;
    }
    // Blanks with a digit or point behind them are inside the number: a
    // blank followed by a stop (the next word's letter) is not.
    if (scan::is_gap(p[e]) && ((m.stops >> (e + 1)) & 1) == 0 && kept_gaps_go_on(p, e, line_end)) [[unlikely]]
      return nullptr;
    o = kept_copy(p, copied, b, o);
    // Every digit has 16 bytes behind it: the line ends within 64 bytes of
    // p, and kCompactText bytes of the text are left.
    const char written = t.printing.mark;  // the mark in effect
    const std::size_t n =
        t.to_mm ? kept::print_mm<S, true>(style, written, negative, p + a, p + w, p + f, p + e, t.end, o)
                : kept::print_um(style, written, negative, p + a, p + w, p + f, p + e, t.end, o);
    if (n == 0) return nullptr;
    o += n;
    copied = e;
    stops &= ~((std::uint64_t{1} << e) - 1);  // none inside the number
  }
  return kept_copy(p, copied, line_end, o);
}

// The loop of the kernel (KeptLines in kernel_api.h), for the style S: the
// window's compiled in, or the text's own read at run time.
template <class S>
Compact kept_lines(const KeptText& text, const char* p, char* o, char* room) {
  // A copy of its own, which no store through o can touch: its fields stay
  // in registers.
  const KeptText t = text;
  const S style = style_of<S>(t);
  Compact done{p, o, 0, 0};
  // A NUL at a line's start ends the text: no line starts there.
  while (t.end - p >= kCompactText && room - o >= static_cast<std::ptrdiff_t>(kCompactRoom) && *p != '\0') {
    const KeptMasks m = kept_masks(p);
    if (m.ends == 0) break;  // longer than the masks
    const auto line_end = static_cast<unsigned>(__builtin_ctzll(m.ends));
    char* const line_out = kept_line(t, style, p, m, line_end, o);
    if (line_out == nullptr) break;
    o = line_out;
    ++done.read;
    if (p[line_end] == '\0') {
      p += line_end;
      done = {p, o, done.read, done.read};
      break;
    }
    // The line end as it stands: CR LF, CR or LF.
    const std::size_t n = scan::line_end_length(p + line_end);
    o[0] = p[line_end];
    o[1] = p[line_end + 1];
    o += n;
    p += line_end + n;
    done = {p, o, done.read, done.read};
  }
  return done;
}
