// The number printers of the walk and of the short-line kernel: a
// divisible directive's number text, scaled by 10^places of the style S
// (StyleOf, kernel_api.h), written straight into the output. The common shapes are printed here, exact as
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

// Writes the mark and the kPlaces digits before e, and returns how many of
// those bytes count: up to the last digit that is not 0, none when all are
// 0. The digits before e - kPlaces need not be readable, except e[-4] for
// three places.
template <std::size_t kPlaces>
[[gnu::always_inline]] inline std::size_t put_mark_and_fraction(const char* e, char* o, char mark) {
  if constexpr (kPlaces >= 3 && std::endian::native == std::endian::little) {
    std::uint32_t w;  // three places: the last whole digit and the fraction; four: the fraction
    std::memcpy(&w, e - 4, 4);
    if constexpr (kPlaces == 3) {
      const std::uint32_t t = (w & 0xFFFFFF00u) | static_cast<unsigned char>(mark);
      std::memcpy(o, &t, 4);
      // Fraction zeros at the end: the high zero bytes of w ^ "0000", up to three.
      static constexpr std::uint8_t kCounts[] = {4, 3, 2, 0};
      return kCounts[__builtin_clz((w ^ 0x30303030u) | 0xFFu) >> 3];
    } else {
      o[0] = mark;
      std::memcpy(o + 1, &w, 4);
      // The highest byte of w ^ "0000" that is not 0 is the last digit that counts.
      const std::uint32_t x = w ^ 0x30303030u;
      return x == 0 ? 0 : static_cast<std::size_t>((31 - __builtin_clz(x)) >> 3) + 2;
    }
  } else {
    std::size_t len = 0;
    o[0] = mark;
    for (std::size_t i = 0; i < kPlaces; ++i) {
      o[1 + i] = (e - kPlaces)[i];
      if (o[1 + i] != '0') len = i + 2;
    }
    return len;
  }
}

template <Direction D, class S>
struct Printer {
  const std::uint8_t* cls;  // the byte classes
  const char* end;          // the text's end
  char mark;

  // The printed scaled number of the text [q, e) through scale_number_run.
  char* scaled(const char* q, const char* e, char* o) const {
    char buf[kMaxPrintedNumber];
    const std::size_t n = scale_number_run(std::string_view(q, static_cast<std::size_t>(e - q)), D, mark, buf,
                                           S::number_style());
    std::memcpy(o, buf, n);
    return o + n;
  }

  // To millimetres: the number text [q, e) ("-" or a digit, then digits;
  // the digits from a) divided by 10^places, and a blank. Up to 15
  // significant digits it is the digits with the mark places from the right
  // and trailing fraction zeros dropped; with a point the mark stays on a
  // whole value. kCompact: there are 1 to 15 digits, and 16 bytes can be
  // read from each of them. kCount (without a point): a whole value other
  // than zero, of up to 15 significant digits, adds one to *whole_values.
  template <bool kCompact, bool kCount = false>
  [[gnu::always_inline]] char* mm_digits(const char* q, const char* a, const char* e, char* o,
                                         std::size_t* whole_values = nullptr) const {
    if constexpr (kCompact) {
      if (a == e || e - a > 15) __builtin_unreachable();
    }
    const char* z = a;  // the first significant digit; leading zeros are rare
    if (a != e && *a == '0') [[unlikely]] {
      while (z != e && *z == '0') ++z;
    }
    const std::size_t k = static_cast<std::size_t>(e - z);
    constexpr std::size_t places = S::places();
    if (a == e || k > 15) [[unlikely]] {
      o = scaled(q, e, o);
    } else if (k == 0) [[unlikely]] {
      *o++ = '0';
      if constexpr (S::point()) *o++ = mark;
    } else {
      *o = '-';  // the sign without a branch: signs come at random
      o += a != q;
      if (k > places) [[likely]] {
        const std::size_t whole = k - places;
        if constexpr (kCompact) {
          std::memcpy(o, z, 16);
        } else {
          copy_short(o, z, whole, end);
        }
        o += whole;
        std::size_t fraction = put_mark_and_fraction<places>(e, o, mark);
        if constexpr (kCount && !S::point()) *whole_values += fraction == 0;
        if constexpr (S::point()) fraction += fraction == 0;  // the mark alone
        o += fraction;
      } else {
        o[0] = '0';
        o[1] = mark;
        for (std::size_t i = 0; i < places; ++i) o[2 + i] = '0';
        for (std::size_t i = 0; i < k; ++i) o[2 + places - k + i] = z[i];
        std::size_t len = 2 + places;
        while (o[len - 1] == '0') --len;
        o += len;
      }
    }
    *o++ = ' ';
    return o;
  }

  // To micrometres: the number run from q multiplied by 10^places, taken
  // apart as split_um does (the sign, if any, before a; the digits up to m,
  // the point at m, if any, and the fraction digits from f to e). The common
  // shape, "-", digits and a point with at most places digits, gives a whole
  // number of up to 15 digits: the digits with the point moved places
  // places (a point asks for nothing more: the value is whole, and no
  // exponent form). kCompact: the shapes outside the common one give null
  // instead of going to scale_number_run, and e stays where it is.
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
    constexpr std::size_t places = S::places();
    const std::size_t fraction = static_cast<std::size_t>(e - f);
    const char* z = a;
    while (z != m && *z == '0') ++z;
    const std::size_t whole = static_cast<std::size_t>(m - z);
    if (fraction > places || whole > 15 - places || (m == a && f == m)) {
      if (fraction > places && whole + fraction <= 15) {
        // More decimals than the style's places ("X49.8330", "X0.000125"):
        // the mark moves into the fraction.
        char* const w = into_fraction(negative, z, m, f, e, o);
        if (w != nullptr) return w;
      }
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
      static constexpr std::uint32_t kKeep[] = {0, 0xFFu, 0xFFFFu, 0xFFFFFFu, 0xFFFFFFFFu};
      std::uint32_t w;
      std::memcpy(&w, f, 4);
      w = (w & kKeep[fraction]) | (0x30303030u & ~kKeep[fraction]);
      std::memcpy(o, &w, 4);
    } else {
      // One statement per place: a loop builds slower code around it.
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((o[I] = fraction > I ? f[I] : '0'), ...);
      }(std::make_index_sequence<places>{});
    }
    return o + places;
  }

  // The number of the digits [z, m) and the fraction [f, e), which has more
  // than places digits and at most 15 with the whole ones, moved places to
  // the left: the whole digits and the fraction's first places ones, then
  // the mark and the rest of the fraction without its trailing zeros. Null
  // below 0.0001 micrometres, where the exponent form begins.
  [[gnu::always_inline]] char* into_fraction(bool negative, const char* z, const char* m, const char* f,
                                             const char* e, char* o) const {
    constexpr std::size_t places = S::places();
    const char* const rest = f + places;
    const char* rest_end = e;
    while (rest_end != rest && rest_end[-1] == '0') --rest_end;
    const char* g = f;  // the fraction's first digit that is a whole one of the result
    if (m == z) {
      while (g != rest && *g == '0') ++g;
    }
    const bool below_one = m == z && g == rest;
    if (below_one) {
      const char* r = rest;
      while (r != rest_end && *r == '0') ++r;
      if (r - rest > 3) return nullptr;
    }
    *o = '-';
    o += negative && !(below_one && rest_end == rest);  // 0 has no sign
    const std::size_t whole = static_cast<std::size_t>(m - z);
    copy_short(o, z, whole, end);
    o += whole;
    if (below_one) *o++ = '0';
    for (; g != rest; ++g) *o++ = *g;
    if (rest_end != rest) {
      *o++ = mark;
      const std::size_t n = static_cast<std::size_t>(rest_end - rest);
      copy_short(o, rest, n, end);
      o += n;
    }
    return o;
  }

  // A value below one millimetre with up to places fraction digits: up to
  // places whole micrometres.
  [[gnu::always_inline]] static char* below_one(bool negative, const char* f, std::size_t fraction, char* o) {
    constexpr std::size_t places = S::places();
    unsigned v = 0;
    for (std::size_t i = 0; i < places; ++i) v = v * 10 + (i < fraction ? static_cast<unsigned>(f[i] - '0') : 0);
    if (v == 0) {
      *o++ = '0';
      return o;
    }
    if (negative) *o++ = '-';
    if (places > 3 && v >= 1000) *o++ = static_cast<char>('0' + v / 1000);
    if (v >= 100) *o++ = static_cast<char>('0' + (places > 3 ? v / 100 % 10 : v / 100));
    if (v >= 10) *o++ = static_cast<char>('0' + v / 10 % 10);
    *o++ = static_cast<char>('0' + v % 10);
    return o;
  }
};
