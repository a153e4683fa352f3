// The number printers of the walk and of the short-line kernel: a
// divisible directive's number text, scaled by 1000, written straight into
// the output. The common shapes are printed here, exact as
// scale_number_text's fast path explains; every other text goes to
// scale_number_run, the one home of the reading. Included inside the
// namespace of one CPU level, after its prelude.

// Copies n <= 15 bytes; reads 16 when the text has them.
[[gnu::always_inline]] inline void copy_short(char* o, const char* from, std::size_t n, const char* text_end) {
  if (text_end - from >= 16) {
    std::memcpy(o, from, 16);
  } else {
    for (std::size_t i = 0; i < n; ++i) o[i] = from[i];
  }
}

// Writes the mark and the three digits before e, and returns how many of
// those four bytes count: up to the last digit that is not 0, none when all
// three are 0. e[-4] must be readable.
[[gnu::always_inline]] inline std::size_t put_mark_and_fraction(const char* e, char* o, char mark) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t w;  // the last whole digit and the three fraction digits
    std::memcpy(&w, e - 4, 4);
    const std::uint32_t t = (w & 0xFFFFFF00u) | static_cast<unsigned char>(mark);
    std::memcpy(o, &t, 4);
    // Fraction zeros at the end: the high zero bytes of w ^ "0000", up to three.
    static constexpr std::uint8_t kCounts[] = {4, 3, 2, 0};
    return kCounts[__builtin_clz((w ^ 0x30303030u) | 0xFFu) >> 3];
  } else {
    o[0] = mark;
    std::memcpy(o + 1, e - 3, 3);
    return e[-1] != '0' ? 4 : e[-2] != '0' ? 3 : e[-3] != '0' ? 2 : 0;
  }
}

template <Direction D>
struct Printer {
  const std::uint8_t* cls;  // the byte classes
  const char* end;          // the text's end
  char mark;

  // The printed scaled number of the text [q, e) through scale_number_run.
  char* scaled(const char* q, const char* e, char* o) const {
    char buf[kMaxPrintedNumber];
    const std::size_t n = scale_number_run(std::string_view(q, static_cast<std::size_t>(e - q)), D, mark, buf);
    std::memcpy(o, buf, n);
    return o + n;
  }

  // To millimetres: the number text [q, e) ("-" or a digit, then digits;
  // the digits from a) divided by 1000, and a blank. Up to 15 significant
  // digits it is the digits with the mark three places from the right and
  // trailing fraction zeros dropped. kCompact: there are 1 to 15 digits, and
  // 16 bytes can be read from each of them.
  template <bool kCompact>
  [[gnu::always_inline]] char* mm_digits(const char* q, const char* a, const char* e, char* o) const {
    if constexpr (kCompact) {
      if (a == e || e - a > 15) __builtin_unreachable();
    }
    const char* z = a;  // the first significant digit; leading zeros are rare
    if (a != e && *a == '0') [[unlikely]] {
      while (z != e && *z == '0') ++z;
    }
    const std::size_t k = static_cast<std::size_t>(e - z);
    if (a == e || k > 15) [[unlikely]] {
      o = scaled(q, e, o);
    } else if (k == 0) [[unlikely]] {
      *o++ = '0';
    } else {
      *o = '-';  // the sign without a branch: signs come at random
      o += a != q;
      if (k > 3) [[likely]] {
        const std::size_t whole = k - 3;
        if constexpr (kCompact) {
          std::memcpy(o, z, 16);
        } else {
          copy_short(o, z, whole, end);
        }
        o += whole;
        o += put_mark_and_fraction(e, o, mark);
      } else {
        o[0] = '0';
        o[1] = mark;
        o[2] = o[3] = o[4] = '0';
        for (std::size_t i = 0; i < k; ++i) o[5 - k + i] = z[i];
        std::size_t len = 5;
        while (o[len - 1] == '0') --len;
        o += len;
      }
    }
    *o++ = ' ';
    return o;
  }

  // To micrometres: the number run from q multiplied by 1000, taken apart
  // as split_um does (the sign, if any, before a; the digits up to m, the
  // point at m, if any, and the fraction digits from f to e). The common
  // shape, "-", digits and a point with at most three digits, gives a whole
  // number of up to 15 digits: the digits with the point moved three
  // places. kCompact: the shapes outside the common one give null instead of
  // going to scale_number_run, and e stays where it is.
  template <bool kCompact>
  [[gnu::always_inline]] char* um_parts(const char* q, const char* a, const char* m, const char* f, const char*& e,
                                        char* o) const {
    const bool negative = a != q;
    if (e != end && (cls[static_cast<unsigned char>(*e)] & kRun)) {
      if constexpr (kCompact) return nullptr;
      // A second sign or point.
      while (e != end && (cls[static_cast<unsigned char>(*e)] & kRun)) ++e;
      return scaled(q, e, o);
    }
    const std::size_t fraction = static_cast<std::size_t>(e - f);
    const char* z = a;
    while (z != m && *z == '0') ++z;
    const std::size_t whole = static_cast<std::size_t>(m - z);
    if (fraction > 3 || whole > 12 || (m == a && f == m)) {
      if constexpr (kCompact) return nullptr;
      return scaled(q, e, o);
    }
    if (whole == 0) return below_one(negative, f, fraction, o);
    *o = '-';
    o += negative;
    copy_short(o, z, whole, end);
    o += whole;
    if (std::endian::native == std::endian::little && end - f >= 4) {
      // The fraction's digits and "0" for the places it lacks, in one store.
      static constexpr std::uint32_t kKeep[] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu};
      std::uint32_t w;
      std::memcpy(&w, f, 4);
      w = (w & kKeep[fraction]) | (0x30303030u & ~kKeep[fraction]);
      std::memcpy(o, &w, 4);
    } else {
      o[0] = fraction > 0 ? f[0] : '0';
      o[1] = fraction > 1 ? f[1] : '0';
      o[2] = fraction > 2 ? f[2] : '0';
    }
    return o + 3;
  }

  // A value below one millimetre with up to three fraction digits: up to
  // three whole micrometres.
  [[gnu::always_inline]] static char* below_one(bool negative, const char* f, std::size_t fraction, char* o) {
    unsigned v = 0;
    for (std::size_t i = 0; i < 3; ++i) v = v * 10 + (i < fraction ? static_cast<unsigned>(f[i] - '0') : 0);
    if (v == 0) {
      *o++ = '0';
      return o;
    }
    if (negative) *o++ = '-';
    if (v >= 100) *o++ = static_cast<char>('0' + v / 100);
    if (v >= 10) *o++ = static_cast<char>('0' + v / 10 % 10);
    *o++ = static_cast<char>('0' + v % 10);
    return o;
  }
};
