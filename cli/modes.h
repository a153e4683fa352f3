// umconv's two ways of running: all FILEs into one output, or each FILE
// into a file of its own (--output-dir, --in-place). Each returns the exit
// status.
#pragma once

#include "engine/rules.h"
#include "options.h"

namespace umconv {

int convert_into_one(const Options& o, const engine::Rules& rules);
int convert_each(const Options& o, const engine::Rules& rules);

}  // namespace umconv
