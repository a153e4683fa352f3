#include "engine/directives.h"

#include "engine/codepage.h"
#include "engine/scan_rules.h"

namespace engine {

DirectiveSet::DirectiveSet() {
  position_.fill(1);
  kind_.fill(DirectiveKind::None);
}

void DirectiveSet::build_directives(std::string_view divisible, std::string_view non_divisible) {
  Directives.assign(divisible);
  Directives.append(non_divisible);
  Directives.push_back('_');
  DelCount = static_cast<int>(divisible.size());
  BukCount = static_cast<int>(non_divisible.size());

  // The first match wins, so fill each lower-case class once, from the front.
  const int miss = static_cast<int>(Directives.size()) + 1;
  std::array<int, 256> by_lower;
  by_lower.fill(miss);
  for (int i = static_cast<int>(Directives.size()); i >= 1; --i)
    by_lower[cp1251_lower(static_cast<unsigned char>(Directives[i - 1]))] = i;
  for (int c = 0; c < 256; ++c) {
    position_[c] = by_lower[cp1251_lower(static_cast<unsigned char>(c))];
    kind_[c] = kind_of(position_[c]);
  }
  // The characters of a number run in either direction, and of a copied
  // run, whatever the mark.
  run_chars_listed_ = false;
  for (int c = 0; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    if (scan::number_start(Direction::ToMicrometres, '.', ch) || scan::copy_char(ch))
      run_chars_listed_ = run_chars_listed_ || kind_[c] != DirectiveKind::None;
  }
}

// With DelCount 2 and BukCount 1, positions 1-2 are Divisible, 3 NonDivisible, 4 the separator,
// and the miss value 5 None.
DirectiveKind DirectiveSet::kind_of(int position) const noexcept {
  const int size = static_cast<int>(Directives.size());
  if (position < 1 || position > size) return DirectiveKind::None;
  if (position <= DelCount) return DirectiveKind::Divisible;
  if (position <= DelCount + BukCount) return DirectiveKind::NonDivisible;
  return DirectiveKind::Separator;
}

}  // namespace engine
