// The conversion that keeps every other byte, on arbitrary bytes, divisible
// lists, marks and number styles.
//
// Properties:
// - the text through the short-line kernel (every build the CPU runs) gives
//   the bytes, the lines read and the error of the line-by-line form;
// - the line-by-line form gives what a plain transcription of the rules
//   gives: each line with its comments, its words and every byte outside the
//   numbers of divisible directives as it stands, each such number
//   (scan::kept_number) printed by scale_number_run without the blanks
//   inside it, the line end as it stood; at an error, the lines before the
//   failing one and its message.
//
// Input: the last byte chooses direction (bit 0), mark "," or "." (bit 1),
// places 1 + bits 2-3, and a point (bit 4); the byte before it the length
// (up to 8) of the divisible list the input starts with; the rest is the text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <optional>
#include <string>

#include "check.h"
#include "engine/codepage.h"
#include "engine/comments.h"
#include "engine/convert.h"
#include "engine/keep_other.h"
#include "engine/scan_rules.h"

namespace {

using engine::Direction;

struct Outcome {
  std::string out, error;
  std::size_t read = 0;
  bool operator==(const Outcome&) const = default;
};

// The rules written out plainly, one line at a time.
std::string reference_line(const engine::KeptConversion& kept, std::string_view line) {
  const std::vector<engine::Span> comments = engine::comment_spans(line);
  std::string out;
  std::size_t next = 0;
  for (std::size_t p = 0; p < line.size(); ++p) {
    if (next < comments.size() && comments[next].begin == p) {
      out.append(line.substr(p, comments[next].end - p));
      p = comments[next++].end - 1;
      continue;
    }
    // A letter behind a letter, underscores between them or not, is part of a word.
    std::size_t q = p;
    while (q > 0 && line[q - 1] == '_') --q;
    const bool in_word = q > 0 && engine::cp1251_lower(static_cast<unsigned char>(line[q - 1])) !=
                                      engine::cp1251_upper(static_cast<unsigned char>(line[q - 1]));
    if (in_word || kept.set().kind(static_cast<unsigned char>(line[p])) != engine::DirectiveKind::Divisible) {
      out += line[p];
      continue;
    }
    const engine::scan::Run run = engine::scan::kept_number(line, p, kept.mark());
    out.append(line.substr(p, run.begin - p));
    std::string number;  // the run without the blanks inside it
    for (const char c : line.substr(run.begin, run.end - run.begin))
      if (c != ' ' && c != '\t') number += c;
    if (run.end > run.begin) out += engine::scale_number_run(number, kept.direction(), kept.mark(), kept.style());
    p = (run.end > run.begin ? run.end : run.begin) - 1;
  }
  return out;
}

Outcome reference_text(const engine::KeptConversion& kept, std::string_view text) {
  Outcome r;
  std::size_t p = 0;
  while (p < text.size() && text[p] != '\0') {
    std::size_t q = p;
    while (q < text.size() && text[q] != '\r' && text[q] != '\n' && text[q] != '\0') ++q;
    std::size_t e = q;
    if (e < text.size() && text[e] != '\0') e += text[e] == '\r' && e + 1 < text.size() && text[e + 1] == '\n' ? 2 : 1;
    ++r.read;
    try {
      r.out += reference_line(kept, text.substr(p, q - p));
    } catch (const engine::EngineError& err) {
      r.error = err.what();
      return r;
    }
    r.out.append(text.substr(q, e - q));
    p = e;
  }
  return r;
}

template <class Convert>
Outcome run(Convert convert) {
  Outcome r;
  engine::ByteBuffer out;
  try {
    convert(out, &r.read);
  } catch (const engine::EngineError& e) {
    r.error = e.what();
  }
  r.out = std::string(out.view());
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const auto how = in.ConsumeIntegral<std::uint8_t>();
  const Direction d = (how & 1) != 0 ? Direction::ToMicrometres : Direction::ToMillimetres;
  const char mark = (how & 2) != 0 ? '.' : ',';
  const engine::NumberStyle style{1 + ((how >> 2) & 3), (how & 16) != 0};
  const std::string divisible = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<std::size_t>(0, 8));
  const std::string text = in.ConsumeRemainingBytesAsString();
  engine::DirectiveSet set;
  set.build_directives(divisible, "");
  const engine::KeptConversion kept(d, set, mark, style);
  const auto context = [&] {
    return std::string(d == Direction::ToMillimetres ? "to mm" : "to um") + ", divisible " + fuzz::shown(divisible) +
           ", mark " + fuzz::shown(std::string(1, mark)) + ", 10^" + std::to_string(style.places) +
           (style.point ? " with a point" : "") + ", text " + fuzz::shown(text);
  };
  const Outcome general = run([&](engine::ByteBuffer& out, std::size_t* read) { kept.text_general(text, out, read); });
  FUZZ_CHECK(general == reference_text(kept, text), context() + ": the line-by-line form");
  for (const engine::Kernel k : engine::runnable_kernels()) {
    engine::use_kernel(k);
    const Outcome fast = run([&](engine::ByteBuffer& out, std::size_t* read) { kept.text(text, out, read); });
    FUZZ_CHECK(fast == general, context() + ": the " + std::string(engine::kernel_name(k)) + " kernel");
  }
  engine::use_kernel(std::nullopt);
  return 0;
}
