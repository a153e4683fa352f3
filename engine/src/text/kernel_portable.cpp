// The short-line kernel in portable C++: for CPUs without a build of their
// own, and the form the others are checked against.
#define UMCONV_SIMD_SSE2 0
#include "text/kernel_prelude.h"

namespace engine::text::portable {

#include "text/simd.h"
#include "text/numbers.h"
#include "text/kernel.h"

const KernelEntry kEntry = kLevelEntry;

}  // namespace engine::text::portable
