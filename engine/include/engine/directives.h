// The directive set: which characters of a source line are directives, and of
// which kind. Built from the divisible and the non-divisible letter lists.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

enum class DirectiveKind : std::uint8_t { None, Divisible, NonDivisible, Separator };

class DirectiveSet {
 public:
  // The divisible list, the non-divisible list, then "_". Empty before the
  // first build, when no character is a directive.
  std::string Directives;
  int DelCount = 0;  // characters of the divisible list
  int BukCount = 0;  // characters of the non-divisible list

  DirectiveSet();

  // Replaces the whole set. Both lists may be empty; every character counts,
  // repeats included.
  void build_directives(std::string_view divisible, std::string_view non_divisible);

  // 1-based position of the first character of Directives that matches c
  // without regard to case (code-page lower case on both sides), or
  // Directives.size() + 1 when none matches.
  int find_directive(unsigned char c) const noexcept { return position_[c]; }

  // Kind of a position returned by find_directive.
  DirectiveKind kind_of(int position) const noexcept;
  // Kind of the character c: kind_of(find_directive(c)), from a table.
  DirectiveKind kind(unsigned char c) const noexcept { return kind_[c]; }
  // Whether a character of a number run or of a copied run (digits, "-",
  // blanks, either point, the mark) is a directive, which a scan of the
  // line must then match again inside those runs.
  bool runs_hold_directive(char mark) const noexcept {
    return run_chars_listed_ || kind(static_cast<unsigned char>(mark)) != DirectiveKind::None;
  }

 private:
  std::array<int, 256> position_;
  std::array<DirectiveKind, 256> kind_;
  bool run_chars_listed_ = false;
};

}  // namespace engine
