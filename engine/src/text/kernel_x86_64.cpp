// The short-line kernel for every x86-64 CPU: SSE2.
#include "text/kernel_prelude.h"

namespace engine::text::x86_64 {

#include "text/simd.h"
#include "text/numbers.h"
#include "text/kernel.h"

const KernelEntry kEntry = kLevelEntry;

}  // namespace engine::text::x86_64
