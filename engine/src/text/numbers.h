// The number printers of the walk and of the short-line kernel: a
// divisible directive's number text, scaled by 10^places of the style S
// (scaled_print.h: compiled in, or read at run time), written straight into
// the output. The shapes are told apart here and printed by scaled_print.h,
// the digit arithmetic's one home; every other text goes to
// scale_number_run, the one home of the reading. Included inside the
// namespace of one CPU level, after its prelude.

template <Direction D, class S>
struct Printer {
  const std::uint8_t* cls;  // the byte classes
  const char* end;          // the text's end
  char mark;
  S style;

  // The printed scaled number of the text [q, e) through scale_number_run.
  char* scaled(const char* q, const char* e, char* o) const {
    char buf[kMaxPrintedNumber];
    const std::size_t n = scale_number_run(std::string_view(q, static_cast<std::size_t>(e - q)), D, mark, buf,
                                           style.number_style());
    std::memcpy(o, buf, n);
    return o + n;
  }

  // To millimetres: the number text [q, e) ("-" or a digit, then digits;
  // the digits from a) divided by 10^places, and a blank
  // (scaled::mm_significant up to 15 significant digits). kCompact: there
  // are 1 to 15 digits, and 16 bytes can be read from each of them. kCount
  // (without a point): a whole value other than zero, of up to 15
  // significant digits, adds one to *whole_values.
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
    if (a == e || k > 15) [[unlikely]] {
      o = scaled(q, e, o);
    } else if (k == 0) [[unlikely]] {
      *o++ = '0';
      if (style.point()) *o++ = mark;
    } else {
      bool whole = false;
      o = scaled::mm_significant<S, kCompact>(style, mark, a != q, z, e, end, o, whole);
      if constexpr (kCount) {
        if (!style.point()) *whole_values += whole;
      }
    }
    *o++ = ' ';
    return o;
  }

  // To micrometres: the number run from q multiplied by 10^places, taken
  // apart as split_um does (the sign, if any, before a; the digits up to m,
  // the point at m, if any, and the fraction digits from f to e). The common
  // shape, "-", digits and a point with at most places digits, gives a whole
  // number of up to 15 digits (scaled::um_whole); more decimals move the
  // mark into the fraction (scaled::um_into_fraction). kCompact: the shapes
  // outside those give null instead of going to scale_number_run, and e
  // stays where it is.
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
    const std::size_t places = style.places();
    const std::size_t fraction = static_cast<std::size_t>(e - f);
    const char* z = a;
    while (z != m && *z == '0') ++z;
    const std::size_t whole = static_cast<std::size_t>(m - z);
    if (fraction <= places) {
      if (whole <= 15 - places && !(m == a && f == m))
        return scaled::um_whole(style, negative, z, whole, f, fraction, end, o);
    }
    if (fraction > places && whole + fraction <= 15) {
      // More decimals than the style's places ("X49.8330", "X0.000125").
      char* const w = scaled::um_into_fraction(style, mark, negative, z, m, f, e, end, o);
      if (w != nullptr) return w;
    }
    if constexpr (kCompact) return nullptr;
    return scaled(q, e, o);
  }
};
