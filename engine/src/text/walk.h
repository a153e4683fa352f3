// The walk: the tokens of one line of any shape the byte classes cover, one
// class lookup per byte, the result written straight into the output. It
// takes the lines the short-line kernel leaves. Included inside the
// namespace of the whole-text conversion's unit, after simd.h and numbers.h.

// The number of digits from p on.
inline std::size_t digit_run(const char* p, const char* end) {
  const char* q = p;
  while (end - q >= 16) {
    const std::size_t n = leading_ones(digit_bits(load16(q)));
    q += n;
    if (n < 16) return static_cast<std::size_t>(q - p);
  }
  while (q != end && scan::is_digit(*q)) ++q;
  return static_cast<std::size_t>(q - p);
}

// Which of 64 bytes are digits, loaded at each line start and kept while
// the walk moves through the line: a number's length is then a bit scan, not
// a load and a compare that the next token would wait for. A line of the
// common length lies in one window, so the walk need not ask, per number,
// whether it has left the window, a question whose answer would come at
// random places in the line.
struct DigitWindow {
  const char* base;
  std::uint64_t digits = 0;  // bit i: base[i] is a digit
};

// The window from a; empty (nothing before end lies in it) when fewer than
// 64 bytes are left.
[[gnu::always_inline]] inline DigitWindow digit_window(const char* a, const char* end) {
  if (end - a >= 64) [[likely]] {
    std::uint64_t digits = 0;
    for (int i = 0; i < 4; ++i) digits |= std::uint64_t{digit_bits(load16(a + 16 * i))} << (16 * i);
    return {a, digits};
  }
  return {end};
}

// The number of digits from a on, through the window where it can tell.
[[gnu::always_inline]] inline std::size_t window_digit_run(DigitWindow& w, const char* a, const char* end) {
  std::size_t off = static_cast<std::size_t>(a - w.base);
  if (off >= 64 || (~w.digits >> off) == 0) [[unlikely]] {
    if (end - a < 64) return digit_run(a, end);
    w = digit_window(a, end);
    off = 0;
    if (~w.digits == 0) return 64 + digit_run(a + 64, end);
  }
  return static_cast<std::size_t>(__builtin_ctzll(~w.digits >> off));
}

// A piece of a copied run copied byte by byte, where fewer than 16 bytes are left.
inline constexpr std::size_t kCopyPiece = 48;

template <Direction D, class S>
class Walk {
  static constexpr bool kToUm = D == Direction::ToMicrometres;
  static constexpr std::uint8_t kStart = number_start(D);

 public:
  Walk(const KernelText& t, RawOut& out) : t_(t), print_{t.cls, t.end, t.mark, style_of<S>(t)}, out_(out) {}

  // The tokens of the line from p, written at o; returns the line end, or
  // the start of a comment.
  [[gnu::always_inline]] const char* line(const char* p, char*& o, char*& room) {
    const std::uint8_t* const cls = t_.cls;  // locals: stores through char
    const char* const end = t_.end;          // pointers may not touch them
    DigitWindow window = digit_window(p, end);
    const char* number_at = p;  // the number the last search found, or the line end
    std::size_t number_offset = 0, number_len = 0;  // its printed bytes in the output
    bool s_space_done = false;
    for (;;) {
      if (p == end) return p;
      const auto c = static_cast<unsigned char>(*p);
      const std::uint8_t k = cls[c];
      if ((k & (kDiv | kNonDiv | kSep)) == 0) {
        if (k & kLineEnd) return p;
        ++p;
        continue;
      }
      if (o > room) [[unlikely]] {
        o = out_.grow(o, kTokenRoom);
        room = out_.room();
      }
      *o++ = kToUm ? t_.shown[c] : static_cast<char>(c);
      if (k & kDiv) {
        const char* q = p + 1;
        // Spaces and tabs before the number ("X 12.5", "X\t12.5") hold no
        // directive and give nothing to the result: the number stands
        // right behind them.
        if (q != end && scan::is_gap(*q)) [[unlikely]] {
          while (q != end && scan::is_gap(*q)) ++q;
        }
        if (q != end && (cls[static_cast<unsigned char>(*q)] & kStart)) [[likely]] {
          // The number right behind: no directive stands before it, and
          // its run holds none, so the walk goes on behind it. (A directive
          // before the number another one has taken finds it right behind
          // only when it stands just before it, or gaps alone stand between
          // them: the same number.)
          o = put_number(window, q, o, p);
          // To micrometres the blank that ends a spaced token is stepped over.
          if (kToUm && p != end && *p == ' ') ++p;
          continue;
        }
        if (p < number_at) {
          // A directive before the number another one has taken takes it again.
          std::memmove(o, out_.at(number_offset), number_len);
          o += number_len;
        } else {
          while (q != end && !(cls[static_cast<unsigned char>(*q)] & (kStart | kLineEnd))) ++q;
          number_at = q;
          number_offset = out_.offset(o);
          number_len = 0;  // none up to the line end
          if (q != end && (cls[static_cast<unsigned char>(*q)] & kStart)) {
            const char* e;
            o = put_number(window, q, o, e);
            number_len = out_.offset(o) - number_offset;
          }
        }
        ++p;
      } else if (k & kNonDiv) {
        p = copy_run(window, p + 1, o, room, (c | 0x20) == 's', s_space_done);
      } else {
        ++p;
      }
    }
  }

 private:
  // The number text from q scaled, its end in e.
  [[gnu::always_inline]] char* put_number(DigitWindow& window, const char* q, char* o, const char*& e) {
    const char* const a = q + (*q == '-');
    if constexpr (kToUm) {
      const char* m;  // the point, or the end of the digits when there is none
      const char* f;  // the fraction digits, from f to e
      split_um(window, a, m, f, e);
      return print_.template um_parts<false>(q, a, m, f, e, o);
    } else {
      e = a + window_digit_run(window, a, t_.end);
      return print_.template mm_digits<false>(q, a, e, o);
    }
  }

  // Takes a micrometre number text apart from a (behind its sign): the
  // digits up to m, then, when m is a point, the fraction digits from
  // f = m + 1 to e; without a point f = e = m.
  [[gnu::always_inline]] void split_um(DigitWindow& window, const char* a, const char*& m, const char*& f,
                                      const char*& e) const {
    const char* const end = t_.end;
    m = a + window_digit_run(window, a, end);
    f = e = m;
    if (m != end && (t_.cls[static_cast<unsigned char>(*m)] & kPoint)) {
      f = m + 1;
      e = f + window_digit_run(window, f, end);
    }
  }

  // The run of blanks, "-" and digits from q, carried on by any point that
  // stands between two digits: to millimetres copied as it is with a blank
  // behind, to micrometres without its blanks and with the S rule. Returns
  // the run's end.
  [[gnu::always_inline]] const char* copy_run(DigitWindow& window, const char* q, char*& out, char*& room,
                                              bool s_token, bool& s_space_done) {
    const std::uint8_t* const cls = t_.cls;
    const char* const end = t_.end;
    char* o = out;
    if (kToUm && s_token && !s_space_done) {
      while (q != end && (cls[static_cast<unsigned char>(*q)] & kCopy)) {
        const char ch = *q++;
        if (ch == ' ') continue;
        o[0] = ch;
        o[1] = ' ';
        o += 2;
        s_space_done = true;
        break;
      }
    }
    if (end - q >= 16) {
      // The common run: digits only, to micrometres with the blank that ends
      // a spaced token, its length from the digit window.
      const std::size_t n = window_digit_run(window, q, end);
      const char* r = q + n;  // inside the text when n < 16
      if (kToUm && n < 16 && *r == ' ') ++r;
      if (n < 16 && (r == end || !(cls[static_cast<unsigned char>(*r)] & (kCopy | kPoint)))) [[likely]] {
        store16(o, load16(q));
        o += n;
        if (!kToUm) *o++ = ' ';
        out = o;
        return r;
      }
    }
    for (;;) {
      copy_piece(q, o);
      if (q == end) break;
      if (!(cls[static_cast<unsigned char>(*q)] & kCopy)) {
        // A point carries the run on when a digit stands on either side.
        const bool carries = (cls[static_cast<unsigned char>(*q)] & kPoint) && scan::is_digit(q[-1]) &&
                             end - q >= 2 && scan::is_digit(q[1]);
        if (!carries) break;
        *o++ = *q++;
      }
      if (o > room) {
        o = out_.grow(o, kTokenRoom);
        room = out_.room();
      }
    }
    if (!kToUm) *o++ = ' ';
    out = o;
    return q;
  }

  // Copies the run's bytes from q up to the first that is not one of them
  // or the piece's end, to micrometres without its blanks.
  [[gnu::always_inline]] void copy_piece(const char*& q, char*& o) const {
    const char* const end = t_.end;
    if (end - q >= 16) {
      // The piece is copied whole and the output moved on by what counts.
      const Bytes16 x = load16(q);
      const unsigned solid = bits(digits(x) | signs(x));
      const std::size_t n = leading_ones(solid | bits(blanks(x)));
      const unsigned kept = solid & ((1u << n) - 1);  // the run's bytes other than blanks
      if (!kToUm || (kept & (kept + 1)) == 0) {
        // To micrometres only a run whose blanks all stand at its end:
        // the bytes kept are the ones before them.
        store16(o, x);
        o += kToUm ? leading_ones(kept) : n;
        q += n;
      } else {
        for (const char* const stop = q + n; q != stop; ++q) {
          *o = *q;
          o += *q != ' ';
        }
      }
      return;
    }
    const char* const piece_end = q + std::min<std::size_t>(static_cast<std::size_t>(end - q), kCopyPiece);
    while (q != piece_end && (t_.cls[static_cast<unsigned char>(*q)] & kCopy)) {
      const char ch = *q++;
      *o = ch;
      o += !kToUm || ch != ' ';
    }
  }

  const KernelText t_;
  const Printer<D, S> print_;
  RawOut& out_;
};
