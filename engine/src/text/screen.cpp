// The quick look's one entry: the build of the CPU level the short-line
// kernel runs (text/screen_lines.h, compiled per level).
#include "text/screen.h"

#include "engine/report.h"
#include "text/kernel_api.h"

namespace engine::text {

void unclear_lines(const Rules& rules, bool check, std::string_view text, std::size_t lines,
                   std::vector<UnclearLine>& out) {
  const QuietNumbers quiet = quiet_numbers(rules.direction(), rules.style(), check);
  const KernelEntry& kernel = current_kernel();
  (rules.direction() == Direction::ToMillimetres ? kernel.unclear_mm : kernel.unclear_um)(*rules.classes(), quiet,
                                                                                           text, lines, out);
}

}  // namespace engine::text
