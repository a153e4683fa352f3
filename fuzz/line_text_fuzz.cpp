// The line text reader (LineSplitter) on arbitrary bytes fed in arbitrary
// pieces.
//
// Properties: fed whole or in pieces of any sizes (empty ones included), it
// gives the lines the line-text rules give (CR LF, CR and LF end a line, a
// final empty piece is no line, the first NUL ends the text, lines cut to the
// limit); ended() reports the NUL; nothing comes after the end. TapeEnds,
// fed the same pieces, gives the file's text as plainly read: the NULs before
// the first other byte are the leader, the text runs to the next NUL, and
// that NUL is one inside when any other byte follows it (its line one past
// the text's lines), else the NULs to the end are the trailer.
//
// Input: byte 0 chooses the line limit, then up to 16 piece sizes, then the
// bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "check.h"
#include "engine/line_text.h"
#include "reference.h"

namespace {

std::string show_lines(const std::vector<std::string>& lines) {
  std::string out = "[";
  for (const auto& l : lines) out += fuzz::shown(l) + " ";
  return out + "]";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::uint8_t limit_choice = in.ConsumeIntegral<std::uint8_t>();
  const std::size_t max_line = limit_choice < 64    ? 0
                               : limit_choice < 128 ? engine::kMaxLineRead
                                                    : 1 + limit_choice % 8;
  std::vector<std::size_t> pieces(in.ConsumeIntegralInRange<std::size_t>(1, 16));
  for (auto& p : pieces) p = in.ConsumeIntegralInRange<std::size_t>(0, 9) == 0 ? 0 : in.ConsumeIntegral<std::uint8_t>() % 17;
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  const std::vector<std::string> want = reference::split_lines(bytes, max_line);
  const bool has_nul = bytes.find('\0') != std::string::npos;
  const auto context = [&] { return "limit " + std::to_string(max_line) + ", bytes " + fuzz::shown(bytes); };

  std::vector<std::string> whole;
  engine::LineSplitter a(max_line);
  auto to_whole = [&](std::string_view l) { whole.emplace_back(l); };
  a.feed(bytes, to_whole);
  FUZZ_CHECK(a.ended() == has_nul, context() + ": ended() is " + (a.ended() ? "true" : "false"));
  a.finish(to_whole);
  a.feed("X\r\n", to_whole);
  a.finish(to_whole);
  FUZZ_CHECK(whole == want, context() + "\nwhole: " + show_lines(whole) + "\nwant:  " + show_lines(want));

  std::vector<std::string> split;
  engine::LineSplitter b(max_line);
  auto to_split = [&](std::string_view l) { split.emplace_back(l); };
  std::size_t pos = 0;
  std::string sizes;
  for (std::size_t i = 0; pos < bytes.size(); ++i) {
    std::size_t n = pieces[i % pieces.size()];
    // Keep going when every size is 0.
    if (n == 0 && i % pieces.size() == pieces.size() - 1 && i >= pieces.size() * 2) n = 1;
    n = std::min(n, bytes.size() - pos);
    if (sizes.size() < 200) sizes += std::to_string(n) + " ";
    b.feed(std::string_view(bytes).substr(pos, n), to_split);
    pos += n;
  }
  b.finish(to_split);
  FUZZ_CHECK(split == want, context() + "\npieces " + sizes + "\nsplit: " + show_lines(split) + "\nwant:  " +
                                show_lines(want));

  const std::size_t leader = std::min(bytes.find_first_not_of('\0'), bytes.size());
  const std::string_view rest = std::string_view(bytes).substr(leader);
  const std::string_view text = rest.substr(0, std::min(rest.find('\0'), rest.size()));
  const std::string_view after = rest.substr(text.size());
  const bool inside = after.find_first_not_of('\0') != std::string_view::npos;
  engine::TapeEnds tape;
  std::string tape_text;
  pos = 0;
  for (std::size_t i = 0; pos < bytes.size(); ++i) {
    const std::size_t n = std::min(std::max<std::size_t>(pieces[i % pieces.size()], 1), bytes.size() - pos);
    tape_text += tape.text_in(std::string_view(bytes).substr(pos, n));
    pos += n;
  }
  FUZZ_CHECK(tape_text == text && tape.leader() == leader && tape.nul_inside() == inside &&
                 tape.ended() == !after.empty() && tape.trailer() == (inside ? 0 : after.size()),
             context() + "\npieces " + sizes + "\ntape text " + fuzz::shown(tape_text) + ", leader " +
                 std::to_string(tape.leader()) + ", trailer " + std::to_string(tape.trailer()));
  // The NUL's line: the lines of the text with one more character behind it.
  if (inside)
    FUZZ_CHECK(engine::nul_line(text) == reference::split_lines(std::string(text) + "x", 0).size(),
               context() + ": NUL at line " + std::to_string(engine::nul_line(text)));
  return 0;
}
