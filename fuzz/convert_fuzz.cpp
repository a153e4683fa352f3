// Both line converters on arbitrary bytes, directive lists and marks.
//
// Properties:
// - convert_line and convert_text give exactly what a step-by-step
//   transcription of the conversion rules gives (result lines, whether a
//   line is appended, error messages, what is kept before a failing line);
// - convert_text's whole-text walk gives the bytes, counts and errors of
//   the line-by-line general path, with every build of its short-line
//   kernel that the CPU runs, in the default number style and in the others
//   (10 to 10000 increments, with or without a point);
// - a run's piece, converted by the whole-text walk with only the lines a
//   quick look cannot clear read again, gives the output and the findings
//   (report, round trip, both) of every line read one by one, in every
//   number style;
// - a result printed with an exponent ("E") is named by an exponent form
//   finding, and every such finding stands for one, in every number style,
//   as the plain conversion reads a line and as the one that keeps every
//   other byte reads it;
// - every character of a line is either carried into the result or named
//   in a finding of the report, each kind of dropped character by its kind
//   of finding, in every number style;
// - a failing convert_line leaves its output as it was;
// - a compact micrometre line whose divisible directives carry whole numbers
//   of at most 15 digits, converted to millimetres and back, gives the same
//   numbers again.
//
// Input: byte 0 chooses direction, mark, the findings compared, whether the
// round-trip line is built and whether a byte of number style follows
// (places 1 + its low two bits, a point with its third); then the two directive lists
// (length-prefixed), then the text. The step-by-step transcription knows
// the default style only; other styles are checked against the general path.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "engine/basics.h"
#include "engine/convert.h"
#include "engine/keep_other.h"
#include "engine/line_text.h"
#include "engine/report.h"
#include "engine/rules.h"
#include "engine/scan_rules.h"
#include "reference.h"
#include "support/findings.h"

namespace {

using engine::Direction;
using fuzz::shown;

std::string describe(Direction d, const std::string& div, const std::string& buk, char mark,
                     engine::NumberStyle style, std::string_view text) {
  return std::string(d == Direction::ToMillimetres ? "to mm" : "to um") + ", divisible " + shown(div) +
         ", non-divisible " + shown(buk) + ", mark " + shown(std::string(1, mark)) + ", 10^" +
         std::to_string(style.places) + (style.point ? " with a point" : "") + ", text " + shown(text);
}

template <class Context>
void check_line(Direction d, const engine::DirectiveSet& set, const reference::Directives& ref, char mark,
                std::string_view line, const Context& context) {
  const reference::LineResult want = d == Direction::ToMillimetres ? reference::to_millimetres(ref, mark, line)
                                                                  : reference::to_micrometres(ref, mark, line);
  const std::string before = "earlier output\r\n";
  std::string out = before;
  reference::LineResult got;
  try {
    got.appended = engine::convert_line(d, set, mark, line, out);
    FUZZ_CHECK(out.compare(0, before.size(), before) == 0, context() + ": earlier output changed");
    got.line = out.substr(before.size());
    // The appended flag tells whether a line goes out; an empty micrometre
    // result is none, so its text does not matter.
    if (!got.appended) got.line.clear();
  } catch (const engine::EngineError& e) {
    got.error = e.what();
    FUZZ_CHECK(out == before, context() + ": failing line changed the output to " + shown(out));
  }
  FUZZ_CHECK(got == want, context() + "\ngot:  " + (got.appended ? "line " : "no line ") + shown(got.line) +
                              " error " + shown(got.error) + "\nwant: " + (want.appended ? "line " : "no line ") +
                              shown(want.line) + " error " + shown(want.error));

  // The window's entry points hand the same line to a list.
  struct Lines : engine::LineSink {
    std::vector<std::string> lines;
    void append_line(std::string_view l) override { lines.emplace_back(l); }
  } sink;
  try {
    if (d == Direction::ToMillimetres) {
      engine::strrazbor(set, mark, line, sink);
    } else {
      engine::strrazborincpu(set, mark, line, sink);
    }
    FUZZ_CHECK(want.error.empty(), context() + ": line converter did not fail");
  } catch (const engine::EngineError& e) {
    FUZZ_CHECK(e.what() == want.error, context() + ": line converter failed with " + shown(e.what()));
  }
  const std::vector<std::string> expect =
      want.appended ? std::vector<std::string>{want.line} : std::vector<std::string>{};
  FUZZ_CHECK(sink.lines == expect, context() + ": line converter appended something else");
}

template <class Context>
void check_text(Direction d, const engine::DirectiveSet& set, const reference::Directives& ref, char mark,
                engine::NumberStyle style, std::string_view text, const Context& context) {
  const engine::Rules rules(d, set, mark, style);
  struct Outcome {
    std::string out, error;
    std::size_t count = 0, read = 0;
    std::vector<std::size_t> cut;
  };
  auto run = [&](auto convert) {
    Outcome r;
    try {
      r.count = convert(rules, text, r.out, &r.read, &r.cut);
    } catch (const engine::EngineError& e) {
      r.error = e.what();
    }
    return r;
  };
  const auto whole_text = [](const engine::Rules& rules, std::string_view text, std::string& out,
                             std::size_t* read, std::vector<std::size_t>* cut) {
    return engine::convert_with(rules, text, out, read, cut);
  };
  const Outcome fast = run(whole_text);
  // Every other build of the short-line kernel this CPU runs.
  for (const engine::Kernel k : engine::runnable_kernels()) {
    engine::use_kernel(k);
    const Outcome other = run(whole_text);
    engine::use_kernel(std::nullopt);
    FUZZ_CHECK(other.out == fast.out && other.error == fast.error && other.count == fast.count &&
                   other.read == fast.read && other.cut == fast.cut,
               context() + "\nthe " + std::string(engine::kernel_name(k)) + " kernel gives " + shown(other.out) +
                   " error " + shown(other.error));
  }
  // The same walk into a byte buffer that holds bytes before, as umconv
  // takes it: its own growth, and what is kept before a failing line.
  const Outcome buffered = run([](const engine::Rules& rules, std::string_view text, std::string& out,
                                  std::size_t* read, std::vector<std::size_t>* cut) {
    engine::ByteBuffer buffer;
    buffer.assign("earlier output\r\n");
    const auto keep = [&] { out.assign(buffer.view()); };
    try {
      const std::size_t written = engine::convert_with(rules, text, buffer, read, cut);
      keep();
      return written;
    } catch (...) {
      keep();
      throw;
    }
  });
  FUZZ_CHECK(buffered.out == "earlier output\r\n" + fast.out && buffered.error == fast.error && buffered.count == fast.count &&
                 buffered.read == fast.read && buffered.cut == fast.cut,
             context() + "\ninto a byte buffer gives " + shown(buffered.out) + " error " + shown(buffered.error));
  if (style == engine::NumberStyle{}) {
    const reference::TextResult want = reference::convert_text(d, ref, mark, text, engine::kMaxLineRead);
    FUZZ_CHECK(fast.out == want.out && fast.error == want.error && (!fast.error.empty() || fast.count == want.lines),
               context() + "\nwhole text gives " + shown(fast.out) + " error " + shown(fast.error) + "\nwant " +
                   shown(want.out) + " error " + shown(want.error));
  }
  // The whole-text walk against the line-by-line general path, byte for
  // byte, with the lines read and the lines cut.
  const Outcome general = run([](const engine::Rules& rules, std::string_view text, std::string& out,
                                 std::size_t* read, std::vector<std::size_t>* cut) {
    return engine::convert_with_general(rules, text, out, read, cut);
  });
  FUZZ_CHECK(fast.out == general.out && fast.error == general.error && fast.count == general.count &&
                 fast.read == general.read && fast.cut == general.cut,
             context() + "\nwhole-text walk gives " + shown(fast.out) + " error " + shown(fast.error) + " lines " +
                 std::to_string(fast.count) + "/" + std::to_string(fast.read) + "\nline by line " +
                 shown(general.out) + " error " + shown(general.error) + " lines " + std::to_string(general.count) +
                 "/" + std::to_string(general.read));
}

// The findings of the run's piece, with every kernel build the CPU runs,
// against those of every line read one by one; mode picks check (0x80),
// report, or both (0x90). Only where the
// whole-text walk covers the lists and the mark: elsewhere the run reads
// every line one by one itself.
template <class Context>
void check_findings(Direction d, const engine::DirectiveSet& set, char mark, engine::NumberStyle style,
                    std::uint8_t mode, std::string_view text, const Context& context) {
  const engine::Rules rules(d, set, mark, style);
  if (rules.classes() == nullptr) return;
  const bool check = (mode & 0x80) != 0, report = !check || (mode & 0x10) != 0;
  // Each build's kernel does its own quick look.
  for (const engine::Kernel k : engine::runnable_kernels()) {
    engine::use_kernel(k);
    const std::string differs = support::piece_differs(rules, report, check, text);
    FUZZ_CHECK(differs.empty(), context() + (report ? " report" : "") + (check ? " check" : "") + ", the " +
                                    std::string(engine::kernel_name(k)) +
                                    " kernel\nthe run's piece and line by line differ: " + differs);
  }
  engine::use_kernel(std::nullopt);
}

// How many of findings are exponent form findings.
std::size_t exponent_findings(const std::vector<engine::Finding>& findings) {
  std::size_t n = 0;
  for (const engine::Finding& f : findings) n += f.kind == engine::Finding::Kind::ExponentForm;
  return n;
}

// "Printed with E" <=> "an exponent form finding", line by line. The plain
// conversion writes no "E" of its own but a printed number's where no
// listed letter is one and the mark is neither "E" nor "e": a line's result holds one
// exactly when the line has the finding (directives in a row that take one
// number print it twice and are told once). With every other byte kept,
// each number is printed once in place of a text that holds no "E": the
// result holds as many more "E" than the line as there are findings.
template <class Context>
void check_exponent_findings(Direction d, const engine::DirectiveSet& set, char mark, engine::NumberStyle style,
                             std::string_view text, const Context& context) {
  // To micrometres the result is upper-cased, a mark "e" with it.
  if (mark == 'E' || mark == 'e' || set.kind('E') != engine::DirectiveKind::None) return;
  engine::LineReading plain(d, set, mark, style), kept_reading(d, set, mark, style, true);
  const engine::KeptConversion kept(d, set, mark, style);
  std::vector<engine::Finding> findings;
  std::string result;
  auto plain_line = [&](std::string_view line) {
    line = line.substr(0, std::min(line.size(), engine::kMaxLineRead));
    result.clear();
    try {
      engine::convert_line(d, set, mark, line, result, style);
    } catch (const engine::EngineError&) {
      return;
    }
    findings.clear();
    plain.read(line);
    engine::report_line(plain, line, 1, false, findings);
    FUZZ_CHECK((result.find('E') != std::string::npos) == (exponent_findings(findings) > 0),
               context() + "\nthe line " + shown(line) + " gives " + shown(result) + " with " +
                   std::to_string(exponent_findings(findings)) + " exponent form findings");
  };
  engine::LineSplitter lines(engine::kMaxLineRead + 1);
  lines.feed(text, plain_line);
  lines.finish(plain_line);
  // With every other byte kept: each line up to its end, the first NUL ending the text.
  const std::string_view all = text.substr(0, std::min(text.find('\0'), text.size()));
  for (std::size_t from = 0; from < all.size();) {
    const std::size_t end = std::min(all.find_first_of("\r\n", from), all.size());
    const std::string_view line = all.substr(from, end - from);
    from = end + (end < all.size() ? engine::line_end_length(all, end) : 1);
    result.clear();
    try {
      kept.line(line, result);
    } catch (const engine::EngineError&) {
      continue;
    }
    findings.clear();
    kept_reading.read(line);
    engine::report_line(kept_reading, line, 1, false, findings);
    const auto es = [](std::string_view s) { return static_cast<std::size_t>(std::count(s.begin(), s.end(), 'E')); };
    FUZZ_CHECK(es(result) - es(line) == exponent_findings(findings),
               context() + "\nkept, the line " + shown(line) + " gives " + shown(result) + " with " +
                   std::to_string(exponent_findings(findings)) + " exponent form findings");
  }
}

// A byte no rule of the line reading looks at: no directive, not the mark,
// no line end, comment start, number or copy character. 0 when every byte
// is one.
char inert_byte(const engine::DirectiveSet& set, char mark) {
  for (int b = 1; b < 256; ++b) {
    const char c = static_cast<char>(b);
    if (set.kind(static_cast<unsigned char>(c)) == engine::DirectiveKind::None && c != mark &&
        !engine::scan::is_line_end(c) && !engine::scan::is_comment_start(c) &&
        !engine::scan::number_start(Direction::ToMicrometres, mark, c) && !engine::scan::copy_char(c) &&
        !engine::scan::is_gap(c))
      return c;
  }
  return 0;
}

// Every character of a line is either carried into the result or named in
// a finding, line by line as the report reads them: taking the comments
// out and putting an inert byte in place of every character the report
// calls dropped leaves the result as it was (where no point is a
// directive, below), and the findings name exactly those characters, each
// kind by its kind of finding; what is left out unnamed is a blank.
template <class Context>
void check_every_character_told(Direction d, const engine::DirectiveSet& set, char mark, engine::NumberStyle style,
                                std::string_view text, const Context& context) {
  using engine::Fate;
  using K = engine::Finding::Kind;
  const char inert = inert_byte(set, mark);
  if (inert == 0) return;
  // A point in a list is the one directive whose result reads the bytes
  // beside it: it is copied twice where it stands between two digits, and
  // a digit before it may be a dropped one ("3.9" with "." listed). The
  // result is then not that of the masked line, though every character is
  // still carried or named.
  const bool points_listed = set.kind('.') != engine::DirectiveKind::None ||
                             set.kind(',') != engine::DirectiveKind::None ||
                             set.kind(static_cast<unsigned char>(mark)) != engine::DirectiveKind::None;
  engine::LineReading reading(d, set, mark, style);
  std::vector<engine::Finding> findings;
  std::string result, masked, again;
  auto on_line = [&](std::string_view line) {
    line = line.substr(0, std::min(line.size(), engine::kMaxLineRead));
    result.clear();
    try {
      engine::convert_line(d, set, mark, line, result, style);
    } catch (const engine::EngineError&) {
      return;  // a line the conversion rejects has no result to agree with
    }
    reading.read(line);
    findings.clear();
    engine::report_line(reading, line, 1, false, findings);
    const std::vector<Fate>& fates = reading.fates();
    FUZZ_CHECK(fates.size() == line.size(), context() + "\nthe line " + shown(line) + " has " +
                                                std::to_string(fates.size()) + " fates");
    masked.clear();
    std::size_t letters = 0, others = 0, comments = 0, skips = 0;
    for (std::size_t p = 0; p < line.size(); ++p) {
      const Fate f = fates[p];
      // What is left out unnamed is layout: a space or a tab.
      FUZZ_CHECK(f != Fate::Blank || engine::scan::is_gap(line[p]),
                 context() + "\nthe line " + shown(line) + " has a blank of another byte at " + std::to_string(p));
      letters += f == Fate::Letter;
      others += f == Fate::Other;
      skips += f == Fate::BlockSkip;
      comments += f == Fate::Comment;
      // A comment is taken out, and the text on either side joins.
      if (f != Fate::Comment) masked += f == Fate::Carried || f == Fate::Blank ? line[p] : inert;
    }
    again.clear();
    engine::convert_line(d, set, mark, masked, again, style);
    FUZZ_CHECK(points_listed || again == result, context() + "\nthe line " + shown(line) + " gives " + shown(result) +
                                    ", with what the report calls dropped masked " + shown(masked) + " it gives " +
                                    shown(again));
    // A fraction is one run in the code, also where a comment stood inside it.
    const std::vector<Fate>& code_fates = reading.code_fates();
    std::size_t fractions = 0;
    for (std::size_t p = 0; p < code_fates.size(); ++p)
      fractions += code_fates[p] == Fate::Fraction && (p == 0 || code_fates[p - 1] != Fate::Fraction);
    std::size_t named_letters = 0, named_others = 0, named_comments = 0, named_fractions = 0, named_skips = 0;
    for (const engine::Finding& f : findings) {
      if (f.kind == K::DroppedLetter) named_letters += f.text.size();
      if (f.kind == K::DroppedOther) named_others += f.text.size();
      if (f.kind == K::Comment) ++named_comments;
      if (f.kind == K::FractionCut) ++named_fractions;
      if (f.kind == K::BlockSkip) ++named_skips;
    }
    FUZZ_CHECK(letters == named_letters && others == named_others && (comments > 0) == (named_comments > 0) &&
                   fractions == named_fractions && skips == named_skips,
               context() + "\nthe line " + shown(line) + ": letters " + std::to_string(letters) + " named " +
                   std::to_string(named_letters) + ", others " + std::to_string(others) + " named " +
                   std::to_string(named_others) + ", comments " + std::to_string(comments) + " named " +
                   std::to_string(named_comments) + ", fractions " + std::to_string(fractions) + " named " +
                   std::to_string(named_fractions) + ", block skips " + std::to_string(skips) + " named " +
                   std::to_string(named_skips));
  };
  engine::LineSplitter lines(engine::kMaxLineRead + 1);
  lines.feed(text, on_line);
  lines.finish(on_line);
}

// A compact micrometre line from the input: divisible directives with whole
// numbers of 1 to 15 digits (leading zeros and signs allowed), non-divisible
// directives with their digits, separators. Letters are Latin capitals; "S"
// is left out of the non-divisible list, whose S rule adds a blank.
void check_round_trip(FuzzedDataProvider& in) {
  std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string div, buk;
  const std::size_t div_count = in.ConsumeIntegralInRange<std::size_t>(1, 6);
  const std::size_t buk_count = in.ConsumeIntegralInRange<std::size_t>(0, 5);
  for (std::size_t i = 0; i < div_count + buk_count; ++i) {
    const std::size_t at = in.ConsumeIntegralInRange<std::size_t>(0, letters.size() - 1);
    const char c = letters[at];
    if (i >= div_count && c == 'S') continue;
    letters.erase(at, 1);
    // Either case in the lists: matching ignores it.
    const char listed = in.ConsumeBool() ? static_cast<char>(c - 'A' + 'a') : c;
    (i < div_count ? div : buk) += listed;
  }
  std::string line, expect;
  const std::size_t tokens = in.ConsumeIntegralInRange<std::size_t>(1, 40);
  for (std::size_t t = 0; t < tokens && in.remaining_bytes() > 0; ++t) {
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick % 8 == 7) {
      line += '_';
      expect += '_';
    } else if (!buk.empty() && pick % 8 >= 5) {
      std::string token(1, static_cast<char>(buk[pick % buk.size()] & ~0x20));
      if (in.ConsumeBool()) token += '-';
      const std::size_t digits = in.ConsumeIntegralInRange<std::size_t>(0, 6);
      for (std::size_t i = 0; i < digits; ++i) token += static_cast<char>('0' + in.ConsumeIntegralInRange(0, 9));
      line += token;
      expect += token;
    } else {
      const char letter = static_cast<char>(div[pick % div.size()] & ~0x20);
      const bool negative = in.ConsumeBool();
      std::string digits;
      const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(1, 15);
      for (std::size_t i = 0; i < count; ++i) digits += static_cast<char>('0' + in.ConsumeIntegralInRange(0, 9));
      line += letter + std::string(negative ? "-" : "") + digits;
      std::string canonical = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
      if (canonical.empty()) {
        canonical = "0";
      } else if (negative) {
        canonical = "-" + canonical;
      }
      expect += letter + canonical;
    }
  }
  engine::DirectiveSet set;
  set.build_directives(div, buk);
  const auto context = [&] {
    return "round trip with divisible " + shown(div) + ", non-divisible " + shown(buk) + ": " + shown(line);
  };
  std::string mm, um;
  try {
    engine::convert_line(Direction::ToMillimetres, set, ',', line, mm);
    engine::convert_line(Direction::ToMicrometres, set, ',', mm, um);
  } catch (const engine::EngineError& e) {
    fuzz::fail("round trip converts", context() + ": " + e.what());
  }
  FUZZ_CHECK(um == expect, context() + " -> " + shown(mm) + " -> " + shown(um) + ", want " + shown(expect));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint8_t mode = in.ConsumeIntegral<std::uint8_t>();
  if ((mode & 0x30) == 0x30) {
    check_round_trip(in);
    return 0;
  }
  const Direction d = (mode & 1) != 0 ? Direction::ToMicrometres : Direction::ToMillimetres;
  char mark = (mode & 2) != 0 ? ',' : '.';
  if ((mode & 0xC) == 0xC) mark = static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
  engine::NumberStyle style;
  if ((mode & 0x40) != 0) {
    const std::uint8_t b = in.ConsumeIntegral<std::uint8_t>();
    style = {1 + (b & 3), (b & 4) != 0};
  }
  const std::string div = in.ConsumeRandomLengthString(12);
  const std::string buk = in.ConsumeRandomLengthString(12);
  const std::string text = in.ConsumeRemainingBytesAsString();

  engine::DirectiveSet set;
  set.build_directives(div, buk);
  const reference::Directives ref(div, buk);
  const auto context = [&] { return describe(d, div, buk, mark, style, text); };
  // The whole input as one line (line-end bytes and all), and as a text.
  if (style == engine::NumberStyle{}) check_line(d, set, ref, mark, text, context);
  check_text(d, set, ref, mark, style, text, context);
  check_findings(d, set, mark, style, mode, text, context);
  check_exponent_findings(d, set, mark, style, text, context);
  check_every_character_told(d, set, mark, style, text, context);
  return 0;
}
