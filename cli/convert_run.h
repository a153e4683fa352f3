// One engine run over umconv's FILEs into their results: the file pieces as
// its source, the block writer as its sink, the threads -j asks for.
#pragma once

#include "engine/rules.h"
#include "options.h"
#include "result_files.h"

namespace umconv {

// What a run came to: whether it succeeded, and how many findings it had.
struct RunResult {
  bool ok;
  long long findings;
};

RunResult convert_all(const Options& o, const engine::Rules& rules, ResultFiles& files);

}  // namespace umconv
