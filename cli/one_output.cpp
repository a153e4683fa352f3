// All FILEs, in order, into standard output or OUT.
#include "convert_run.h"
#include "modes.h"

namespace umconv {

int convert_into_one(const Options& o, const engine::Rules& rules) {
  Output out(o.output);
  if (!out.open()) return 1;
  OneResult files(out);
  const RunResult result = convert_all(o, rules, files);
  if (!result.ok || !out.commit()) return 1;
  return o.strict && result.findings > 0 ? 3 : 0;
}

}  // namespace umconv
