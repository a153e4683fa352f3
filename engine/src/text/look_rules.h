// The quick look of screen.h, stated once, token by token as the
// short-line kernel reads a line (kernel.h, kLook), so that it costs the
// kernel a few comparisons per token it reads anyway. A line is clear when
// every byte of it is carried by a directive's token or is a blank the
// conversion drops as layout:
// - each divisible directive has its number right behind it, with a digit
//   (to micrometres a point alone also, see number_um), within the bounds
//   no number finding names (QuietNumbers), and nothing but blanks behind
//   it up to the next token (number_mm, number_um);
// - each non-divisible directive's run is one the kernel copies whole (to
//   millimetres blanks, "-" and digits, to micrometres digits and at most
//   one blank behind them);
// - behind the separator and before the first token stand blanks only
//   (behind_separator, before_first);
// - no token is a comment's start or a byte of no list.
// A line the kernel leaves to the walk is never clear (text.cpp): each
// shape it leaves either has a finding (a number of no digit or of more
// than 15, a second sign or point, a comment, a tab) or is rare enough for
// the reading to take (a point in a copied run, "N-5", a line of 64 bytes
// or more). The whole values a clear line gets without a point are those
// its printer counts (Printer::mm_digits, kCount). Included inside the
// namespace of one level, after LineMasks.

namespace look {

// A divisible directive's number to millimetres: q the byte behind the
// directive, b the number's start past any blanks, a its digits' start
// behind the sign, n the digits (1 to 15: the kernel leaves a number of
// no digit or of more), next the place of the next token.
[[gnu::always_inline]] inline bool number_mm(const LineMasks& m, const QuietNumbers& quiet, const char* p,
                                             const char* q, const char* b, const char* a, std::size_t n,
                                             unsigned next) {
  if (b != q) return false;
  const auto digits_end = static_cast<unsigned>(a - p) + static_cast<unsigned>(n);
  return static_cast<std::size_t>(a - q) + n <= quiet.length && n <= quiet.whole && m.blanks_only(digits_end, next);
}

// The same to micrometres: the whole digits from a to point, the fraction
// digits from f to e (f = e = point without a point). A number without a
// digit the kernel takes is a point alone ("X.", "X-."): it gives 0, which
// no finding names, so the look does not spend a test per number on it.
[[gnu::always_inline]] inline bool number_um(const LineMasks& m, const QuietNumbers& quiet, const char* p,
                                             const char* q, const char* b, const char* a, const char* point,
                                             const char* f, const char* e, unsigned next) {
  return b == q && static_cast<std::size_t>(e - q) <= quiet.length &&
         static_cast<std::size_t>(point - a) <= quiet.whole && static_cast<std::size_t>(e - f) <= quiet.fraction &&
         m.blanks_only(static_cast<unsigned>(e - p), next);
}

// The separator at `at`: nothing but blanks behind it up to the next token.
[[gnu::always_inline]] inline bool behind_separator(const LineMasks& m, unsigned at, unsigned next) {
  return m.blanks_only(at + 1, next);
}

// Nothing but blanks before the line's first token (the line end when it has none).
[[gnu::always_inline]] inline bool before_first(const LineMasks& m, unsigned line_end) {
  const std::uint64_t end_bit = std::uint64_t{1} << line_end;
  const auto first = static_cast<unsigned>(__builtin_ctzll((~m.scanned & (end_bit - 1)) | end_bit));
  return m.blanks_only(0, first);
}

}  // namespace look
