// One engine run over umconv's FILEs into an output: the file pieces as its
// source, the block writer as its sink, the threads -j asks for.
#pragma once

#include <optional>

#include "engine/rules.h"
#include "file_identity.h"
#include "options.h"
#include "output.h"

namespace umconv {

// What a run came to: whether it succeeded, how many findings it had, and
// the last regular file it read whole.
struct RunResult {
  bool ok;
  long long findings;
  std::optional<FileIdentity> last_read;
};

RunResult convert_all(const Options& o, const engine::Rules& rules, Output& out);

}  // namespace umconv
