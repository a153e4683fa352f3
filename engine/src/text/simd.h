// Sixteen bytes at a time, for the tiers of the whole-text conversion, and
// the byte rules of scan_rules.h as masks over them: bit i of bits() stands
// for byte i. Included inside the namespace of one CPU level, after its
// prelude (kernel_prelude.h), which says with UMCONV_SIMD_SSE2 whether the
// level has SSE2. The portable form states each mask with the rules'
// own predicates; the SSE2 form is checked against it (masks_follow_rules).

#if UMCONV_SIMD_SSE2

struct Bytes16 {
  __m128i v;
};
struct Mask16 {
  __m128i v;
};

[[gnu::always_inline]] inline Bytes16 load16(const char* p) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
}
[[gnu::always_inline]] inline void store16(char* o, Bytes16 x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), x.v);
}
[[gnu::always_inline]] inline Mask16 operator|(Mask16 a, Mask16 b) { return {_mm_or_si128(a.v, b.v)}; }
[[gnu::always_inline]] inline unsigned bits(Mask16 m) { return static_cast<unsigned>(_mm_movemask_epi8(m.v)); }

[[gnu::always_inline]] inline Mask16 digits(Bytes16 x) {
  const __m128i d = _mm_sub_epi8(x.v, _mm_set1_epi8('0'));
  return {_mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d)};
}
[[gnu::always_inline]] inline Mask16 signs(Bytes16 x) { return {_mm_cmpeq_epi8(x.v, _mm_set1_epi8('-'))}; }
[[gnu::always_inline]] inline Mask16 blanks(Bytes16 x) { return {_mm_cmpeq_epi8(x.v, _mm_set1_epi8(' '))}; }
// "," and "." are the two bytes that are "." once bit 1 is set.
[[gnu::always_inline]] inline Mask16 points(Bytes16 x) {
  return {_mm_cmpeq_epi8(_mm_or_si128(x.v, _mm_set1_epi8(2)), _mm_set1_epi8('.'))};
}
// The control bytes up to CR, the line ends among them.
[[gnu::always_inline]] inline Mask16 controls(Bytes16 x) {
  return {_mm_cmpeq_epi8(_mm_min_epu8(x.v, _mm_set1_epi8('\r')), x.v)};
}

[[gnu::always_inline]] inline Mask16 equals(Bytes16 x, char c) { return {_mm_cmpeq_epi8(x.v, _mm_set1_epi8(c))}; }
// The bytes from c up (unsigned).
[[gnu::always_inline]] inline Mask16 at_least(Bytes16 x, unsigned char c) {
  return {_mm_cmpeq_epi8(_mm_max_epu8(x.v, _mm_set1_epi8(static_cast<char>(c))), x.v)};
}

#else

struct Bytes16 {
  char b[16];
};
struct Mask16 {
  unsigned m;
};

[[gnu::always_inline]] inline Bytes16 load16(const char* p) {
  Bytes16 x;
  std::memcpy(x.b, p, 16);
  return x;
}
[[gnu::always_inline]] inline void store16(char* o, Bytes16 x) { std::memcpy(o, x.b, 16); }
[[gnu::always_inline]] inline Mask16 operator|(Mask16 a, Mask16 b) { return {a.m | b.m}; }
[[gnu::always_inline]] inline unsigned bits(Mask16 m) { return m.m; }

template <class Rule>
[[gnu::always_inline]] inline Mask16 where(Bytes16 x, Rule rule) {
  unsigned m = 0;
  for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(rule(x.b[i])) << i;
  return {m};
}
[[gnu::always_inline]] inline Mask16 digits(Bytes16 x) { return where(x, scan::is_digit); }
[[gnu::always_inline]] inline Mask16 signs(Bytes16 x) { return where(x, scan::is_sign); }
[[gnu::always_inline]] inline Mask16 blanks(Bytes16 x) { return where(x, scan::is_blank); }
[[gnu::always_inline]] inline Mask16 points(Bytes16 x) {
  return where(x, [](char c) { return scan::is_point(',', c); });
}
[[gnu::always_inline]] inline Mask16 controls(Bytes16 x) {
  return where(x, [](char c) { return static_cast<unsigned char>(c) <= '\r'; });
}
[[gnu::always_inline]] inline Mask16 equals(Bytes16 x, char c) {
  return where(x, [c](char b) { return b == c; });
}
[[gnu::always_inline]] inline Mask16 at_least(Bytes16 x, unsigned char c) {
  return where(x, [c](char b) { return static_cast<unsigned char>(b) >= c; });
}

#endif

[[gnu::always_inline]] inline unsigned digit_bits(Bytes16 x) { return bits(digits(x)); }

// The number of set bits of a 16-bit mask before the first clear one, 16
// when all are set.
[[gnu::always_inline]] inline std::size_t leading_ones(unsigned mask) {
  const unsigned clear = ~mask & 0xFFFFu;
  return clear == 0 ? 16 : static_cast<std::size_t>(__builtin_ctz(clear));
}

// Whether the masks agree with the rules on every byte: what a test asks of
// each CPU level.
inline bool masks_follow_rules() {
  for (int from = 0; from < 256; from += 16) {
    char bytes[16];
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<char>(from + i);
    const Bytes16 x = load16(bytes);
    for (int i = 0; i < 16; ++i) {
      const char c = bytes[i];
      const auto at = [i](Mask16 m) { return ((bits(m) >> i) & 1u) != 0; };
      if (at(digits(x)) != scan::is_digit(c) || at(signs(x)) != scan::is_sign(c) ||
          at(blanks(x)) != scan::is_blank(c) || at(points(x)) != scan::is_point(',', c))
        return false;
      // The control bytes are those up to CR, and every line end is one.
      if (at(controls(x)) != (static_cast<unsigned char>(c) <= '\r') || (scan::is_line_end(c) && !at(controls(x))))
        return false;
    }
  }
  return true;
}
