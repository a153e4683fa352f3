// A conversion's rules, compiled once for a run: the direction, the
// directive set, the mark, the number style, and the byte classes of the whole-text
// conversion, shared read-only by every thread of the run.
#pragma once

#include <memory>

#include "engine/basics.h"
#include "engine/directives.h"
#include "engine/number_text.h"

namespace engine {

namespace text {
struct ByteClasses;
}

class Rules {
 public:
  Rules(Direction direction, const DirectiveSet& set, char mark, NumberStyle style = {});

  Direction direction() const { return direction_; }
  const DirectiveSet& set() const { return set_; }
  char mark() const { return mark_; }
  NumberStyle style() const { return style_; }
  // The byte classes; null where the whole-text conversion does not cover
  // the set or the mark (then every line goes to the line converter).
  const text::ByteClasses* classes() const { return classes_.get(); }

 private:
  Direction direction_;
  DirectiveSet set_;
  char mark_;
  NumberStyle style_;
  std::shared_ptr<const text::ByteClasses> classes_;
};

}  // namespace engine
